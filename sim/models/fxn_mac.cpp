/*
 * Register writes drive a command unit and a receive unit that walk linked structures in the
 * machine's DMA memory. An SCB command is taken after a delay and split between the two; the
 * command unit then goes back and forth between runBlock and finishBlock along the links, while
 * the receive unit moves on one descriptor per stored frame. Unit state is mirrored into the SCB
 * by setStatus. Delayed work carries the generation_ it was scheduled in, so a reset turns it into
 * a no-op. Software writes the pointer register before the command byte, and loads a unit's base
 * before starting it.
 */
#include "sim/models/fxn_mac.h"

#include <algorithm>

#include "sim/models/hex_text.h"

namespace sim {

namespace {

// SCB status bits of the units.
constexpr uint8_t kCuSuspended = 0x40;
constexpr uint8_t kCuActive = 0x80;
constexpr uint8_t kRuSuspended = 0x04;
constexpr uint8_t kRuNoResources = 0x08;
constexpr uint8_t kRuReady = 0x10;
// Interrupt causes (the byte at 0x01).
constexpr uint8_t kCauseFrame = 0x40;
constexpr uint8_t kCauseNotActive = 0x20;
constexpr uint8_t kCauseNoResources = 0x10;

constexpr uint16_t kComplete = 0x8000;
constexpr uint16_t kEndOfList = 0x8000;
constexpr uint16_t kSuspend = 0x4000;
constexpr uint16_t kFlexible = 0x0008;
constexpr uint32_t kNoArray = 0xFFFFFFFF;
constexpr uint16_t kFrameEof = 0x8000;
constexpr uint16_t kFrameCountValid = 0x4000;
constexpr uint32_t kImmediateBytes = 2032;
constexpr uint32_t kDumpComplete = 0xA007;
constexpr uint32_t kStandardCounters = 16;
constexpr uint32_t kPhyResetBit = 0x08;
// Eight bits of 10 ns each; the MAC charges this rate whatever speed the PHY resolved.
constexpr uint64_t kByteNs = 80;  // 100 Mbit/s
constexpr uint32_t kFrameOverhead = 20;  // preamble and the gap between frames

std::string macText(const std::array<uint8_t, 6>& a) {
  static const char* digits = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < a.size(); ++i) {
    if (i != 0) text += '-';
    text += digits[a[i] >> 4];
    text += digits[a[i] & 0xF];
  }
  return text;
}

}  // namespace

// The byte at 0x0E is bits 16-23 of the little-endian dword at 0x0C, so its bits 0-3 become bits
// 16-19 here.
SerialPins FxnMac::eepromPins() {
  // SK, CS, DI and DO are bits 0-3 of the byte at 0x0E.
  return {kFlashEeprom, 1u << 16, 1u << 17, kFlashEeprom, 1u << 18, 1u << 19};
}

FxnMac::FxnMac(Machine& machine, NicRegisters& registers, FxnMacOptions options)
    : machine_(machine), registers_(registers), options_(options) {
  // The SCB dword holds four byte registers: status in bits 0-7, causes in 8-15, the command in
  // 16-23 and the mask above them, hence the three masks below.
  RegisterTraits scb;
  scb.narrow = true;
  scb.readOnly = 0x000000FF;
  scb.writeOneToClear = 0x0000FF00;
  scb.command = 0x00FF0000;
  // Polling alone must not complete a command; the timer in commandWritten does that through
  // finishCommand.
  scb.doneAfterReads = RegisterTraits::kNever;
  registers_.define(kScb, scb);
  registers_.onCommand(kScb, [this](uint32_t dword) { commandWritten(dword); });
  registers_.define(kPointer);
  registers_.define(kPort);
  registers_.onWrite(kPort, [this](uint32_t value) { portWritten(value); });
  RegisterTraits pins;
  pins.narrow = true;
  // The EEPROM drives its data-out line, so software may only read that bit.
  pins.readOnly = eepromPins().so;
  registers_.define(kFlashEeprom, pins);
  RegisterTraits link;
  link.writeOneToClear = 0x80000000;
  registers_.define(kLinkChange, link);
  RegisterTraits general;
  general.narrow = true;
  general.readOnly = 0x0000FF00;
  general.reset = 0x00004000;  // idle
  registers_.define(kGeneral, general);
  registers_.onWrite(kGeneral, [this](uint32_t value) {
    const bool inReset = (value & kPhyResetBit) != 0;
    // Only the change from 1 to 0 ends the pulse: writing 0x08 and then 0 runs phyReset once, and
    // another 0 does nothing.
    if (phyInReset_ && !inReset && phyReset) phyReset();
    phyInReset_ = inReset;
  });
}

