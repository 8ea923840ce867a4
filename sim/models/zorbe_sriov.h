// The virtual functions of a 10-gigabit PF (second generation on). VF
// Enable rising in the kit's SR-IOV capability adds one PCI function per VF
// (NumVFs of them) at the routing id the capability gives, with the
// generation's VF device id and the PF's revision and subsystem; falling
// takes them away. A VF has no register window of its own: its registers
// are PF registers (control 0x300 + 4v, interrupts 0xB00-0xF00, 0x4D00 and
// 0x4E00 + 4v, 0xEA00 + 4v, counters 0x101C/0x1020 + 64v, 0xD01C/0xD020 +
// 64v, 0x8300 + 4v, 0x8400/0x8404 + 8v), and its queue i is PF queue 4v + i,
// whose frames loop back into the pool's first queue while pool
// virtualisation (0x51B0 bit 0) is on (SRRCTL of queues 0-15 answers at its
// per-queue address 0x1014 + 64q too). Its configuration space is reached
// through the PF's pair 0x11088 (bit 31 enable, VF index from bit 16, byte
// offset) and 0x1108C; a data access with the enable clear or for a VF
// that is not there is a violation. With a mailbox model, each VF's side of
// it is attached while the VF is there.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/machine.h"
#include "sim/models/dma_rings.h"
#include "sim/models/gxn_mailbox.h"
#include "sim/models/nic_registers.h"
#include "sim/models/pcie.h"

namespace sim {

// The capability as the family has it: 64 VFs, the first at offset 0x180,
// two routing ids apart.
SriovOptions zorbeSriovOptions(uint16_t vfDeviceId);

class ZorbeSriov : public Model {
 public:
  static constexpr uint32_t kConfigAddress = 0x11088;
  static constexpr uint32_t kConfigData = 0x1108C;
  static constexpr uint32_t kPoolControl = 0x051B0;
  static constexpr unsigned kQueuesPerPool = 4;

  ZorbeSriov(Machine& machine, PciFunction& pf, NicRegisters& pfRegisters, SriovCapability& capability,
             DmaRings& rings, uint16_t vfDeviceId);

  // The PF/VF mailboxes, when a scenario lays them on the PF: each VF's
  // side is attached while the VF is there.
  GxnMailbox* mailbox = nullptr;
  // The VFs present, by index.
  const std::vector<PciFunction*>& vfs() const { return vfs_; }
  PciFunction* vf(unsigned index) { return index < vfs_.size() ? vfs_[index] : nullptr; }
  // The PF registers behind VF `v`'s own.
  static uint32_t control(unsigned v) { return 0x00300 + 4 * v; }
  static uint32_t goodPacketsReceived(unsigned v) { return 0x0101C + 0x40 * v; }
  static uint32_t goodOctetsReceived(unsigned v) { return 0x01020 + 0x40 * v; }
  static uint32_t multicastReceived(unsigned v) { return 0x0D01C + 0x40 * v; }
  static uint32_t goodPacketsSent(unsigned v) { return 0x08300 + 4 * v; }
  static uint32_t goodOctetsSent(unsigned v) { return 0x08400 + 8 * v; }

 private:
  void enable(bool on);
  PciFunction* selected(const char* what);

  Machine& machine_;
  PciFunction& pf_;
  NicRegisters& pfRegisters_;
  SriovCapability& capability_;
  uint16_t vfDeviceId_;
  std::vector<PciFunction*> vfs_;
};

}  // namespace sim
