// One row for each public operation that forwards to a slot of the function
// table: how to call it, and what it must answer for an invalid handle, for
// an adapter whose module filled no slot, and for one whose module filled
// every slot with a recorder (test_module.h) together with what that slot
// must receive.
#pragma once

#include <vector>

#include "oxl/device/oxl_adapter.h"
#include "oxl/os/oxl_status.h"

namespace oxltest {

inline constexpr UINT64 kInvalid = OxlCodeValue(OXL_CODE_INVALID_ADAPTER_HANDLE);
inline constexpr UINT64 kNotImplemented = OxlCodeValue(OXL_CODE_NOT_IMPLEMENTED);
// What the flash queries answer from a record whose flash id says none is fitted.
inline constexpr UINT64 kNoFlash = OxlCodeValue(OXL_CODE_FLASH_DOES_NOT_EXIST);
// The filled answer is the slot's own, as its recorder gives it.
inline constexpr UINT64 kSlotAnswer = ~0ull;
inline constexpr UINT64 kZero = 0;
// The rows' adapter is opened on port 1 of the card, function 1.
inline constexpr UINT64 kPortFunction = 1;
// What the current-queue slots' recorders answer.
inline constexpr UINT64 kCurrentTxQueue = 0x7001 + 155;
inline constexpr UINT64 kCurrentRxQueue = 0x7001 + 156;

struct SlotRow {
  const char* operation;
  UINT32 slot;
  UINT64 (*invoke)(OXL_ADAPTER_HANDLE handle);
  size_t resultBytes;
  UINT64 invalidAnswer;
  UINT64 emptyAnswer;
  UINT64 filledAnswer;
  std::vector<UINT64> arguments;  // what the slot receives after the handle
};

const std::vector<SlotRow>& slotRows();

// Distinct buffers the rows pass as pointer arguments.
void* scratch(int n);
void progress(UINT32 percentage);

}  // namespace oxltest