// Both bits count: 01 enables writes, while 00, 10 and 11 leave them off.
bool FxnMac::flashWritesEnabled() const { return (registers_.value(kFlashEeprom) & 0x3) == 0x1; }

void FxnMac::linkChanged() { registers_.raise(kLinkChange, 0x80000000); }

// Rebuilds only the low byte and keeps causes, command and mask. A suspended command unit with a
// ready receive unit gives 0x40 | 0x10 = 0x50; idle units add no bits.
void FxnMac::setStatus() {
  uint8_t status = 0;
  if (cu_ == Unit::Suspended) status |= kCuSuspended;
  if (cu_ == Unit::Active) status |= kCuActive;
  if (ru_ == Unit::Suspended) status |= kRuSuspended;
  if (ru_ == Unit::NoResources) status |= kRuNoResources;
  if (ru_ == Unit::Ready) status |= kRuReady;
  registers_.set(kScb, (registers_.value(kScb) & ~0xFFu) | status);
}

// The causes are the second byte of the dword, so 0x40 becomes bit 14.
void FxnMac::raiseCause(uint8_t cause) { registers_.raise(kScb, static_cast<uint32_t>(cause) << 8); }

void FxnMac::commandWritten(uint32_t dword) {
  const uint8_t command = static_cast<uint8_t>(dword >> 16);
  if (accepting_) {
    machine_.violation("fxn MAC: SCB command " + hexText(command) + " written before the last one was taken");
    return;
  }
  if (machine_.clock().now() < resetUntil_) {
    machine_.violation("fxn MAC: SCB command " + hexText(command) + " written while the MAC resets");
    return;
  }
  // Returns before accepting_ is set, so nothing is scheduled and the command byte stays as
  // written.
  if (stallCommands) return;
  // The pointer is sampled now, not when the command is taken, so a later write to the pointer
  // register does not change this command.
  const uint32_t pointer = registers_.value(kPointer);
  accepting_ = true;
  const uint64_t generation = generation_;
  machine_.clock().after(options_.commandAcceptNs, [this, command, pointer, generation] {
    // A reset has already cleared accepting_, and a newer command may have set it again, so a
    // stale event must not touch it.
    if (generation != generation_) return;
    accepting_ = false;
    registers_.finishCommand(kScb);
    accept(command, pointer);
  });
}

// One byte can command both units: 0x61 loads the command unit's base and then starts the receive
// unit, both with the same pointer. Bit 3 belongs to neither and rejects the whole byte.
void FxnMac::accept(uint8_t command, uint32_t pointer) {
  if ((command & 0x08) != 0) {
    machine_.violation("fxn MAC: SCB command " + hexText(command) + " is not one the MAC takes");
    return;
  }
  if ((command & 0xF0) != 0) commandUnit(command & 0xF0, pointer);
  if ((command & 0x07) != 0) receiveUnitCommand(command & 0x07, pointer);
  setStatus();
}

void FxnMac::commandUnit(uint8_t command, uint32_t pointer) {
  switch (command) {
    case 0x10:
      // Only a running unit refuses a start; an idle or suspended one begins afresh at the new
      // pointer.
      if (cu_ == Unit::Active) {
        machine_.violation("fxn MAC: command unit started while it runs");
        return;
      }
      runBlock(pointer);
      return;
    case 0x20: {
      // The unit goes on only past a block whose S bit was cleared: a resume
      // that comes after the unit already ran on to the new block finds it
      // still suspending, and one while a block runs lets that block go on.
      if (cu_ != Unit::Suspended) return;
      const uint32_t at = cuBase_ + cuBlock_;
      // The link at offset 4 is relative to cuBase_, like the start pointer. If S is still set the
      // resume has no effect and the unit stays suspended.
      if ((read16(at + 2) & kSuspend) == 0) runBlock(read32(at + 4));
      return;
    }
    case 0x40:
      // Only remembered here; dump adds cuBase_ and checks the area when it runs.
      dumpPointer_ = pointer;
      dumpLoaded_ = true;
      return;
    case 0x60:
      cuBase_ = pointer;
      return;
    case 0x70: {
      if (!dumpLoaded_) {
        machine_.violation("fxn MAC: dump and reset before a dump area was loaded");
        return;
      }
      const uint64_t generation = generation_;
      // cu_ is left alone, so blocks can keep running meanwhile, and the values written are the
      // counters as they stand when the delay ends.
      machine_.clock().after(options_.dumpNs, [this, generation] {
        if (generation == generation_) dump();
      });
      return;
    }
    default:
      machine_.violation("fxn MAC: command-unit command " + hexText(command) + " is not modelled");
  }
}

