/*
 * Creates and removes a PF's virtual functions and routes configuration accesses to them. The
 * constructor defines registers and installs hooks; from then on the work happens in callbacks.
 * The capability's VF-enable callback fills or empties vfs_, where a VF's position is its index,
 * and the data register's hooks use selected() to turn the address register into an entry of that
 * list.
 */
#include "sim/models/zorbe_sriov.h"

#include <string>

#include "sim/models/hex_text.h"

namespace sim {

namespace {

constexpr unsigned kMaxVfs = 64;
constexpr uint32_t kConfigEnable = 0x80000000;
constexpr uint32_t kPoolVirtualisation = 0x1;

}  // namespace

SriovOptions zorbeSriovOptions(uint16_t vfDeviceId) {
  SriovOptions o;
  o.initialVfs = kMaxVfs;
  o.totalVfs = kMaxVfs;
  o.firstVfOffset = 0x180;
  o.vfStride = 2;
  o.vfDeviceId = vfDeviceId;
  return o;
}

ZorbeSriov::ZorbeSriov(Machine& machine, PciFunction& pf, NicRegisters& r, SriovCapability& capability,
                       DmaRings& rings, uint16_t vfDeviceId)
    : machine_(machine), pf_(pf), pfRegisters_(r), capability_(capability), vfDeviceId_(vfDeviceId) {
  // What the enable programs beside the rings' and the model's registers.
  for (uint32_t offset : {0x00898u, 0x08110u, 0x08114u, 0x08120u, 0x051E0u, 0x051E4u, 0x05818u, 0x04900u, 0x03190u,
                          0x00048u, kPoolControl, 0x11000u, 0x11050u})
    r.defineIfNew(offset);
  for (unsigned v = 0; v < kMaxVfs; ++v) {
    for (uint32_t offset : {control(v), 0x00B00 + 4 * v, 0x00C00 + 4 * v, 0x00D00 + 4 * v, 0x00E00 + 4 * v,
                            0x00F00 + 4 * v, 0x04D00 + 4 * v, 0x04E00 + 4 * v, 0x0EA00 + 4 * v, goodPacketsReceived(v),
                            goodOctetsReceived(v), 0x0D020 + 0x40 * v, multicastReceived(v), goodPacketsSent(v),
                            goodOctetsSent(v), goodOctetsSent(v) + 4})
      r.defineIfNew(offset);
  }
  // Queues 0-15 keep SRRCTL at 0x2100 + 4q; their per-queue address, where
  // a VF's map lands, is the same register.
  for (unsigned q = 0; q < 16; ++q) {
    // Queue 3, for example, pairs alias 0x10D4 with SRRCTL 0x210C. Both hooks go to SRRCTL, so a
    // read of the alias follows whatever SRRCTL holds.
    const uint32_t alias = 0x01014 + 0x40 * q, srrctl = 0x02100 + 4 * q;
    if (r.defined(alias)) continue;
    r.define(alias);
    r.onRead(alias, [&r, srrctl](uint32_t) { return r.value(srrctl); });
    r.onWrite(alias, [&r, srrctl](uint32_t value) { r.set(srrctl, value); });
  }
  r.defineIfNew(kConfigAddress);
  r.defineIfNew(kConfigData);
  // An address of 0x80020010 reaches offset 0x10 of VF 2; the mask keeps the offset dword-aligned
  // and below 4096. A refused read returns the register's stored value.
  r.onRead(kConfigData, [this](uint32_t stored) {
    PciFunction* f = selected("read");
    return f != nullptr ? f->read(pfRegisters_.value(kConfigAddress) & 0xFFC, 4) : stored;
  });
  r.onWrite(kConfigData, [this](uint32_t value) {
    if (PciFunction* f = selected("write")) f->write(pfRegisters_.value(kConfigAddress) & 0xFFC, 4, value);
  });
  NicRegisters* pfRegisters = &pfRegisters_;
  // Integer division rounds down to the pool's first queue, so queue 6 gives 4. The control bit is
  // read on each call, so a change takes effect at once.
  rings.loopbackQueue = [pfRegisters](unsigned queue) {
    if ((pfRegisters->value(kPoolControl) & kPoolVirtualisation) == 0) return 0u;
    return queue / kQueuesPerPool * kQueuesPerPool;
  };
  capability_.onVfEnable = [this](bool on) { enable(on); };
}

PciFunction* ZorbeSriov::selected(const char* what) {
  const uint32_t address = pfRegisters_.value(kConfigAddress);
  const unsigned index = address >> 16 & 0x7FFF;
  if ((address & kConfigEnable) == 0) {
    machine_.violation(std::string("zorbe SR-IOV: VF configuration ") + what + " with the access address " +
                       hexText(address) + " not enabled");
    return nullptr;
  }
  if (index >= vfs_.size()) {
    machine_.violation(std::string("zorbe SR-IOV: VF configuration ") + what + " for VF " + std::to_string(index) +
                       ", which is not there");
    return nullptr;
  }
  return vfs_[index];
}

void ZorbeSriov::enable(bool on) {
  if (!on) {
    // Each mailbox side is detached before its function goes; the list is cleared last because the
    // loop still needs the addresses.
    for (unsigned i = 0; i < vfs_.size(); ++i) {
      if (mailbox != nullptr && mailbox->attached(i)) mailbox->detachVf(i);
      machine_.removePci(vfs_[i]->address);
    }
    vfs_.clear();
    return;
  }
  // Expects vfs_ to be empty, as only then does push_back put VF i at position i.
  for (unsigned i = 0; i < capability_.numVfs(); ++i) {
    PciFunction& f = machine_.addPci(capability_.vfAddress(i), pf_.vendorId(), vfDeviceId_);
    f.set32(0x08, pf_.get32(0x08));
    f.set32(0x2C, pf_.get32(0x2C));
    f.set8(0x0E, 0x80);
    vfs_.push_back(&f);
    // A mailbox may serve fewer VFs than are enabled, which is why removal asks attached() first.
    if (mailbox != nullptr && i < mailbox->vfs()) mailbox->attachVf(i, pfRegisters_);
  }
}

}  // namespace sim
