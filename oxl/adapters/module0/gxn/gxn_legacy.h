// Steps the PCI and PCI-X families (gxn_qapc to gxn_qaph_rev_2) share: the
// interrupt and queue quiesce before a reset, the interrupt mask after it,
// the multicast table zeroed, the statistics registers read after the base
// ones, the receive-buffer threshold of 0x03828 and a read of EEPROM words.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "oxl/adapters/module0/gxn/gxn_hw.h"

inline constexpr UINT32 GXN_TXDCTL = 0x03828;

// The statistics registers the families clear after the base ones; each
// family reads the first N of them.
inline constexpr UINT32 GXN_LEGACY_COUNTERS[21] = {
    0x0405C, 0x04060, 0x04064, 0x04068, 0x0406C, 0x04070, 0x040D8, 0x040DC, 0x040E0, 0x040E4, 0x040E8,
    0x040EC, 0x04004, 0x0400C, 0x04034, 0x0403C, 0x040F8, 0x040FC, 0x040B4, 0x040B8, 0x040BC,
};

// "Masking off all interrupts", receive and transmit stopped, flushed.
void gxn_legacy_quiesce(gxn_hw* hw, const char* caller);
// Every interrupt masked again and the cause read (clears it).
void gxn_legacy_mask_interrupts(gxn_hw* hw);
// "Zeroing the MTA": every multicast register, flushed after each write
// when `flush`.
void gxn_legacy_zero_mta(gxn_hw* hw, const char* caller, bool flush);
// The base counters, then the first `count` of the family list.
void gxn_legacy_clear_counters(gxn_hw* hw, UINT32 count);
// 0x03828: bits 16-21 and 24 cleared, then 16 and 24 set.
void gxn_legacy_set_tx_descriptor_thresholds(gxn_hw* hw);
// EEPROM words 0-2 into perm_addr (low byte first), "NVM Read Error"
// logged and returned on a failed read; addr is left to the caller.
int32_t gxn_legacy_read_perm_addr(gxn_hw* hw, const char* caller);
// Whether `id` is one of a family's device ids named by role.
template <size_t N>
bool gxn_legacy_listed(const UINT16 (&ids)[N], UINT16 id) {
  return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}
