/*
 * Lays out PCI capabilities in a function's configuration space and gives their registers
 * behaviour through write hooks. The objects hold the real state and copy it back into the
 * registers after a write, so bits that software may not set directly are restored. A hot-plug
 * slot builds on a port's PCI Express capability and switches power and indicator after delays on
 * the machine's clock, while the SR-IOV capability checks how virtual functions are enabled. The
 * hooks and delayed actions capture the object's address, so it must stay in place for as long as
 * they can run.
 */
#include "sim/models/pcie.h"

namespace sim {

namespace {

constexpr uint16_t kSlotPresenceDetectState = 1u << 6;
// This bit is set for power off, which is why the tests on it below are inverted.
constexpr uint16_t kSlotControlPowerOff = 1u << 10;
constexpr uint16_t kSlotControlIndicatorMask = 3u << 8;
constexpr uint16_t kSlotControlHotPlugInterrupt = 1u << 5;

// The bytes of a 16-bit half that a write touched.
uint16_t touched(uint32_t mask, unsigned half) { return static_cast<uint16_t>(mask >> (16 * half)); }

}  // namespace

// Walks the next pointers from 0x34 until one is zero. With one capability at 0x40, link moves
// from 0x34 to 0x41, finds zero there and stores the new offset in that byte.
void addCapability(PciFunction& f, uint8_t offset, uint8_t id) {
  f.set16(0x06, static_cast<uint16_t>(f.read(0x06, 2) | 0x10));
  // Append to the end of the list.
  uint32_t link = 0x34;
  while (uint8_t next = static_cast<uint8_t>(f.get32(link & ~3u) >> (8 * (link & 3)))) link = next + 1u;
  f.set8(link, offset);
  f.set8(offset, id);
  // A zero next pointer marks the new end of the list, where the next walk stops.
  f.set8(offset + 1, 0);
}

void makeBridgeHeader(PciFunction& f, uint8_t primary, uint8_t secondary, uint8_t subordinate) {
  f.set32(0x08, 0x06040000);  // bridge, PCI-to-PCI
  // This overwrites the whole header type, including the multi-function bit, so makeMultiFunction
  // has to come after this call.
  f.set8(0x0E, 0x01);
  f.set8(0x18, primary);
  f.set8(0x19, secondary);
  f.set8(0x1A, subordinate);
}

void makeMultiFunction(PciFunction& f) { f.set8(0x0E, static_cast<uint8_t>(f.read(0x0E, 1) | 0x80)); }

PcieCapability::PcieCapability(PciFunction& f, uint8_t offset, uint8_t portType, unsigned maxPayloadSupported)
    : function_(f), offset_(offset) {
  addCapability(f, offset, kPciCapabilityPciExpress);
  // Capability version 2 sits in the low four bits and the port type above it: type 6 gives
  // 0x0062.
  f.set16(offset + 2, static_cast<uint16_t>(2 | portType << 4));
  f.set32(offset + 4, maxPayloadSupported & 7);
  // Locks the capability register and the device capabilities, six bytes in all; control and
  // status behind them stay writable.
  f.readOnly(offset + 2, 6);
  f.onWrite(offset + 8, [this](uint32_t value, uint32_t mask) {
    if (uint16_t bytes = touched(mask, 1)) {
      // Device status is the upper half of this dword and clears where ones are written: with
      // status 0x0005, writing 0x0001 leaves 0x0004. Masking by the touched bytes keeps a
      // control-only write from clearing anything.
      auto written = static_cast<uint16_t>((value >> 16) & bytes);
      // Counts writes that cleared something, not the bits cleared.
      if (written & status_) ++pendingStatusCleared;
      status_ = static_cast<uint16_t>(status_ & ~written);
      function_.set16(offset_ + 10, status_);
    }
  });
}

// The result is the encoded field, where 0 means 128 bytes, 1 means 256 and so on.
unsigned PcieCapability::maxPayload() const { return (function_.get32(offset_ + 8) >> 5) & 7; }

void PcieCapability::setMaxPayload(unsigned encoded) {
  uint32_t control = function_.get32(offset_ + 8) & 0xFFFF;
  // Writes only the control half, keeping its other bits; an encoding of 2 puts 0x40 into the
  // field.
  function_.set16(offset_ + 8, static_cast<uint16_t>((control & ~(7u << 5)) | (encoded & 7) << 5));
}

void PcieCapability::raiseDeviceStatus(uint16_t bits) {
  status_ |= bits;
  function_.set16(offset_ + 10, status_);
}

HotPlugSlot::HotPlugSlot(Machine& machine, PcieCapability& port, SlotOptions options)
    : machine_(machine), port_(port), options_(options) {
  PciFunction& f = port_.function();
  uint8_t cap = port_.offset();
  f.set16(cap + 2, static_cast<uint16_t>(f.read(cap + 2, 2) | 1u << 8));  // slot implemented
  // The slot number starts at bit 19 and has 13 bits: slot 5 contributes 0x280000.
  uint32_t capabilities = (options.powerController ? 1u << 1 : 0) | (options.powerIndicator ? 1u << 4 : 0) |
                          (options.hotPlugCapable ? 1u << 6 : 0) | (options.slotNumber & 0x1FFF) << 19;
  f.set32(cap + 20, capabilities);
  f.readOnly(cap + 20, 4);
  control_ = static_cast<uint16_t>(kSlotControlHotPlugInterrupt | 1u << 8);  // indicator on
  refresh();
  f.onWrite(cap + 24, [this](uint32_t value, uint32_t mask) {
    if (uint16_t bytes = touched(mask, 1)) {
      // Presence is a current state, not an event, so writing a one cannot clear it; refresh
      // derives it from present_.
      auto written = static_cast<uint16_t>((value >> 16) & bytes & ~kSlotPresenceDetectState);
      if (written & status_) ++pendingStatusCleared;
      status_ = static_cast<uint16_t>(status_ & ~written);
    }
    if (touched(mask, 0)) onControl(static_cast<uint16_t>(value));
    // Publishes the kept state over whatever the raw write left in the registers.
    refresh();
  });
}

void HotPlugSlot::plug(const std::vector<PciAddress>& card) {
  present_ = true;
  card_.clear();
  for (const PciAddress& a : card)
    if (PciFunction* f = machine_.pci(a)) card_.emplace_back(a, f->snapshot());
  refresh();
}

bool HotPlugSlot::hotPlugInterruptEnabled() const { return control_ & kSlotControlHotPlugInterrupt; }

void HotPlugSlot::raiseSlotStatus(uint16_t bits) {
  status_ |= bits;
  refresh();
}

void HotPlugSlot::onControl(uint16_t written) {
  // Plain control bits take the write; power and indicator follow once the
  // controller has switched.
  uint16_t switched = kSlotControlPowerOff | kSlotControlIndicatorMask;
  // The power and indicator bits keep their old values here, so software reading back sees the
  // switch only once its delay has passed.
  control_ = static_cast<uint16_t>((written & ~switched) | (control_ & switched));
  bool wantOn = (written & kSlotControlPowerOff) == 0;
  unsigned wantIndicator = (written >> 8) & 3;
  // Compared with the present power state, not with a switch already under way. Two equal requests
  // within the delay are both scheduled, and the second finds nothing to do in applyPower.
  if (wantOn != powered_ && options_.powerController && !options_.stuckPower) {
    machine_.clock().after(options_.powerDelay, [this, wantOn] { applyPower(wantOn); });
  }
  if (wantIndicator != indicator_ && options_.powerIndicator) {
    machine_.clock().after(options_.indicatorDelay, [this, wantIndicator] {
      indicator_ = wantIndicator;
      control_ = static_cast<uint16_t>((control_ & ~kSlotControlIndicatorMask) | wantIndicator << 8);
      indicatorChanges.emplace_back(machine_.clock().now(), wantIndicator);
      refresh();
    });
  }
}

void HotPlugSlot::applyPower(bool on) {
  if (on == powered_) return;
  powered_ = on;
  control_ = static_cast<uint16_t>(on ? control_ & ~kSlotControlPowerOff : control_ | kSlotControlPowerOff);
  powerChanges.emplace_back(machine_.clock().now(), on);
  for (auto& [address, image] : card_) {
    PciFunction* f = machine_.pci(address);
    if (f == nullptr) continue;
    // The configuration is restored before the function answers again. On power-off the function
    // stays in the machine and merely stops responding.
    if (on) f->restore(image);
    f->responding = on;
  }
  refresh();
}

// Has to follow every change of control_, status_ or present_, as the registers are only copies of
// them.
void HotPlugSlot::refresh() {
  PciFunction& f = port_.function();
  uint8_t cap = port_.offset();
  f.set16(cap + 24, control_);
  f.set16(cap + 26, static_cast<uint16_t>(status_ | (present_ ? kSlotPresenceDetectState : 0)));
}

// Splits the offset as PCI Express memory-mapped configuration does: bus from bit 20, device from
// bit 15, function from bit 12. Offset 0x111004 is bus 1, device 2, function 1, register 4.
PciFunction* PciConfigWindow::at(uint64_t offset) {
  PciAddress a;
  a.bus = static_cast<uint8_t>(offset >> 20);
  a.device = static_cast<uint8_t>((offset >> 15) & 0x1F);
  a.function = static_cast<uint8_t>((offset >> 12) & 7);
  return machine_.pci(a);
}

uint64_t PciConfigWindow::read(uint64_t offset, unsigned size) {
  PciFunction* f = at(offset);
  // An absent function reads as all ones, as on a real bus: 0xFFFF for two bytes. Eight bytes are
  // handled apart because shifting by 64 bits is undefined.
  if (f == nullptr || size > 4) return size >= 8 ? ~0ull : (1ull << (8 * size)) - 1;
  return f->read(static_cast<uint32_t>(offset & 0xFFF), size);
}

void PciConfigWindow::write(uint64_t offset, unsigned size, uint64_t value) {
  if (PciFunction* f = at(offset); f != nullptr && size <= 4)
    f->write(static_cast<uint32_t>(offset & 0xFFF), size, static_cast<uint32_t>(value));
}

void addExtendedCapability(PciFunction& f, uint16_t offset, uint16_t id, uint8_t version) {
  constexpr uint16_t kFirst = 0x100;
  const uint32_t header = id | static_cast<uint32_t>(version & 0xF) << 16;
  // The list must begin at 0x100. If nothing is there yet, an empty header is placed that carries
  // only the link, such as 0x16000000 for a capability at 0x160.
  if (offset != kFirst && f.get32(kFirst) == 0) f.set32(kFirst, static_cast<uint32_t>(offset) << 20);
  if (offset == kFirst) {
    // Keeps a link already stored in the head, so a capability added at 0x100 after others does
    // not cut them off.
    f.set32(kFirst, header | (f.get32(kFirst) & 0xFFF00000));
  } else {
    uint16_t link = kFirst;
    // Stops at the last entry, or at the one that already points to the new offset.
    while (uint16_t next = static_cast<uint16_t>(f.get32(link) >> 20)) {
      if (next == offset) break;
      link = next;
    }
    if (link != offset) f.set32(link, (f.get32(link) & 0x000FFFFF) | static_cast<uint32_t>(offset) << 20);
    f.set32(offset, header);
  }
  f.readOnly(kFirst, 4);
  f.readOnly(offset, 4);
}

SriovCapability::SriovCapability(Machine& machine, PciFunction& f, SriovOptions options)
    : machine_(machine), function_(f), options_(options) {
  const uint16_t o = options_.offset;
  addExtendedCapability(f, o, kPciExtendedCapabilitySriov, 1);
  f.set32(o + 0x0C, options_.initialVfs | static_cast<uint32_t>(options_.totalVfs) << 16);
  f.set32(o + 0x14, options_.firstVfOffset | static_cast<uint32_t>(options_.vfStride) << 16);
  f.set32(o + 0x18, static_cast<uint32_t>(options_.vfDeviceId) << 16);
  f.set32(o + 0x1C, options_.supportedPageSizes);
  f.set32(o + kSystemPageSize, 0x1);
  // Writable: control, NumVFs, the system page size and the VF BARs.
  f.readOnly(o + 4, 0x40 - 4);
  f.readOnly(o + kControl, 2, false);
  f.readOnly(o + kNumVfs, 2, false);
  f.readOnly(o + kSystemPageSize, 4 + 6 * 4, false);
  bool enabled = false;
  // The lambda keeps its own copy of enabled between calls, which holds the last accepted VF
  // Enable state and lets it tell a change from a repeated write.
  f.onWrite(o + kControl, [this, enabled](uint32_t, uint32_t mask) mutable {
    if ((mask & 0xFFFF) == 0) return;
    const bool now = vfEnabled();
    if (now && !enabled && numVfs() > options_.totalVfs) {
      machine_.violation("SR-IOV: VF Enable with NumVFs " + std::to_string(numVfs()) + " above TotalVFs " +
                         std::to_string(options_.totalVfs));
      // Takes back the enable bit and leaves enabled false, so a later valid attempt still counts
      // as a change.
      function_.set16(options_.offset + kControl, static_cast<uint16_t>(control() & ~kVfEnable));
      return;
    }
    const bool changed = now != enabled;
    if (changed) enableChanges.emplace_back(machine_.clock().now(), now);
    enabled = now;
    if (changed && onVfEnable) onVfEnable(now);
  });
  f.onWrite(o + kNumVfs, [this](uint32_t, uint32_t mask) {
    if ((mask & 0xFFFF) == 0) return;
    // While VFs are enabled the last accepted count is put back. A count above TotalVFs passes
    // here when they are disabled and is caught on enabling.
    if (vfEnabled() && numVfs() != numVfs_) {
      machine_.violation("SR-IOV: NumVFs changed while VF Enable is set");
      function_.set16(options_.offset + kNumVfs, numVfs_);
      return;
    }
    numVfs_ = numVfs();
  });
}

uint16_t SriovCapability::control() const { return static_cast<uint16_t>(at(kControl)); }
uint16_t SriovCapability::numVfs() const { return static_cast<uint16_t>(at(kNumVfs)); }
uint32_t SriovCapability::systemPageSize() const { return at(kSystemPageSize); }
uint32_t SriovCapability::vfBar(int index) const { return at(static_cast<uint16_t>(kVfBar0 + 4 * index)); }

// Adds the first offset and index strides to the function's routing ID, index counting from 0. For
// 01:00.0 (0x100) with offset 0x80 and stride 2, index 3 gives 0x186: bus 1, device 0x10, function
// 6. The sum may carry into a higher bus.
PciAddress SriovCapability::vfAddress(unsigned index) const {
  const uint32_t offsetStride = at(kFirstVfOffset);
  const PciAddress p = function_.address;
  const unsigned routing =
      (p.bus << 8 | p.device << 3 | p.function) + (offsetStride & 0xFFFF) + index * (offsetStride >> 16);
  return {p.segment, static_cast<uint8_t>(routing >> 8), static_cast<uint8_t>(routing >> 3 & 0x1F),
          static_cast<uint8_t>(routing & 0x7)};
}

}  // namespace sim
