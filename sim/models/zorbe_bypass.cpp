/*
 * Decodes the serial commands that software clocks in on the ESDP pins, and records the driven
 * levels of the programming pins. A reported pin change runs changed(), which compares SCK and SDI
 * with their remembered levels to tell start, stop, sampled bit and reply bit apart. The command
 * gathers in shift_ and bits_, and reply() reads those same two while the command is still
 * arriving. Stored state is changed by a command at its stop, once 32 bits are in.
 */
#include "sim/models/zorbe_bypass.h"

#include <string>

namespace sim {

namespace {

constexpr uint32_t kWriteEnable = 1u << 29;
// The current mode, the event actions, the watchdog's enable and time-out.
constexpr uint32_t kControlBits = 0x3 | 0x3FF0 | 0x4000 | 0x70000;
constexpr uint32_t kByteWrite = 1u << 16;
constexpr uint32_t kTimeBits = 0x3FFFFFF;

}  // namespace

ZorbeBypass::ZorbeBypass(Machine& machine, NicRegisters& registers, uint32_t esdp, BypassPins pins)
    : machine_(machine),
      esdp_(esdp),
      pins_(pins),
      watch_(registers, {{esdp, pins.sdi}, {esdp, pins.sck}}, [this] { changed(); }) {
  watch_.answer({esdp_, pins_.sdo}, [this] { return sdo_; });
  // Seeded from the pins as they stand, so that the first change is compared with real levels and
  // not with the false defaults.
  sck_ = watch_.level({esdp_, pins_.sck});
  sdi_ = watch_.level({esdp_, pins_.sdi});
}

// The page bits come first, so they are the top two of the bits_ received: with 8 bits in, shift_
// >> 6. Before that page 0 stands in, which does no harm because bit 31, the one reply bit sent by
// then, is 0 on every page.
uint32_t ZorbeBypass::reply() const {
  // What the controller shifts out for the command as far as it came.
  const uint32_t page = bits_ >= 2 ? shift_ >> (bits_ - 2) & 0x3 : 0;
  switch (page) {
    case 0:
      return (control & kControlBits) | (status & 0x3) << 2;
    case 1:
      return time & kTimeBits;
    case 2: {
      // The address is complete after 24 bits, and the EEPROM byte in reply bits 7:0 goes out from
      // the 25th on, so it is known in time.
      const uint8_t address = bits_ >= 24 ? static_cast<uint8_t>(shift_ >> (bits_ - 24)) : 0;
      return uint32_t{logHead} << 20 | static_cast<uint32_t>(address) << 8 | eeprom[address];
    }
    default:
      return 0;
  }
}

void ZorbeBypass::changed() {
  const bool sck = watch_.level({esdp_, pins_.sck});
  const bool sdi = watch_.level({esdp_, pins_.sdi});
  // SCK must be high before and after. If one register write raises SCK and moves SDI together,
  // that is a sampled bit, not a start or stop.
  if (sck && sck_ && sdi != sdi_) {
    if (!sdi) {
      const bool directions = watch_.level({esdp_, pins_.sckDir}) && watch_.level({esdp_, pins_.sdiDir}) &&
                            !watch_.level({esdp_, pins_.sdoDir});
      if (!directions) machine_.violation("bypass: command started with the pins' directions wrong");
      active_ = true;
      bits_ = 0;
      shift_ = 0;
    } else if (active_) {
      active_ = false;
      // A command of the wrong length is dropped whole, neither recorded nor applied.
      if (bits_ != 32) {
        machine_.violation("bypass: command of " + std::to_string(bits_) + " bits");
      } else {
        commands.push_back(shift_);
        const uint32_t page = shift_ >> 30;
        if (shift_ & kWriteEnable) {
          if (page == 0 && takesControlWrites) control = shift_ & kControlBits;
          if (page == 1) time = shift_ & kTimeBits;
          if (page == 2) address_ = static_cast<uint8_t>(shift_ >> 8);
          if (page == 2 && (shift_ & kByteWrite)) eeprom[address_] = static_cast<uint8_t>(shift_);
        }
      }
    }
  } else if (active_ && sck && !sck_ && bits_ < 32) {
    // (the rise after the 32nd bit belongs to the stop)
    shift_ = shift_ << 1 | (sdi ? 1 : 0);
    ++bits_;
  } else if (active_ && !sck && sck_ && bits_ >= 1 && bits_ <= 32) {
    // After n bits the reply bit is 32 - n: bit 31 after the first, bit 0 after the last.
    sdo_ = (reply() >> (32 - bits_) & 1) != 0;
  }
  sck_ = sck;
  sdi_ = sdi;
}

uint32_t ZorbeBypass::logWord(unsigned n) const {
  uint32_t word = 0;
  // The cast wraps at the EEPROM's 256 bytes: an entry at 254 takes bytes 254, 255, 0 and 1.
  for (unsigned i = 0; i < 4; ++i) word |= uint32_t{eeprom[static_cast<uint8_t>(logAddress(n) + i)]} << 8 * i;
  return word;
}

void ZorbeBypass::setLogEntry(unsigned n, uint32_t word, uint8_t fifth) {
  for (unsigned i = 0; i < 4; ++i) eeprom[static_cast<uint8_t>(logAddress(n) + i)] = static_cast<uint8_t>(word >> 8 * i);
  eeprom[static_cast<uint8_t>(logAddress(n) + 4)] = fifth;
}

ZorbeIcsp::ZorbeIcsp(NicRegisters& registers, uint32_t esdp, IcspPins pins)
    : esdp_(esdp),
      pins_(pins),
      watch_(registers, {{esdp, pins.mclr}, {esdp, pins.clock}, {esdp, pins.data}}, [this] {
        const uint8_t level = now();
        // A change that leaves the combined level as it was adds nothing, so neighbouring entries
        // differ.
        if (levels.empty() || levels.back() != level) levels.push_back(level);
      }) {}

uint8_t ZorbeIcsp::now() const {
  auto driven = [this](uint32_t line, uint32_t direction) {
    return watch_.level({esdp_, direction}) && watch_.level({esdp_, line});
  };
  return static_cast<uint8_t>((driven(pins_.mclr, pins_.mclrDir) ? 1 : 0) | (driven(pins_.clock, pins_.clockDir) ? 2 : 0) |
                              (driven(pins_.data, pins_.dataDir) ? 4 : 0));
}

}  // namespace sim