void FxnMac::receiveUnitCommand(uint8_t command, uint32_t pointer) {
  switch (command) {
    case 0x01:
      // No memory is read at start; the descriptor is first checked when a frame arrives.
      ruNext_ = pointer;
      ru_ = Unit::Ready;
      return;
    case 0x04:
      ru_ = Unit::Idle;
      return;
    case 0x06:
      ruBase_ = pointer;
      return;
    default:
      machine_.violation("fxn MAC: receive-unit command " + hexText(command) + " is not modelled");
  }
}

uint64_t FxnMac::reach(uint32_t base, uint32_t pointer, uint64_t length, const char* what) {
  // The sum wraps at 32 bits, as the MAC's addresses do: base 0xFFFFF000 plus pointer 0x2000 gives
  // 0x1000.
  const uint32_t address = base + pointer;
  if (machine_.memory().inDmaBlock(address, length)) return address;
  // Tells a truncated pointer from a wild one: a block at 0x123450000 passed as 0x23450000 is
  // reported with its full address.
  const uint64_t meant = machine_.memory().dmaAddressWithLowHalf(address);
  if (meant != 0)
    machine_.violation(std::string("fxn MAC: ") + what + " pointer " + hexText(address) +
                       " lost its upper half (the DMA block is at " + hexText(meant) + ")");
  else
    machine_.violation(std::string("fxn MAC: ") + what + " pointer " + hexText(address) + " is in no DMA block");
  return 0;
}

uint8_t FxnMac::read8(uint64_t address) { return static_cast<uint8_t>(machine_.memory().read(address, 1)); }
uint16_t FxnMac::read16(uint64_t address) { return static_cast<uint16_t>(machine_.memory().read(address, 2)); }
uint32_t FxnMac::read32(uint64_t address) { return static_cast<uint32_t>(machine_.memory().read(address, 4)); }
void FxnMac::write16(uint64_t address, uint16_t value) { machine_.memory().write(address, 2, value); }

// Carries out the block's action at once but leaves its status to finishBlock, which runs after
// the block's time has passed. Called for a start, for a resume and for each followed link.
void FxnMac::runBlock(uint32_t pointer) {
  // The common header is 8 bytes: status at 0, command at 2, link at 4.
  const uint64_t at = reach(cuBase_, pointer, 8, "command block");
  if (at == 0) {
    cu_ = Unit::Idle;
    setStatus();
    return;
  }
  cu_ = Unit::Active;
  // Kept so that a resume can look again at this block's S bit and link.
  cuBlock_ = pointer;
  setStatus();
  const uint16_t command = read16(at + 2);
  uint64_t ns = options_.blockNs;
  // Stays empty when a case rejects the block, which the check after the switch uses to stop the
  // unit.
  std::string what;
  switch (command & 0x7) {
    case 0:
      what = "nop";
      break;
    case 1:
      if (reach(cuBase_, pointer, 14, "address set-up") == 0) break;
      for (size_t i = 0; i < address.size(); ++i) address[i] = read8(at + 8 + i);
      what = "ia " + macText(address);
      break;
    case 2: {
      // The full 40 bytes (8 of header, 32 of map) must be reachable, however few the block
      // configures.
      if (reach(cuBase_, pointer, 8 + configuration.size(), "configure block") == 0) break;
      // The low six bits of the first byte give the length, counting that byte itself: 0x16 means
      // 22 bytes.
      const unsigned count = read8(at + 8) & 0x3F;
      if (count < 8 || count > options_.maxConfigureBytes)
        machine_.violation("fxn MAC: configure of " + std::to_string(count) + " bytes on a MAC that takes " +
                           std::to_string(options_.maxConfigureBytes));
      // A bad count is reported but still copied. It can reach 63, so the copy is capped at the 32
      // bytes of the map; bytes past the count keep their earlier values.
      for (unsigned i = 0; i < std::min<unsigned>(count, configuration.size()); ++i)
        configuration[i] = read8(at + 8 + i);
      ++configures;
      what = "configure " + std::to_string(count);
      break;
    }
    case 4: {
      const uint32_t array = read32(at + 8);
      const uint16_t bytes = read16(at + 12);
      // The low 14 bits are the length and bit 15 marks a whole frame: 0x8064 is a complete frame
      // of 100 bytes.
      const uint32_t count = bytes & 0x3FFF;
      if ((command & kFlexible) != 0 || array != kNoArray) {
        machine_.violation("fxn MAC: transmit with buffer descriptors is not modelled");
        break;
      }
      if ((bytes & kFrameEof) == 0 || count > kImmediateBytes) {
        machine_.violation("fxn MAC: transmit of " + hexText(bytes) + " is not a whole immediate frame");
        break;
      }
      if (reach(cuBase_, pointer, 16 + count, "transmit block") == 0) break;
      std::vector<uint8_t> frame(count);
      machine_.memory().readBytes(at + 16, frame.data(), count);
      // Recorded when the block starts, before its wire time has passed and before its C bit is
      // set.
      transmitted.push_back(frame);
      ++counters[0];
      // A 100-byte frame adds (100 + 20) * 80 = 9600 ns, so with the default blockNs it completes
      // after 11600 ns.
      ns += (count + kFrameOverhead) * kByteNs;
      what = "transmit " + std::to_string(count);
      if (loopback()) {
        // Loopback is decided now, and the frame arrives at the same clock time at which the block
        // completes.
        const uint64_t generation = generation_;
        machine_.clock().after(ns, [this, frame, generation] {
          if (generation == generation_) receive(frame);
        });
      }
      break;
    }
    default:
      machine_.violation("fxn MAC: command block opcode " + std::to_string(command & 0x7) + " is not modelled");
  }
  // A rejected block gets neither a C bit nor a log entry; the unit goes idle and raises its
  // cause.
  if (what.empty()) {
    cu_ = Unit::Idle;
    setStatus();
    raiseCause(kCauseNotActive);
    return;
  }
  const uint64_t generation = generation_;
  machine_.clock().after(ns, [this, pointer, what, generation] {
    if (generation == generation_) finishBlock(pointer, what);
  });
}

