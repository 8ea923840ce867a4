/*
 * Creates and takes away the VF functions as the PF's capability reports VF Enable changing.
 * Rising runs add for index 0 up to NumVFs - 1, falling runs remove from the last back, so a VF's
 * place in vfs_ is its index. Window addresses are worked out once in add, while the status mirror
 * and the ring gates read the PF's registers at each use. A removed VF's windows are replaced by
 * devices that report violations, and removedWindows_ keeps their bases so that a later add can
 * unmap them first.
 */
#include "sim/models/gxn_sriov.h"

#include <algorithm>
#include <string>

#include "sim/models/hex_text.h"

namespace sim {

namespace {

constexpr uint32_t kStatus = 0x00008;
constexpr uint32_t kPfRxControl = 0x00100;
constexpr uint32_t kPfTxControl = 0x00400;
constexpr uint32_t kPfVfRxEnable = 0x00C8C;
constexpr uint32_t kPfVfTxEnable = 0x00C90;
constexpr uint32_t kQueueEnable = 1u << 25;
constexpr unsigned kVfQueues = 2;
constexpr uint32_t kMsixVectors = 3;
constexpr uint64_t kSystemPage = 4096;

uint32_t rxRing(unsigned q) { return 0x02800 + 0x100 * q; }
uint32_t txRing(unsigned q) { return 0x03800 + 0x100 * q; }

// What a VF window answers once its VF is gone.
class RemovedWindow : public MmioDevice {
 public:
  RemovedWindow(Machine& machine, std::string what) : machine_(machine), what_(std::move(what)) {}
  uint64_t read(uint64_t offset, unsigned size) override {
    machine_.violation(what_ + ": read at " + hexText(offset) + " after VF Enable fell");
    // All ones in the access width: size 2 gives 0xFFFF. Size 8 is split off because shifting a
    // 64-bit value by 64 is undefined.
    return size == 8 ? ~0ull : (1ull << (8 * size)) - 1;
  }
  void write(uint64_t offset, unsigned, uint64_t) override {
    machine_.violation(what_ + ": write at " + hexText(offset) + " after VF Enable fell");
  }

