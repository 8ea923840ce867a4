/*
 * Models a network adapter by giving its registers behaviour: constants name the offsets and bits,
 * and callbacks on the register file do the work. The constructor defines the registers, then
 * attaches the EEPROM, the optics, the rings and, if configured, a flash chip. Link state lives in
 * one flag, which the status registers derive their bits from on each read and which changeLink()
 * alone modifies. A link reset drops it at once and raises it again through the machine's clock.
 * The rings report traffic back through callbacks that advance the statistics.
 */
#include "sim/models/zorb_adapter.h"

#include <cstring>

#include "sim/models/hex_text.h"

namespace sim {

namespace {

constexpr uint32_t kControl0 = 0x0000;
constexpr uint32_t kControl1 = 0x0008;
constexpr uint32_t kStatus = 0x0010;
constexpr uint32_t kEepromControl = 0x0018;
constexpr uint32_t kMaxFrameSize = 0x0020;
constexpr uint32_t kInterruptCause = 0x0080;
constexpr uint32_t kInterruptMaskSet = 0x0090;
constexpr uint32_t kInterruptMaskClear = 0x0098;
constexpr uint32_t kFlowLow = 0x0108;
constexpr uint32_t kFlowHigh = 0x0110;
constexpr uint32_t kReceiveAddresses = 0x0180;
constexpr uint32_t kReceiveAddressCount = 3;
constexpr uint32_t kMulticastTable = 0x0200;
constexpr uint32_t kVlanTable = 0x0400;
constexpr uint32_t kTableEntries = 128;
constexpr uint32_t kPauseTime = 0x0640;
constexpr uint32_t kXpcsStatus = 0x0720;
constexpr uint32_t kStatistics = 0x2000;
constexpr uint32_t kLastStatistic = 0x21D8;
constexpr uint32_t kFifoControl = 0x4050;
constexpr uint32_t kReceiveFifoPage = 0x4058;
constexpr uint32_t kTransmitFifoPage = 0x4060;
constexpr uint32_t kReceiveFifoWindow = 0x5000;
constexpr uint32_t kTransmitFifoWindow = 0x6000;
constexpr uint32_t kFifoPageBytes = 0x1000;

constexpr uint32_t kLinkReset = 1u << 3;
constexpr uint32_t kMacLoopback = 1u << 5;
constexpr uint32_t kGlobalReset = 0x07F00000;  // bits 20-26 of the reset value 0x07F40000
constexpr uint32_t kEepromReset = 0x2000;
constexpr uint32_t kLinkBit = 1u << 1;
constexpr uint32_t kAligned = 1u << 12;
constexpr uint32_t kLinkChange = 1u << 2;
constexpr uint32_t kFifoLoopback = 1u << 10;
constexpr uint32_t kFlashWriteEnable = 0x20;
constexpr uint32_t kFlashWriteDisable = 0x10;
constexpr uint32_t kAddressValid = 0x80000000;
constexpr uint32_t kAll = 0xFFFFFFFF;

constexpr SerialPins kMicrowirePins{kEepromControl, 0x1, 0x2, kEepromControl, 0x4, 0x8, 0};
constexpr Clause45Layout kMdioLayout{0x0758, 0x0760, 0b10};
constexpr uint16_t kOpticsDevice = 1;
constexpr uint16_t kOpticsVendorName = 0x803A;
constexpr uint32_t kOpticsVendorLength = 5;
constexpr uint32_t kOpticsId = 0x7A5A0010;

}  // namespace

ZorbAdapter::ZorbAdapter(Machine& machine, NicRegisters& registers, ZorbAdapterOptions options)
    : registers(registers), machine_(machine), options_(std::move(options)) {
  receiveFifo.assign(kZorbReceiveFifoBytes, 0);
  transmitFifo.assign(kZorbTransmitFifoBytes, 0);
  defineRegisters();

  store_ = std::make_shared<EepromStore>(machine, kZorbEepromWords, options_.eepromWriteNs);
  for (uint32_t i = 0; i < kZorbEepromWords && i < options_.eeprom.size(); ++i) store_->words[i] = options_.eeprom[i];
  microwire_ = std::make_shared<MicrowireEeprom>(machine, registers, kMicrowirePins, MicrowirePart{}, store_);

  phys_ = std::make_shared<PhyBus>(machine);
  PhyOptions optics = phyOptions(PhyKind::kClause45, kOpticsId);
  for (uint32_t i = 0; i < kOpticsVendorLength; ++i) {
    // One character per register. A short name is padded with spaces and a long one cut, so ABC
    // leaves spaces in 0x803D and 0x803E. The cast to uint8_t keeps a negative char from
    // sign-extending.
    const char c = i < options_.opticsVendor.size() ? options_.opticsVendor[i] : ' ';
    optics.mmdRegisters[{kOpticsDevice, static_cast<uint16_t>(kOpticsVendorName + i)}] = static_cast<uint8_t>(c);
  }
  optics_ = &phys_->add(kZorbOpticsPort, optics);
  mdio_ = std::make_shared<Clause45Command>(machine, registers, *phys_, kMdioLayout);

  rings_ = std::make_shared<ZorbRings>(machine, registers);
  rings_->loopback = [this] {
    // Both loopback bits must be set, and they are read afresh at each call. Inside the
    // constructor the plain name means the parameter, which the lambda does not capture, hence
    // this->.
    return (this->registers.value(kControl0) & kMacLoopback) != 0 &&
           (this->registers.value(kFifoControl) & kFifoLoopback) != 0;
  };
  rings_->sent = [this](uint32_t bytes) {
    count(kZorbSentPackets, 1);
    count(kZorbSentOctets, bytes);
  };
  rings_->received = [this](uint32_t bytes) {
    count(kZorbReceivedPackets, 1);
    count(kZorbReceivedOctets, bytes);
  };

  if (options_.flash) {
    flash_ = std::make_shared<ParallelFlashChip>(machine, *options_.flash);
    flash_->writeEnabled = [this] { return flashWritesEnabled; };
    machine.memory().addDevice(options_.flashBase, options_.flashBarSize, flash_);
  }

  registers.onReset([this] {
    // Makes an alignment still waiting on the clock stale; otherwise it would bring the link up
    // after the device reset.
    ++linkGeneration_;
    changeLink(false);
    rings_->reset();
  });
}

void ZorbAdapter::defineRegisters() {
  RegisterTraits control0;
  control0.command = kLinkReset;
  registers.define(kControl0, control0);
  registers.onCommand(kControl0, [this](uint32_t) { linkReset(); });
  registers.resetBy(kControl0, kGlobalReset);

  RegisterTraits control1;
  control1.command = kEepromReset;
  registers.define(kControl1, control1);
  registers.onCommand(kControl1, [this](uint32_t) { loadReceiveAddress(); });

  registers.define(kStatus, {options_.status & ~kLinkBit, kAll});
  // The link bit is masked out of the stored value and computed at the read, so a link change
  // needs no write here.
  registers.onRead(kStatus, [this](uint32_t stored) { return (stored & ~kLinkBit) | (aligned_ ? kLinkBit : 0); });
  registers.define(kXpcsStatus, {0, kAll});
  registers.onRead(kXpcsStatus, [this](uint32_t stored) { return (stored & ~kAligned) | (aligned_ ? kAligned : 0); });

  // The lines keep their levels over a reset; DO is the part's.
  RegisterTraits eeprom;
  eeprom.readOnly = 0x8;
  eeprom.command = kFlashWriteEnable | kFlashWriteDisable;
  eeprom.sticky = true;
  registers.define(kEepromControl, eeprom);
  registers.onCommand(kEepromControl, [this](uint32_t value) {
    if (value & kFlashWriteEnable) flashWritesEnabled = true;
    // Tested second, so a write with both bits set leaves flash writes disabled.
    if (value & kFlashWriteDisable) flashWritesEnabled = false;
  });

  for (uint32_t offset : {kMaxFrameSize, kInterruptMaskSet, kInterruptMaskClear, kFlowLow, kFlowHigh, kPauseTime,
                          kFifoControl, kZorbTransmitRing.control, kZorbReceiveRing.control})
    registers.define(offset);
  RegisterTraits cause;
  cause.readOnly = kAll;
  cause.clearOnRead = kAll;
  registers.define(kInterruptCause, cause);
  registers.defineArray(kReceiveAddresses, 2 * kReceiveAddressCount);
  registers.defineArray(kMulticastTable, kTableEntries);
  registers.defineArray(kVlanTable, kTableEntries);
  RegisterTraits counter;
  counter.readOnly = kAll;
  counter.clearOnRead = kAll;
  registers.defineArray(kStatistics, (kLastStatistic - kStatistics) / 4 + 1, counter);

  addFifo(kReceiveFifoPage, kReceiveFifoWindow, receiveFifo, "receive");
  addFifo(kTransmitFifoPage, kTransmitFifoWindow, transmitFifo, "transmit");
}

void ZorbAdapter::addFifo(uint32_t page, uint32_t window, std::vector<uint8_t>& fifo, const char* name) {
  registers.define(page);
  registers.onWrite(page, [this, &fifo, name](uint32_t value) {
    if (value % kFifoPageBytes != 0 || value >= fifo.size())
      machine_.violation(std::string("zorb: ") + name + " FIFO page " + hexText(value) + " is not a page of it");
  });
  for (uint32_t i = 0; i < kFifoPageBytes / 4; ++i) {
    registers.define(window + 4 * i, {0, kAll});
    registers.onRead(window + 4 * i, [this, &fifo, page, i](uint32_t) {
      // With page 0x2000, window register 3 reads the FIFO from byte 0x200C. The sum is 64 bits
      // wide, so a huge page value cannot wrap back into range; past the end the read gives 0.
      const uint64_t at = uint64_t{registers.value(page)} + 4 * i;
      uint32_t dword = 0;
      if (at + 4 <= fifo.size()) std::memcpy(&dword, fifo.data() + at, 4);
      return dword;
    });
  }
}

void ZorbAdapter::count(uint32_t low, uint64_t by) {
  // Joins the two halves so that a carry reaches the high one: adding 1 to a low half of
  // 0xFFFFFFFF gives low 0 and high 1.
  const uint64_t now = (uint64_t{registers.value(low + 4)} << 32 | registers.value(low)) + by;
  registers.set(low, static_cast<uint32_t>(now));
  registers.set(low + 4, static_cast<uint32_t>(now >> 32));
}

void ZorbAdapter::changeLink(bool aligned) {
  // Only a real change raises the interrupt cause, so resetting a link that is already down raises
  // nothing.
  if (aligned == aligned_) return;
  aligned_ = aligned;
  registers.raise(kInterruptCause, kLinkChange);
}

// The lanes drop at the reset and, with a link partner, align later.
void ZorbAdapter::linkReset() {
  ++linkResets;
  // Each reset makes earlier alignments stale. With the default 40 microseconds and a second reset
  // 10 after the first, the callback at 40 sees an old generation and does nothing; the one at 50
  // raises the link.
  const uint64_t generation = ++linkGeneration_;
  changeLink(false);
  if (options_.link != ZorbLink::kAligns) return;
  machine_.clock().after(options_.alignNs, [this, generation] {
    if (generation == linkGeneration_) changeLink(true);
  });
}

void ZorbAdapter::loadReceiveAddress() {
  const uint16_t* w = store_->words.data();
  // Words 0x1100, 0x3322 and 0x5544 give 0x33221100 here and 0x80005544 in the next register,
  // whose top bit marks the address valid. Widening w[1] first keeps the shift out of a signed
  // int's top bit.
  registers.set(kReceiveAddresses, w[0] | uint32_t{w[1]} << 16);
  registers.set(kReceiveAddresses + 4, w[2] | kAddressValid);
}

}  // namespace sim