void FxnMac::finishBlock(uint32_t pointer, const std::string& what) {
  const uint64_t at = static_cast<uint32_t>(cuBase_ + pointer);
  write16(at, kComplete);
  // Read again now, not carried over from runBlock: software that clears S while the block runs
  // makes the unit go straight on to the link. EL wins when both bits are set.
  const uint16_t command = read16(at + 2);
  if ((command & kEndOfList) != 0) {
    commandLog.push_back(what + " EL");
    cu_ = Unit::Idle;
  } else if ((command & kSuspend) != 0) {
    commandLog.push_back(what + " S");
    cu_ = Unit::Suspended;
  } else {
    commandLog.push_back(what);
    // A followed link raises no cause; the interrupt comes when the unit suspends or stops.
    runBlock(read32(at + 4));
    return;
  }
  setStatus();
  raiseCause(kCauseNotActive);
}

void FxnMac::receive(const std::vector<uint8_t>& frame) {
  // Any state but Ready drops the frame, and only NoResources counts the loss.
  if (ru_ != Unit::Ready) {
    if (ru_ == Unit::NoResources) ++counters[12];
    return;
  }
  const uint64_t at = reach(ruBase_, ruNext_, 16, "receive frame descriptor");
  if (at == 0) {
    ru_ = Unit::Idle;
    setStatus();
    return;
  }
  if (read32(at + 8) != kNoArray) {
    machine_.violation("fxn MAC: receive buffer descriptors are not modelled");
    return;
  }
  // The descriptor's size at offset 14 limits what is stored: 1514 bytes into a buffer of 1500 are
  // cut to 1500, though `received` keeps the whole frame.
  const uint32_t count = std::min<uint32_t>(static_cast<uint32_t>(frame.size()), read16(at + 14));
  if (reach(ruBase_, ruNext_, 16 + count, "receive buffer") == 0) return;
  machine_.memory().writeBytes(at + 16, frame.data(), count);
  // The stored length shares its word with two flags, so 100 bytes read back as 0xC064.
  write16(at + 12, static_cast<uint16_t>(count | kFrameEof | kFrameCountValid));
  // C goes in after data and length, so a descriptor that shows it is already filled.
  write16(at, kComplete);
  received.push_back(frame);
  ++counters[9];
  raiseCause(kCauseFrame);
  const uint16_t command = read16(at + 2);
  // The descriptor marked EL still takes its frame; it is the next one that finds no resources.
  if ((command & kEndOfList) != 0) {
    ru_ = Unit::NoResources;
    raiseCause(kCauseNoResources);
  } else if ((command & kSuspend) != 0) {
    ru_ = Unit::Suspended;
  } else {
    ruNext_ = read32(at + 4);
  }
  setStatus();
}

