// The generation fills as data: for each table of the hw object, rows of
// (slot, routine, condition) applied in order, and each generation's limits.
// A row holding nullptr empties its slot: that generation has no routine for
// it, and the slot's dispatcher answers as for an empty slot.
#pragma once

#include <span>

#include "oxl/adapters/module3/zorbe/zorbe_type.h"
#include "oxl/device/oxl_install_slot.h"

enum class ZorbeWhen : UINT8 {
  Always,
  Revision0,     // first silicon (PCI revision 0)
  NotRevision0,
  NotFpga,
  NvmPresent,    // EEC bit 8
  NvmAbsent,
};

struct ZorbeFillFacts {
  bool revision0 = false;
  bool fpga = false;
  bool nvmPresent = false;
};

template <typename Ops>
struct ZorbeSlotRow {
  void (*install)(Ops& ops);
  ZorbeWhen when = ZorbeWhen::Always;
};

using ZorbeMacRow = ZorbeSlotRow<zorbe_mac_operations>;
using ZorbePhyRow = ZorbeSlotRow<zorbe_phy_operations>;
using ZorbeNvmRow = ZorbeSlotRow<zorbe_eeprom_operations>;

inline bool zorbeFillApplies(ZorbeWhen when, const ZorbeFillFacts& facts) {
  switch (when) {
    case ZorbeWhen::Always:
      return true;
    case ZorbeWhen::Revision0:
      return facts.revision0;
    case ZorbeWhen::NotRevision0:
      return !facts.revision0;
    case ZorbeWhen::NotFpga:
      return !facts.fpga;
    case ZorbeWhen::NvmPresent:
      return facts.nvmPresent;
    case ZorbeWhen::NvmAbsent:
      return !facts.nvmPresent;
  }
  return false;
}

template <typename Ops>
void zorbeApplyFill(Ops& ops, std::span<const ZorbeSlotRow<Ops>> rows, const ZorbeFillFacts& facts) {
  for (const ZorbeSlotRow<Ops>& row : rows)
    if (zorbeFillApplies(row.when, facts)) row.install(ops);
}

// The limits a generation sets (rar_highwater 0 is left unset).
struct ZorbeLimits {
  UINT32 mcft_size;
  UINT32 vft_size;
  UINT32 num_rar_entries;
  UINT32 rar_highwater;
  UINT32 rx_pb_size;  // KB
  UINT32 max_tx_queues;
  UINT32 max_rx_queues;
};

// The generic fills.
extern const std::span<const ZorbeMacRow> ZORBE_GENERIC_MAC_FILL;
extern const std::span<const ZorbePhyRow> ZORBE_GENERIC_PHY_FILL;
extern const std::span<const ZorbeNvmRow> ZORBE_GENERIC_NVM_FILL;
// What each generation changes after them.
extern const std::span<const ZorbeMacRow> ZORBE_QXA_MAC_FILL;
extern const std::span<const ZorbePhyRow> ZORBE_QXA_PHY_FILL;
extern const std::span<const ZorbeMacRow> ZORBE_SECOND_GENERATION_ON_MAC_FILL;
extern const std::span<const ZorbeMacRow> ZORBE_QXB_MAC_FILL;
extern const std::span<const ZorbePhyRow> ZORBE_QXB_PHY_FILL;
extern const std::span<const ZorbeNvmRow> ZORBE_QXB_NVM_FILL;
extern const std::span<const ZorbeMacRow> ZORBE_QXC_MAC_FILL;
extern const std::span<const ZorbePhyRow> ZORBE_QXC_PHY_FILL;
extern const std::span<const ZorbeNvmRow> ZORBE_QXC_NVM_FILL;
extern const std::span<const ZorbeMacRow> ZORBE_QXD_MAC_FILL;
extern const std::span<const ZorbeNvmRow> ZORBE_QXD_NVM_FILL;
// The NVM routines qxd's parameters install when it writes through FLSW.
extern const std::span<const ZorbeNvmRow> ZORBE_QXD_FLSW_NVM_FILL;

inline constexpr ZorbeLimits ZORBE_QXA_LIMITS = {128, 128, 16, 0, 512, 32, 64};
inline constexpr ZorbeLimits ZORBE_QXB_LIMITS = {128, 128, 128, 1, 512, 128, 128};
inline constexpr ZorbeLimits ZORBE_QXC_LIMITS = {128, 128, 128, 1, 384, 128, 128};

// Sets the limits and the MSI-X vector count.
void zorbeSetLimits(zorbe_hw* hw, const ZorbeLimits& limits);
