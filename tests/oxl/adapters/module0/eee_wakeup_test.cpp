// EEE parameters and wake-up filters through the library on the newer
// server types: each case a call with the registers before and after.
#include <functional>

#include "oxl/adapters/module0/gxm_eee.h"
#include "oxl/device/oxl_forwarders.h"
#include "tests/oxl/adapters/module0/gxn_test.h"

namespace oxltest {
namespace {

// Calls the EEE and wake-up functions on a simulated adapter and compares register contents,
// stored output and write counts with a table. In the first test one open adapter serves the whole
// table, with the EEE registers and the wake-up status preset before each call. The filter
// register is not preset, so what a case leaves there can still be checked after the loop. The
// second test opens one adapter per type and looks at which function slots were filled.
constexpr uint32_t kControl = 0x00E30, kSetup = 0x00E34, kFilters = 0x05808, kWakeStatus = 0x05810;

class EeeAndWakeUp : public GxnOneTest {};

TEST_F(EeeAndWakeUp, ParametersDefaultsAndWakeUpAnswerAsTheirRegistersHoldThem) {
  struct Case {
    const char* what;
    uint32_t control, setup;  // before
    std::function<OXL_STATUS(OXL_ADAPTER_HANDLE, UINT32*)> call;
    OXL_STATUS status;
    UINT32 out;  // what the call stored (0 when nothing)
    uint32_t controlAfter, setupAfter;
    uint64_t writes;  // of the two EEE registers together
  };
  using H = OXL_ADAPTER_HANDLE;
  // Parameter and value are captured by copy, so the returned call stays valid inside the table.
  // It ignores the output pointer, which is why the set cases expect out to stay 0.
  auto set = [](OXL_EEE_PARAMS p, UINT32 v) { return [p, v](H h, UINT32*) { return OxlSetEeeParameter(h, p, v); }; };
  auto get = [](OXL_EEE_PARAMS p) { return [p](H h, UINT32* out) { return OxlGetEeeParameter(h, p, out); }; };
  // A successful single set costs two register writes, a refused one or a get costs none.
  // TW_MIN_100 shows the masking: 0x1FF is cut to 0xFF and placed at bits 15:8, so setup
  // 0x000000AB becomes 0x0000FFAB with its low byte kept. TEEE_DLY is the top six bits, so
  // 0xFC000000 reads as 63.
  const Case cases[] = {
      {"TX_LPI_EN takes bit 0 of 2", 0x00010000, 0, set(OXL_EEE_PARAMS_TX_LPI_EN, 2), 0, 0, 0, 0, 2},
      {"RX_LPI_EN on", 0, 0, set(OXL_EEE_PARAMS_RX_LPI_EN, 1), 0, 0, 0x00020000, 0, 2},
      {"AN_FORCED on", 0, 0, set(OXL_EEE_PARAMS_AN_FORCED, 1), 0, 0, 0x10000000, 0, 2},
      {"TW_MIN_100 takes 8 of 0x1FF's bits", 0, 0x000000AB, set(OXL_EEE_PARAMS_TW_MIN_100, 0x1FF), 0, 0, 0, 0x0000FFAB,
       2},
      {"TW_WAKE_MIN takes 6 bits", 0, 0xFF000000, set(OXL_EEE_PARAMS_TW_WAKE_MIN, 0xFF), 0, 0, 0, 0xFF3F0000, 2},
      {"TX_LU_LPI_DLY takes 2 bits", 0, 0, set(OXL_EEE_PARAMS_TX_LU_LPI_DLY, 7), 0, 0, 0, 0x03000000, 2},
      {"AN_STS is read only", 0x20000000, 0x12, set(OXL_EEE_PARAMS_AN_STS, 0), 1, 0, 0x20000000, 0x12, 0},
      {"TX_LPI_STS is read only", 0, 0, set(OXL_EEE_PARAMS_TX_LPI_STS, 1), 1, 0, 0, 0, 0},
      {"no parameter to set", 0, 0, set(OXL_EEE_PARAMS_NO_PARAMETER, 1), 1, 0, 0, 0, 0},
      {"past the last to set", 0, 0, set(OXL_EEE_PARAMS_LAST_PARAM, 1), 1, 0, 0, 0, 0},
      {"TEEE_DLY from 0xFC000000", 0, 0xFC000000, get(OXL_EEE_PARAMS_TEEE_DLY), 0, 63, 0, 0xFC000000, 0},
      {"RX_LPI_STS", 0x40000000, 0, get(OXL_EEE_PARAMS_RX_LPI_STS), 0, 1, 0x40000000, 0, 0},
      {"TW_MIN_1000", 0, 0x00001221, get(OXL_EEE_PARAMS_TW_MIN_1000), 0, 0x21, 0, 0x00001221, 0},
      {"no parameter to get", 0, 0, get(OXL_EEE_PARAMS_NO_PARAMETER), 1, 0, 0, 0, 0},
      {"past the last to get", 0, 0, get(OXL_EEE_PARAMS_LAST_PARAM), 1, 0, 0, 0, 0},
      {"a NULL output", 0, 0, [](H h, UINT32*) { return OxlGetEeeParameter(h, OXL_EEE_PARAMS_TEEE_DLY, nullptr); }, 1,
       0, 0, 0, 0},
      {"the defaults", 0x00030000, 0xFFFFFFFF, [](H h, UINT32*) { return OxlSetEeeParametersDefaults(h); }, 0, 0,
       0x00030000, 0x0BC03C21, 14},
      {"wake-up filters written as given", 0, 0,
       [](H h, UINT32*) { return OxlSetWakeUpFilters(h, static_cast<OXL_WAKEUP_FILTERS>(0xF00A2)); }, 0, 0, 0, 0, 0},
      {"wake-up status read", 0, 0,
       [](H h, UINT32* out) {
         // The call fills its own status type, so the result goes through a local before it is
         // widened into the UINT32 the table compares.
         OXL_WAKEUP_STATUS status{};
         const OXL_STATUS s = OxlGetWakeUpStatus(h, &status);
         *out = status;
         return s;
       },
       0, 0x10002, 0, 0, 0},
      {"wake-up status to a NULL", 0, 0, [](H h, UINT32*) { return OxlGetWakeUpStatus(h, nullptr); }, 1, 0, 0, 0, 0},
      {"wake-up status cleared", 0, 0, [](H h, UINT32*) { return OxlClearWakeUpStatus(h); }, 0, 0, 0, 0, 0},
  };
  OXL_ADAPTER_HANDLE handle = openWith(gxnOf(gxn_qebd));
  ASSERT_NE(handle, nullptr);
  sim::NicRegisters& r = regs();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    r.set(kControl, c.control);
    r.set(kSetup, c.setup);
    // Set again for each case, since a case that clears the status would otherwise change what a
    // later one reads.
    r.set(kWakeStatus,
          0x10002);  // woken by a magic packet and flexible filter 0
    // Counted after the presets, so anything they add is already in the baseline and c.writes
    // covers the call alone.
    const uint64_t writes = r.writes(kControl) + r.writes(kSetup);
    UINT32 out = 0;
    EXPECT_EQ(c.call(handle, &out), c.status);
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(r.value(kControl), c.controlAfter);
    EXPECT_EQ(r.value(kSetup), c.setupAfter);
    EXPECT_EQ(r.writes(kControl) + r.writes(kSetup), writes + c.writes);
  }
  // Left by the filter case earlier in the table; nothing in the loop resets this register.
  EXPECT_EQ(r.value(kFilters), 0xF00A2u);
  EXPECT_EQ(r.value(kWakeStatus), 0u);  // the last case cleared it
}

TEST_F(EeeAndWakeUp, OnlyTheTypesThatHaveThemGetTheOperations) {
  struct Case {
    unsigned type;
    bool eee, wakeUp;
  };
  const Case cases[] = {{gxn_qebb, false, false}, {gxn_qebc, false, true}, {gxn_qebd, true, true},
                        {gxn_qebe, false, true},  {gxn_qebf, true, true},  {gxn_qebg, true, true}};
  std::vector<sim::GxnDevice> devices;
  // The vector's size before the append is the new function's index, so the six get 0 to 5.
  for (const Case& c : cases) devices.push_back(addGxn(gxnAt(devices.size(), c.type)));
  ASSERT_EQ(startIn(Mode::Driverless), 0u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].type);
    OXL_ADAPTER_HANDLE h = openGxn(devices[i]);
    ASSERT_NE(h, nullptr);
    // Support shows as a filled slot: a type without the operation must leave the pointer null.
    EXPECT_EQ(h->NdiFunctions.OxlFuncSetEeeParameter != nullptr, cases[i].eee);
    EXPECT_EQ(h->NdiFunctions.OxlFuncSetEeeParametersDefaults != nullptr, cases[i].eee);
    EXPECT_EQ(h->NdiFunctions.OxlFuncGetWakeUpStatus != nullptr, cases[i].wakeUp);
    EXPECT_EQ(release(h), 0u);
  }
}

}  // namespace
}  // namespace oxltest