void FxnMac::dump() {
  // Bit 5 of configure byte 6 selects the short dump of 16 * 4 + 4 = 68 bytes. Otherwise it is 19
  // * 4 + 2 * 2 + 4 = 84 bytes, and the completion word moves to offset 80.
  const bool standard = (configuration[6] & 0x20) != 0;
  const uint32_t bytes = standard ? 4 * kStandardCounters + 4 : 84;
  const uint64_t at = reach(cuBase_, dumpPointer_, bytes, "dump area");
  // A bad dump area leaves the counters as they were, since they are zeroed only after being
  // written.
  if (at == 0) return;
  if (standard) {
    for (uint32_t i = 0; i < kStandardCounters; ++i) machine_.memory().write(at + 4 * i, 4, counters[i]);
    // Written last, so software that polls for it finds the counters in place.
    machine_.memory().write(at + 4 * kStandardCounters, 4, kDumpComplete);
  } else {
    for (uint32_t i = 0; i < 19; ++i) machine_.memory().write(at + 4 * i, 4, counters[i]);
    machine_.memory().write(at + 76, 2, counters[19]);
    machine_.memory().write(at + 78, 2, counters[20]);
    machine_.memory().write(at + 80, 4, kDumpComplete);
  }
  counters.fill(0);
  ++dumps;
}

void FxnMac::portWritten(uint32_t value) {
  ++portResets;
  switch (value & 0xF) {
    case 0:
      softwareReset();
      return;
    case 2:
      // The selective reset voids pending events and idles both units, but keeps the bases and the
      // configuration and opens no window in which commands are refused.
      ++generation_;
      accepting_ = false;
      cu_ = Unit::Idle;
      ru_ = Unit::Idle;
      setStatus();
      return;
    default:
      machine_.violation("fxn MAC: PORT function " + std::to_string(value & 0xF) + " is not modelled");
  }
}

// Puts units, bases and configuration back to zero, which also ends loopback, and refuses SCB
// commands until portResetNs has passed.
void FxnMac::softwareReset() {
  ++generation_;
  accepting_ = false;
  cu_ = Unit::Idle;
  ru_ = Unit::Idle;
  cuBase_ = 0;
  ruBase_ = 0;
  configuration.fill(0);
  // The new generation voids the timer that would have cleared a waiting command byte, so it is
  // cleared here.
  registers_.finishCommand(kScb);
  registers_.set(kScb, 0);
  registers_.set(kPointer, 0);
  resetUntil_ = machine_.clock().now() + options_.portResetNs;
}

void addFxnPhyRegisters(Phy& phy, bool integrated, bool virrel) {
  // Speed 100 and full duplex as autonegotiation or the forced bits give them.
  auto resolved = [&phy] {
    const uint16_t control = phy.value(0, 0);
    // With autonegotiation off (bit 12 clear) the forced speed and duplex bits count. The pair is
    // speed first, then full duplex.
    if ((control & 0x1000) == 0) return std::pair<bool, bool>{(control & 0x2000) != 0, (control & 0x0100) != 0};
    uint16_t partner = 0;
    phy.read22(phy.address(), 5, partner);
    // The best ability both sides offer wins: own 0x01E1 and partner 0x0081 share 0x0081, which
    // gives 100 Mbit half duplex.
    const uint16_t common = phy.value(0, 4) & partner;
    if ((common & 0x0100) != 0) return std::pair<bool, bool>{true, true};
    if ((common & 0x0080) != 0) return std::pair<bool, bool>{true, false};
    if ((common & 0x0040) != 0) return std::pair<bool, bool>{false, true};
    return std::pair<bool, bool>{false, false};
  };
  if (integrated) {
    // Worked out on each read, so later changes of link or partner show up. The derived bits
    // replace the stored ones: link up at 100 full reads as 0x6400 plus the rest.
    phy.onRead(0, 17, [&phy, resolved](uint16_t stored) {
      const auto [speed, full] = resolved();
      return static_cast<uint16_t>((stored & ~0x6400) | (phy.linkUp() ? 0x0400 : 0) | (speed ? 0x4000 : 0) |
                                   (full ? 0x2000 : 0));
    });
  } else {
    phy.onRead(0, 16, [resolved](uint16_t stored) {
      const auto [speed, full] = resolved();
      return static_cast<uint16_t>((stored & ~0x3) | (full ? 0x1 : 0) | (speed ? 0x2 : 0));
    });
  }
  phy.onRead(0, 27, [virrel](uint16_t stored) { return static_cast<uint16_t>(virrel ? stored | 0x8000 : stored & 0x7FFF); });
}

}  // namespace sim
