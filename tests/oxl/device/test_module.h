// A configurable adapter module for the device layer's tests. It stands in
// rows 0 to 5 of the test program's module table, beside the real modules 6
// to 9: each row can be made to support chosen devices,
// answer a chosen validity constant, and fill a chosen set of function-table
// slots with recorders that keep every call and answer a known value.
#pragma once

#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <type_traits>
#include <vector>

#include "oxl/device/oxl_adapter.h"
#include "oxl/device/oxl_dispatch.h"
#include "oxl/os/oxl_status.h"

namespace oxltest {

inline constexpr UINT32 kTestModuleRows = 6;

// Any argument or result as a 64-bit word: integers and enumerations
// zero-extended (signed ones as two's complement), pointers as addresses,
// a period by its value, a location by its first eight bytes.
template <typename T>
UINT64 word(T value) {
  if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<UINT64>(value);
  } else if constexpr (std::is_enum_v<T>) {
    return static_cast<UINT64>(value);
  } else if constexpr (std::is_integral_v<T>) {
    return static_cast<UINT64>(value);
  } else if constexpr (std::is_same_v<T, OXL_TIMESYNC_PERIOD>) {
    return value.Value;
  } else {
    static_assert(std::is_same_v<T, OXL_DEVICE_LOCATION>);
    UINT64 first = 0;
    std::memcpy(&first, value.Bytes, sizeof first);
    return first;
  }
}

// One call a recorder saw: its slot and every argument (the handle first for
// the slots that take it).
struct SlotCall {
  UINT32 slot;
  std::vector<UINT64> arguments;
};
std::vector<SlotCall>& slotCalls();
// What a recorder answers: 0x7001 + the slot number unless a test sets
// another value, cut to the slot's result type.
UINT64 slotAnswer(UINT32 slot);
void setSlotAnswer(UINT32 slot, UINT64 answer);
// The last call of a slot, or NULL.
const SlotCall* lastCallOf(UINT32 slot);

// Puts recorders into slots of a table.
void fillSlot(OXL_NDI_FUNCTION_TABLE& table, UINT32 slot);
void fillAllSlots(OXL_NDI_FUNCTION_TABLE& table);

struct TestModuleCall {
  OXL_DEVICE_LOCATION location;
  OXL_DEVICE* device;
  OXL_ADAPTER_STRUCTURE* record;  // what the handle held
  UINT32 initFlags;
};

// The behaviour of one row.
struct TestModule {
  BOOLEAN active = TRUE;
  std::optional<UINT32> validityCode;  // the row's constant when unset
  std::function<bool(const OXL_DEVICE_LOCATION&)> supports;  // none when unset
  OXL_STATUS initStatus = OXL_SUCCESS;
  // Run on the record at a successful initialisation (the module's fill).
  std::function<void(OXL_ADAPTER_STRUCTURE&)> fill;
  OXL_STATUS deviceInformationStatus = OXL_SUCCESS;
  std::function<void(OXL_DEVICE&)> deviceInformation;
  const char* brandingName = "Test Module Adapter";

  std::vector<TestModuleCall> initCalls;
  unsigned supportQueries = 0;
  unsigned scans = 0;
};

TestModule& testModule(UINT32 row);
void resetTestModules();
// Installs the test program's module table, as a program installs the real
// one when it starts the library.
void installTestModules();

// A support test for the functions of one bus.
std::function<bool(const OXL_DEVICE_LOCATION&)> onBus(UINT8 bus);

}  // namespace oxltest
