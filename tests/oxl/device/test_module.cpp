/*
 * Supplies scripted entry points for rows 0 to 5 of a module table and logs what reaches
 * function-table slots. The table holds plain function pointers with no context argument, so each
 * entry point is a template whose row number selects its state in a shared array. A test sets that
 * state, and a successful initialisation then runs the row's fill, which can plant recorders in
 * the record's function table. The call log and the answers are shared by the rows and keyed by
 * slot alone, and both last until resetTestModules.
 */
#include "tests/oxl/device/test_module.h"

#include <map>

#include "oxl/adapters/module6/oxl_module6.h"
#include "oxl/adapters/module7/oxl_module7.h"
#include "oxl/adapters/module8/oxl_module8.h"
#include "oxl/adapters/module9/oxl_module9.h"
#include "oxl/device/oxl_branding.h"
#include "oxl/os/oxl_status.h"
#include "tests/oxl/device/slot_list.h"

namespace oxltest {

namespace {

TestModule g_modules[kTestModuleRows];
std::vector<SlotCall> g_calls;
std::map<UINT32, UINT64> g_answers;

template <UINT32 Index, typename Function>
struct Recorder;

// Deduces result and argument types from the slot's own pointer type, so each index gets a
// distinct function with the exact signature and needs no cast to be stored.
template <UINT32 Index, typename Result, typename... Args>
struct Recorder<Index, Result (*)(Args...)> {
  static Result call(Args... args) {
    // Pointer arguments are logged as addresses only; what they point to is not copied.
    g_calls.push_back({Index, {word(args)...}});
    if constexpr (std::is_pointer_v<Result>) {
      return reinterpret_cast<Result>(slotAnswer(Index));
    } else if constexpr (!std::is_void_v<Result>) {
      // The cast keeps the low bits: 0x7001 + 255 is 0x7100, so an 8-bit result from slot 255
      // would be 0.
      return static_cast<Result>(slotAnswer(Index));
    }
  }
};

template <UINT32 Row>
BOOLEAN isActive() {
  return g_modules[Row].active;
}

template <UINT32 Row>
UINT32 validityCode() {
  // An optional, not a zero check, marks the unset case, so a test can choose 0 as the code.
  return g_modules[Row].validityCode.value_or(Global_DeviceValidityTable[Row]);
}

template <UINT32 Row>
OXL_STATUS scan(OXL_DEVICE_LOCATION*, UINT32*) {
  ++g_modules[Row].scans;
  return OXL_SUCCESS;
}

template <UINT32 Row>
OXL_STATUS deviceInformation(OXL_DEVICE_LOCATION location, OXL_DEVICE* device) {
  TestModule& m = g_modules[Row];
  if (m.deviceInformation && device != nullptr) {
    // Cleared and stamped before the callback, which therefore sets only the fields it cares about
    // and may override these two.
    std::memset(device, 0, sizeof *device);
    device->Signature = OXL_DEVICE_SIGNATURE;
    device->DeviceLocation = location;
    m.deviceInformation(*device);
  }
  return m.deviceInformationStatus;
}

template <UINT32 Row>
BOOLEAN isSupported(const OXL_DEVICE_LOCATION* location) {
  TestModule& m = g_modules[Row];
  // Also counts the checks that branding and initialize make through this function.
  ++m.supportQueries;
  return location != nullptr && m.supports && m.supports(*location) ? TRUE : FALSE;
}

template <UINT32 Row>
OXL_STATUS branding(const OXL_DEVICE_LOCATION* location, CHAR* buffer, UINT32* length) {
  if (!isSupported<Row>(location)) return OxlCode(OXL_CODE_UNSUPPORTED_DEVICE);
  const ADAPTER_NAME_LOOKUP_TABLE_ENTRY table[] = {
      {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFF, 0xFF, 0, g_modules[Row].brandingName, ""}};
  return _OxlGetDeviceBrandingStringFromModuleTable(location, buffer, length, table, 1);
}

template <UINT32 Row>
OXL_STATUS initialize(OXL_DEVICE_LOCATION location, OXL_DEVICE* device, OXL_ADAPTER_HANDLE* handle, UINT32 flags) {
  TestModule& m = g_modules[Row];
  if (!isSupported<Row>(&location)) return OxlCode(OXL_CODE_UNSUPPORTED_DEVICE);
  OXL_ADAPTER_STRUCTURE* record = handle != nullptr ? *handle : nullptr;
  // Logged before the outcome is decided, so failed initialisations appear too, but an unsupported
  // location returns earlier and leaves no entry.
  m.initCalls.push_back({location, device, record, flags});
  if (m.initStatus != OXL_SUCCESS || record == nullptr) return m.initStatus;
  record->AdapterInitialized = TRUE;
  if (m.fill) m.fill(*record);
  return OXL_SUCCESS;
}

}  // namespace

std::vector<SlotCall>& slotCalls() { return g_calls; }

UINT64 slotAnswer(UINT32 slot) {
  auto it = g_answers.find(slot);
  return it != g_answers.end() ? it->second : 0x7001 + slot;
}

void setSlotAnswer(UINT32 slot, UINT64 answer) { g_answers[slot] = answer; }

// Points into the log, so the result is valid only until the next recorded call or reset.
const SlotCall* lastCallOf(UINT32 slot) {
  for (auto it = g_calls.rbegin(); it != g_calls.rend(); ++it)
    if (it->slot == slot) return &*it;
  return nullptr;
}

void fillSlot(OXL_NDI_FUNCTION_TABLE& table, UINT32 slot) {
// One comparison per listed slot turns the run-time number into the constant that Recorder needs;
// an unlisted number leaves the table unchanged.
#define OXL_FILL_ONE(index, name) \
  if (slot == index) table.name = &Recorder<index, decltype(table.name)>::call;
  OXL_TEST_SLOTS(OXL_FILL_ONE)
#undef OXL_FILL_ONE
}

void fillAllSlots(OXL_NDI_FUNCTION_TABLE& table) {
  for (UINT32 slot = 0; slot < OXL_NDI_FUNCTION_COUNT; ++slot) fillSlot(table, slot);
}

TestModule& testModule(UINT32 row) { return g_modules[row]; }

void resetTestModules() {
  // Recorders already planted in a table stay there and go on logging, with default answers.
  for (TestModule& m : g_modules) m = TestModule{};
  g_calls.clear();
  g_answers.clear();
}

std::function<bool(const OXL_DEVICE_LOCATION&)> onBus(UINT8 bus) {
  return [bus](const OXL_DEVICE_LOCATION& location) { return location.Pci.Bus == bus; };
}

}  // namespace oxltest

// The test program's module table: the test module in rows 0 to 5 (where the
// adapter families stand in the product's table), the real switch-controller
// and empty modules in rows 6 to 9.
#define OXL_TEST_MODULE_ROW(N)                                                                                       \
  OXL_MODULE_ENTRY_POINTS {                                                                                          \
    oxltest::isActive<N>, oxltest::validityCode<N>, oxltest::scan<N>, oxltest::deviceInformation<N>,                 \
        oxltest::isSupported<N>, oxltest::branding<N>, oxltest::initialize<N>                                        \
  }
namespace {

const OXL_MODULE_ENTRY_POINTS kTestModuleTable[OXL_MODULE_COUNT] = {
    OXL_TEST_MODULE_ROW(0), OXL_TEST_MODULE_ROW(1), OXL_TEST_MODULE_ROW(2), OXL_TEST_MODULE_ROW(3),
    OXL_TEST_MODULE_ROW(4), OXL_TEST_MODULE_ROW(5), OXL_MODULE_ROW(6),      OXL_MODULE_ROW(7),
    OXL_MODULE_ROW(8),      OXL_MODULE_ROW(9),
};

}  // namespace

void oxltest::installTestModules() { _OxlInstallModuleTable(kTestModuleTable); }
