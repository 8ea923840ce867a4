// The command-block ring in suspend-bit chaining: free counts, commands
// before the unit runs, the configure block as the MAC reads it, and the
// chain of blocks the MAC walked.
#include <cstring>

#include "tests/oxl/adapters/module1/fxn_fixture.h"

namespace oxltest {
namespace {

class FxnCommandUnit : public FxnTest {};

TEST_P(FxnCommandUnit, AFreshRingHasOneBlockLessFreeAndTheFirstBlockTakesAnother) {
  const sim::FxnAdapter a = build();
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE h = openFxn(a, kResources | kEeprom);
  ASSERT_NE(h, nullptr);
  UINT32 free = 0;
  EXPECT_EQ(OxlGetTransmitResourceCount(h, &free), 0u);
  EXPECT_EQ(free, 63u);
  UINT32 blocks = 0;
  EXPECT_EQ(OxlGetTxResourceAllocationAmount(h, &blocks), 0u);
  EXPECT_EQ(blocks, 64u);
  // Before the unit runs nothing is queued.
  FXN_CB* before = fxn(h)->CbToSend;
  EXPECT_EQ(_OxlFxmConfigure(h), code(OXL_CODE_ADAPTER_START_REQUIRED));
  UINT8 data[60] = {};
  EXPECT_EQ(OxlTransmitData(h, data, sizeof data, nullptr), code(OXL_CODE_ADAPTER_START_REQUIRED));
  EXPECT_EQ(fxn(h)->CbToSend, before);
  EXPECT_TRUE(a.mac->commandLog.empty());

  _OxlFxmSetupTransmitStructures(h);
  EXPECT_EQ(OxlSetTransmitUnit(h, TRUE), 0u);
  EXPECT_EQ(OxlGetTransmitResourceCount(h, &free), 0u);
  EXPECT_EQ(free, 62u);
  EXPECT_EQ(OxlSetTransmitUnit(h, TRUE), 0u);  // already running: nothing more
  settle();
  EXPECT_EQ(a.mac->commandLog, std::vector<std::string>{"nop S"});
}

TEST_P(FxnCommandUnit, ExecutionNeedsMoreFreeBlocksThanItsMinimum) {
  const sim::FxnAdapter a = build();
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE h = openFxn(a, kEeprom);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(OxlAllocateTransmitResources(h, 4, nullptr), 0u);
  _OxlFxmSetConfigDefaults(h);
  _OxlFxmSetupTransmitStructures(h);
  // A MAC that takes no command finishes no block, so nothing is reclaimed.
  a.mac->stallCommands = true;
  ASSERT_EQ(_OxlFxmIssueFirstCb(h), 0u);  // 2 free blocks left
  UINT8 data[60] = {};
  EXPECT_EQ(OxlTransmitData(h, data, sizeof data, nullptr), code(OXL_CODE_RESOURCE_UNAVAILABLE));
  // The block goes in; its resume is never taken.
  EXPECT_EQ(_OxlFxmConfigure(h), code(OXL_CODE_TIMEOUT_ERROR));
  EXPECT_EQ(_OxlFxmConfigure(h), code(OXL_CODE_RESOURCE_UNAVAILABLE));
  UINT32 free = 0;
  EXPECT_EQ(OxlGetTransmitResourceCount(h, &free), 0u);
  EXPECT_EQ(free, 1u);
  EXPECT_EQ(OxlFreeTransmitResources(h), 0u);
  EXPECT_EQ(OxlFreeTransmitResources(h), 0u);  // no ring: nothing to do
  EXPECT_EQ(OxlGetTransmitResourceCount(h, &free), code(OXL_CODE_RESOURCE_UNAVAILABLE));
  EXPECT_EQ(free, 0u);
  EXPECT_EQ(OxlGetTxResourceAllocationAmount(h, &free), code(OXL_CODE_RESOURCE_UNAVAILABLE));
  EXPECT_EQ(_OxlFxmIssueFirstCb(h), code(OXL_CODE_RESOURCE_UNAVAILABLE));
}

TEST_P(FxnCommandUnit, TheConfigureBlockCarriesTheByteMapAtOffset8) {
  const sim::FxnAdapter a = build();
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE h = started(a);
  ASSERT_NE(h, nullptr);
  UINT8 map[32];
  UINT32 size = 31;
  EXPECT_EQ(OxlGetConfigurationByteMap(h, map, &size), code(OXL_CODE_NOT_ENOUGH_SPACE));
  EXPECT_EQ(size, 32u);
  size = 31;
  EXPECT_EQ(OxlSetConfigurationByteMap(h, map, &size), code(OXL_CODE_NOT_ENOUGH_SPACE));
  EXPECT_EQ(size, 32u);
  ASSERT_EQ(OxlGetConfigurationByteMap(h, map, &size), 0u);
  const UINT8 defaults[32] = {0x18, 0x08, 0x00, 0x00, 0x00, 0x00, 0x32, 0x07, 0x01, 0x00, 0x2B,
                              0x00, 0x60, 0x00, 0xF2, 0x49, 0x00, 0x40, 0xF2, 0x80, 0x3F, 0x05};
  EXPECT_EQ(std::memcmp(map, defaults, sizeof map), 0);

  map[16] = 0x21;  // FcDelayLo, which the pause time reports
  map[23] = 0x5A;
  FXN_CB* issued = fxn(h)->CbToSend;
  ASSERT_EQ(OxlSetConfigurationByteMap(h, map, &size), 0u);
  settle();
  FXN_COMMAND_BLOCK block;
  std::memcpy(&block, machine.memory().ram(issued->KernelPhysical, sizeof block), sizeof block);
  EXPECT_EQ(block.Header.Command & 0x7, FXN_CB_CONFIGURE);
  EXPECT_EQ(block.Header.Status & FXN_CB_COMPLETE, FXN_CB_COMPLETE);
  EXPECT_EQ(std::memcmp(block.Configure.Bytes, map, sizeof map), 0);
  EXPECT_EQ(a.mac->configuration[23], 0x5A);
  UINT32 pause = 0;
  EXPECT_EQ(OxlGetFlowControlPauseTime(h, &pause), 0u);
  EXPECT_EQ(pause, 0x21u);
  // A set pause time is kept, and reaches neither the map nor the MAC.
  EXPECT_EQ(OxlSetFlowControlPauseTime(h, 0x77), 0u);
  EXPECT_EQ(fxn(h)->PendingPauseTime, 0x77);
  EXPECT_EQ(OxlGetFlowControlPauseTime(h, &pause), 0u);
  EXPECT_EQ(pause, 0x21u);
}

TEST_P(FxnCommandUnit, TheMacWalksTheSuspendChainAndStopsOnTheEndOfList) {
  const sim::FxnAdapter a = build();
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE h = started(a);
  ASSERT_NE(h, nullptr);
  std::vector<UINT8> f = frame(100);
  // Commands issued back to back: each resume finds the last block still
  // running or suspended, and the MAC goes on through the cleared S bits
  // (the address set-up's was cleared while it ran, so it did not suspend).
  EXPECT_EQ(OxlTransmitData(h, f.data(), 100, nullptr), 0u);
  EXPECT_EQ(OxlTransmitData(h, f.data(), 60, nullptr), 0u);
  EXPECT_EQ(_OxlFxmConfigure(h), 0u);
  settle();
  EXPECT_EQ(OxlSetTransmitUnit(h, FALSE), 0u);
  settle();
  EXPECT_EQ(a.mac->commandLog,
            (std::vector<std::string>{"nop S", "ia 00-1b-21-0a-0b-0c", "configure 24 S", "transmit 100",
                                      "transmit 60", "configure 24 S", "nop EL"}));
  ASSERT_EQ(a.mac->transmitted.size(), 2u);
  EXPECT_EQ(a.mac->transmitted[0], f);
  UINT32 free = 0;
  EXPECT_EQ(OxlGetTransmitResourceCount(h, &free), 0u);
  EXPECT_EQ(free, 62u);  // all but the block the unit stopped on
  // The reclaimed transmits' bytes were counted.
  EXPECT_EQ(fxn(h)->HwStats[FXN_STAT_TX_BYTES], 160u);
}

TEST_P(FxnCommandUnit, AnOversizedFrameIsCutTo1518Bytes) {
  const sim::FxnAdapter a = build();
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE h = started(a);
  ASSERT_NE(h, nullptr);
  std::vector<UINT8> f = frame(2000);
  EXPECT_EQ(OxlTransmitData(h, f.data(), 2000, nullptr), 0u);
  settle();
  ASSERT_EQ(a.mac->transmitted.size(), 1u);
  EXPECT_EQ(a.mac->transmitted[0], std::vector<UINT8>(f.begin(), f.begin() + 1518));
}

INSTANTIATE_TEST_SUITE_P(Modes, FxnCommandUnit, FXN_DRIVER_MODES);

}  // namespace
}  // namespace oxltest