 private:
  Machine& machine_;
  std::string what_;
};

}  // namespace

GxnSriov::GxnSriov(Machine& machine, PciFunction& pf, NicRegisters& pfRegisters, SriovCapability& capability,
                   uint16_t vfDeviceId)
    : machine_(machine), pf_(pf), pfRegisters_(pfRegisters), capability_(capability), vfDeviceId_(vfDeviceId) {
  for (uint32_t reg : {kPfVfRxEnable, kPfVfTxEnable, 0x05B00u, 0x05B88u, 0x05B8Cu})
    pfRegisters_.defineIfNew(reg);
  // The callback holds a bare this, so this object must outlive the last VF Enable change.
  capability_.onVfEnable = [this](bool on) { enable(on); };
}

void GxnSriov::enable(bool on) {
  if (!on) {
    while (!vfs_.empty()) {
      remove(*vfs_.back());
      // Moving the unique_ptr leaves the Vf at its address, so the references its ring callbacks
      // hold to its registers stay valid.
      retired_.push_back(std::move(vfs_.back()));
      vfs_.pop_back();
    }
    return;
  }
  for (unsigned i = 0; i < capability_.numVfs(); ++i) add(i);
}

void GxnSriov::add(unsigned index) {
  auto vf = std::make_unique<Vf>();
  vf->index = index;
  vf->address = capability_.vfAddress(index);
  // The page size counts 4 KiB units: 1 gives 4096, raised to the 0x4000 window, and 16 gives
  // 0x10000, which puts VF 2's registers at base + 0x20000.
  const uint64_t span = std::max<uint64_t>(uint64_t{capability_.systemPageSize()} * kSystemPage, kWindowBytes);
  // The low four bits of a memory BAR are type flags, not address.
  vf->registerBase = (capability_.vfBar(0) & ~0xFull) + index * span;
  vf->msixBase = (capability_.vfBar(3) & ~0xFull) + 2 * index * span;

  PciFunction& f = machine_.addPci(vf->address, pf_.vendorId(), vfDeviceId_);
  // The revision and class code dword, then the subsystem ids, are the PF's own.
  f.set32(0x08, pf_.get32(0x08));
  f.set32(0x2C, pf_.get32(0x2C));
  f.set8(0x0E, 0x80);  // a scan finds the VFs above function 0
  f.setMemoryBar(0, vf->registerBase, kWindowBytes);
  f.setMemoryBar(3, vf->msixBase, kWindowBytes);

  NicRegisters* pfRegisters = &pfRegisters_;
  vf->registers = std::make_shared<NicRegisters>(machine_, kWindowBytes);
  NicRegisters& r = *vf->registers;
  // The whole window answers, so accesses outside the VF's own registers
  // are performed as the product makes them.
  r.defineArray(0, kWindowBytes / 4);
  r.onRead(kStatus, [pfRegisters](uint32_t) { return pfRegisters->value(kStatus); });
  vf->msix = std::make_shared<NicRegisters>(machine_, kWindowBytes);
  for (uint32_t v = 0; v < kMsixVectors; ++v) {
    vf->msix->defineArray(v * 16, 3);
    // The fourth dword of an MSI-X entry is its vector control; bit 0 starts set, so each vector
    // begins masked.
    vf->msix->define(v * 16 + 12, {0x1});
  }
  vf->msix->define(kWindowBytes / 2, {0, 0xFFFFFFFF});

  DmaRingsOptions ro;
  for (unsigned q = 0; q < kVfQueues; ++q) {
    const uint32_t tx = txRing(q), rx = rxRing(q);
    // Filled by position, so the order must match the ring structures' fields. Queue 1 has its
    // transmit ring at 0x03900 and its receive ring at 0x02900.
    ro.transmit.push_back({tx, tx + 4, tx + 8, tx + 0x10, tx + 0x18, tx + 0x38, tx + 0x3C, tx + 0x28});
    ro.receive.push_back({rx, rx + 4, rx + 8, rx + 0x10, rx + 0x18, 0, 0, rx + 0x28});
  }
  ro.queueEnable = kQueueEnable;
  ro.controlRegisters = pfRegisters;
  ro.transmitControl = kPfTxControl;
  ro.transmitEnable = 1u << 1;
  ro.receiveControl = kPfRxControl;
  ro.receiveEnable = 1u << 1;
  ro.filter.unicastPromiscuous = 1u << 3;
  ro.filter.multicastPromiscuous = 1u << 4;
  ro.filter.broadcast = 1u << 15;
  const uint32_t pool = 1u << index;
  // Read on each call, so a PF write to the pool bits takes effect without rebuilding the rings.
  // VF 3 tests mask 0x8; the index must stay below 32 for the shift.
  ro.unitGate = [pfRegisters, pool](FrameDirection d) {
    return (pfRegisters->value(d == FrameDirection::kTransmit ? kPfVfTxEnable : kPfVfRxEnable) & pool) != 0;
  };
  ro.receiveFormat = [&r](unsigned q) {
    return (r.value(rxRing(q) + 0x0C) >> 25 & 0x7) != 0 ? DmaReceiveFormat::kExtended : DmaReceiveFormat::kLegacy;
  };
  // The low seven bits give the size in KiB: 4 means 4096 bytes, and 0 falls back to 2048.
  ro.receiveBufferBytes = [&r](unsigned q) {
    const uint32_t kb = r.value(rxRing(q) + 0x0C) & 0x7F;
    return kb != 0 ? kb * 1024 : 2048u;
  };
  ro.packetsSent = kGoodPacketsSent;
  ro.packetsReceived = kGoodPacketsReceived;
  vf->rings = std::make_unique<DmaRings>(machine_, r, std::move(ro));
  vf->rings->loopback = [] { return true; };
  vf->rings->observer = [&r](FrameDirection d, const std::vector<uint8_t>& frame) {
    const auto bytes = static_cast<uint32_t>(frame.size());
    if (d == FrameDirection::kTransmit) {
      // Unsigned 32-bit addition gives the wrap: 0xFFFFFFF0 plus 64 bytes leaves 0x30.
      r.set(kGoodOctetsSent, r.value(kGoodOctetsSent) + bytes);
      return;
    }
    r.set(kGoodOctetsReceived, r.value(kGoodOctetsReceived) + bytes);
    // Broadcast also has the group bit set in its first byte, so it is told apart here and kept
    // out of the multicast count. all_of is true for an empty frame; the empty test below guards
    // frame[0].
    const bool broadcast = std::all_of(frame.begin(), frame.begin() + std::min<size_t>(6, frame.size()),
                                       [](uint8_t b) { return b == 0xFF; });
    if (!frame.empty() && (frame[0] & 1) && !broadcast) r.set(kMulticastReceived, r.value(kMulticastReceived) + 1);
  };

  // A base used by an earlier VF still has its violation window mapped, which has to go before the
  // new device takes the address.
  for (uint64_t base : {vf->registerBase, vf->msixBase}) {
    auto gone = std::find(removedWindows_.begin(), removedWindows_.end(), base);
    if (gone == removedWindows_.end()) continue;
    machine_.memory().removeDevice(base);
    removedWindows_.erase(gone);
  }
  machine_.memory().addDevice(vf->registerBase, kWindowBytes, vf->registers);
  machine_.memory().addDevice(vf->msixBase, kWindowBytes, vf->msix);
  ++added;
  Vf& kept = *vf;
  vfs_.push_back(std::move(vf));
  // Called last, so the handler finds the VF mapped and already in vfs_.
  if (onAdded) onAdded(kept);
}

void GxnSriov::remove(Vf& vf) {
  // Called first, while the VF's windows are still mapped and it is still in vfs_.
  if (onRemoved) onRemoved(vf);
  const std::string name = "VF " + std::to_string(vf.index);
  machine_.memory().removeDevice(vf.registerBase);
  machine_.memory().removeDevice(vf.msixBase);
  machine_.memory().addDevice(vf.registerBase, kWindowBytes,
                              std::make_shared<RemovedWindow>(machine_, name + " registers"));
  machine_.memory().addDevice(vf.msixBase, kWindowBytes, std::make_shared<RemovedWindow>(machine_, name + " MSI-X"));
  removedWindows_.push_back(vf.registerBase);
  removedWindows_.push_back(vf.msixBase);
  machine_.removePci(vf.address);
  ++removed;
}

}  // namespace sim
