// The virtual functions behind a gigabit PF's SR-IOV capability. VF Enable
// rising adds one PCI function per VF (NumVFs of them) at the routing id
// the first-VF offset and stride give, with the VF device id, BAR0 at VF
// BAR0 + i x max(system page, 16 KiB) and its MSI-X table at VF BAR3 +
// 2i x that, as the PF's capability holds them then. Each VF's register
// file answers over the whole 16 KiB window: its status mirrors the PF's;
// its 32-bit counters of good packets and octets (and multicast packets)
// received and sent wrap and can be set near the wrap; its rings on queues
// 0-1 run while the PF's units and the VF's pool bits (0x00C8C receive,
// 0x00C90 transmit) are on, with the PF's receive filter, and a frame sent
// comes back into the VF's own receive queue 0. VF Enable falling takes the
// functions away again; an access to a VF window after that is a violation.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "sim/machine.h"
#include "sim/models/dma_rings.h"
#include "sim/models/nic_registers.h"
#include "sim/models/pcie.h"

namespace sim {

class GxnSriov : public Model {
 public:
  static constexpr uint64_t kWindowBytes = 0x4000;
  static constexpr uint32_t kGoodPacketsReceived = 0x00F10;
  static constexpr uint32_t kGoodPacketsSent = 0x00F14;
  static constexpr uint32_t kGoodOctetsReceived = 0x00F18;
  static constexpr uint32_t kGoodOctetsSent = 0x00F34;
  static constexpr uint32_t kMulticastReceived = 0x00F3C;

  struct Vf {
    unsigned index = 0;
    PciAddress address;
    uint64_t registerBase = 0;
    uint64_t msixBase = 0;
    std::shared_ptr<NicRegisters> registers;
    std::shared_ptr<NicRegisters> msix;
    std::unique_ptr<DmaRings> rings;
  };

  GxnSriov(Machine& machine, PciFunction& pf, NicRegisters& pfRegisters, SriovCapability& capability,
           uint16_t vfDeviceId);

  // The VFs now present, by index.
  const std::vector<std::unique_ptr<Vf>>& vfs() const { return vfs_; }
  Vf* vf(unsigned index) { return index < vfs_.size() ? vfs_[index].get() : nullptr; }
  // Told each VF added (after its registers are defined) and before one is
  // taken away: the mailbox model attaches here.
  std::function<void(Vf&)> onAdded;
  std::function<void(Vf&)> onRemoved;
  // How many times VFs were added and removed.
  unsigned added = 0;
  unsigned removed = 0;

 private:
  void enable(bool on);
  void add(unsigned index);
  void remove(Vf& vf);

  Machine& machine_;
  PciFunction& pf_;
  NicRegisters& pfRegisters_;
  SriovCapability& capability_;
  uint16_t vfDeviceId_;
  std::vector<std::unique_ptr<Vf>> vfs_;
  // Taken-away VFs stay alive: a ring completion may still be due.
  std::vector<std::unique_ptr<Vf>> retired_;
  std::vector<uint64_t> removedWindows_;  // bases answered by a removed VF's window
};

}  // namespace sim
