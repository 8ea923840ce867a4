// The function-table fill as data: each row a slot, the operation it gets
// and the InitFlags condition under which it gets it.
#pragma once

#include "oxl/device/oxl_function_table.h"
#include "oxl/device/oxl_install_slot.h"

enum class QfeSlotCondition : UINT8 {
  Always,
  AdminQueue,        // any InitFlags bit
  ShadowRam,         // bit 29
  Flash,             // bit 30
  FlashUnprotected,  // bit 30, programming mode non-zero
  FlashProtected,    // bit 30, programming mode zero
};

struct QfeSlotRow {
  UINT32 slot;
  QfeSlotCondition condition;
  void (*install)(OXL_NDI_FUNCTION_TABLE& table);
};

struct QfePrivateSlotRow {
  UINT32 slot;
  void (*install)(OXL_NDI_PRIVATE_FUNCTION_TABLE& table);
};

inline constexpr UINT32 QFE_SLOT_ROWS = 98 + 5 + 12 + 1 + 11 + 5 + 7;
inline constexpr UINT32 QFE_PRIVATE_SLOT_ROWS = 18;
extern const QfeSlotRow Global_QfeSlotRows[QFE_SLOT_ROWS];
extern const QfePrivateSlotRow Global_QfePrivateSlotRows[QFE_PRIVATE_SLOT_ROWS];
