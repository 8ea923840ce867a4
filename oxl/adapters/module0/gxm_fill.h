// The function-table fill as data: one row per case of a slot, in slot
// order, each with its condition. The fill writes a row's function when its
// condition holds (a later, narrower row of a slot replaces an earlier one);
// a row marked empty-otherwise clears its slot when it does not hold. Slots
// no row names keep what they hold.
#pragma once

#include <cstddef>

#include "oxl/device/oxl_adapter.h"
#include "oxl/device/oxl_install_slot.h"

// What the conditions look at: the adapter (for its MAC type, device id,
// bus mode and flash programming mode) and the mode word.
struct GxmFillContext {
  OXL_ADAPTER_STRUCTURE* adapter;
  UINT32 mode;
};
using GxmFillCondition = bool (*)(const GxmFillContext& context);

template <typename Table>
struct GxmFillRowOf {
  UINT16 slot;   // the slot's number in the fill's table
  UINT16 index;  // the member's position in the function table; equal to slot
  void (*install)(Table& table);
  void (*clear)(Table& table);
  GxmFillCondition when;
  bool emptyOtherwise;
};
using GxmFillRow = GxmFillRowOf<OXL_NDI_FUNCTION_TABLE>;
using GxmPrivateFillRow = GxmFillRowOf<OXL_NDI_PRIVATE_FUNCTION_TABLE>;

inline constexpr size_t GXM_FILL_ROWS = 289;
extern const GxmFillRow GXM_FILL_TABLE[GXM_FILL_ROWS];
// Slots the fill always writes empty.
inline constexpr size_t GXM_FILL_EMPTY_ROWS = 6;
extern const GxmFillRow GXM_FILL_EMPTY_TABLE[GXM_FILL_EMPTY_ROWS];
inline constexpr size_t GXM_PRIVATE_FILL_ROWS = 2;
extern const GxmPrivateFillRow GXM_PRIVATE_FILL_TABLE[GXM_PRIVATE_FILL_ROWS];

#define GXM_SLOT_INDEX(Table, member) static_cast<UINT16>(offsetof(Table, member) / sizeof(void (*)()))
#define GXM_SLOT_CLEAR(Table, member) &OxlInstallSlot<&Table::member>
#define GXM_ROW_OF(Table, slot, member, function, when, emptyOtherwise)                                     \
  GxmFillRowOf<Table> {                                                                                      \
    slot, GXM_SLOT_INDEX(Table, member), &OxlInstallSlot<&Table::member, function>, GXM_SLOT_CLEAR(Table, member), \
        when, emptyOtherwise                                                                                 \
  }
#define GXM_FILL(slot, member, function, when) GXM_ROW_OF(OXL_NDI_FUNCTION_TABLE, slot, member, function, when, false)
#define GXM_FILL_OR_EMPTY(slot, member, function, when) \
  GXM_ROW_OF(OXL_NDI_FUNCTION_TABLE, slot, member, function, when, true)
#define GXM_EMPTY(slot, member, when) GXM_ROW_OF(OXL_NDI_FUNCTION_TABLE, slot, member, nullptr, when, false)
#define GXM_PRIVATE_FILL(slot, member, function, when) \
  GXM_ROW_OF(OXL_NDI_PRIVATE_FUNCTION_TABLE, slot, member, function, when, false)

// Every row's slot number names the member it writes.
template <typename Row, size_t N>
constexpr bool gxmFillSlotsMatch(const Row (&rows)[N]) {
  for (const Row& row : rows)
    if (row.slot != row.index) return false;
  return true;
}
