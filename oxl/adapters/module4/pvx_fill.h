// Module 4's function-table fill as data: one row per slot it fills, in
// slot order. Every row is written for every adapter of the family.
#pragma once

#include <cstddef>

#include "oxl/device/oxl_adapter.h"
#include "oxl/device/oxl_install_slot.h"

struct PvxFillRow {
  UINT16 slot;  // the member's position in the function table
  void (*install)(OXL_NDI_FUNCTION_TABLE& table);
};

inline constexpr size_t PVX_FILL_ROWS = 64;
extern const PvxFillRow PVX_FILL_TABLE[PVX_FILL_ROWS];

#define PVX_FILL(member, function)                                                          \
  PvxFillRow {                                                                              \
    static_cast<UINT16>(offsetof(OXL_NDI_FUNCTION_TABLE, member) / sizeof(void (*)())),    \
        &OxlInstallSlot<&OXL_NDI_FUNCTION_TABLE::member, function>                          \
  }
