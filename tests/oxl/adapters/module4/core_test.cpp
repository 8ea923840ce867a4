// Module 4's entry points, its fill, the register window and the indexed
// pairs, failed opens, link and loopback, statistics and the address.
#include <cstring>
#include <string>

#include "oxl/adapters/module4/module4.h"
#include "oxl/adapters/module4/pvx_device_ids.h"
#include "oxl/adapters/module4/pvx_fill.h"
#include "oxl/device/oxl_dispatch.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/device/oxl_tx_buffers.h"
#include "tests/oxl/adapters/module4/pvx_test.h"

namespace oxltest {
namespace {

class PvxCore : public PvxTest {};
// Each TEST_P below runs once per library mode. The PvxModule tests start no library and run once.
INSTANTIATE_TEST_SUITE_P(AllModes, PvxCore, OXL_ALL_MODES);

TEST(PvxModule, AnswersTheDispatcherAsModuleFour) {
  EXPECT_EQ(OxlIsActiveModule4(), TRUE);
  EXPECT_EQ(OxlGetValidityCodeModule4(), Global_DeviceValidityTable[4]);
  // The scan accepts null for both arguments, and the two device checks below answer a null
  // location with FALSE.
  EXPECT_EQ(OxlModuleScanForVirtualDevicesModule4(nullptr, nullptr), 0u);
  EXPECT_EQ(OxlIsSupportedDeviceModule4(nullptr), FALSE);
  EXPECT_EQ(_OxlIsTalmoPvxDevice(nullptr), FALSE);
  struct Case {
    UINT16 vendor;
    UINT16 device;
    OXL_MAC_TYPE type;
  };
  // Vendor and device have to match together: a known device id under another vendor gives 0, and
  // so does an unknown device id under the right vendor. The upper half of 0x40001 is 4, the
  // family that an opened adapter reports.
  const Case cases[] = {
      {OXL_PVX_VENDOR_ID, PVX_DEVICE_IDS[0], 0x40001},
      {OXL_PVX_VENDOR_ID, PVX_DEVICE_IDS[1], 0x40001},
      {OXL_PVX_VENDOR_ID, 0x0E03, 0},
      {OXL_PLATFORM_VENDOR_ID, PVX_DEVICE_IDS[0], 0},
  };
  for (const Case& c : cases) {
    const OXL_ADAPTER_VENDOR_INFO info{c.vendor, c.device, 0x1234, 0x5678, 9};
    EXPECT_EQ(_OxlPvxGetMacTypeFromVendorInfo(&info), c.type) << std::hex << c.device;
  }
}

TEST(PvxModule, FillsSixtyFourSlotsInSlotOrder) {
  OXL_ADAPTER_STRUCTURE adapter{};
  _OxlPvxInitAdapterFunctions(&adapter, 0);
  // The members are walked as an array, which works only while the struct is nothing but
  // OXL_NDI_FUNCTION_COUNT function pointers. The adapter starts zeroed, so a slot that is not
  // null was filled.
  const auto* slots = reinterpret_cast<void (*const*)()>(&adapter.NdiFunctions);
  size_t filled = 0;
  for (size_t i = 0; i < OXL_NDI_FUNCTION_COUNT; ++i) filled += slots[i] != nullptr ? 1 : 0;
  EXPECT_EQ(filled, 64u);
  // Strictly ascending slots also rule out a slot listed twice, where one row would replace the
  // other's routine.
  for (size_t i = 1; i < PVX_FILL_ROWS; ++i) EXPECT_LT(PVX_FILL_TABLE[i - 1].slot, PVX_FILL_TABLE[i].slot) << i;
  EXPECT_EQ(adapter.NdiFunctions.OxlFuncGetTransmitResourceCountOnQueue, &_OxlGetTransmitResourceCountOnQueue);
  EXPECT_EQ(adapter.NdiFunctions.OxlFuncUpdateEepromChecksum, &_OxlPvxUpdateEepromSwChecksum);
  EXPECT_EQ(adapter.NdiFunctions.OxlFuncEraseFlashImage, &_OxlPvxEraseEntireFlashImage);
  EXPECT_EQ(adapter.NdiFunctions.OxlFuncReadIndexedMacRegister32, &_OxlPvxReadIndexedMacRegister32);
}

TEST_P(PvxCore, NamesEachBoardByItsSubsystemId) {
  struct Case {
    UINT16 device;
    UINT16 subsystem;
    const char* name;
  };
  const Case cases[] = {
      {PVX_DEVICE_IDS[0], 0x0002, "Queue-Pair 10 Gigabit SR Dual Port Adapter"},
      {PVX_DEVICE_IDS[1], 0x0011, "Queue-Pair 10 Gigabit CX4 Adapter"},
  };
  UINT8 bus = 0x14;
  std::vector<sim::PvxBoard> boards;
  for (const Case& c : cases) {
    sim::PvxScenario s;
    s.deviceId = c.device;
    s.subsystemId = c.subsystem;
    s.bus = bus++;
    boards.push_back(sim::addPvxBoard(machine, s));
  }
  ASSERT_EQ(startInMode(), 0u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    // The module and the name are found from the location alone, without opening the adapter.
    const OXL_DEVICE_LOCATION at = location(boards[i].ports[0]);
    UINT32 module = 0;
    ASSERT_EQ(OxlDoesAnyModuleSupportDevice(&at, &module), TRUE);
    EXPECT_EQ(module, 4u);
    CHAR name[64] = "";
    UINT32 length = sizeof name;
    EXPECT_EQ(OxlGetDeviceBrandingStringModule4(&at, name, &length), 0u);
    EXPECT_STREQ(name, cases[i].name);
  }
}

TEST_P(PvxCore, OpensEitherPortAndReleasesWithoutTrace) {
  build();
  ASSERT_EQ(startInMode(), 0u);
  for (UINT8 port = 0; port < 2; ++port) {
    SCOPED_TRACE(port);
    // Starts nonzero so that the 0 checked below must have been written by the open.
    OXL_STATUS status = 1;
    OXL_ADAPTER_HANDLE h = open(board.ports[port], kPhy, &status);
    ASSERT_EQ(status, 0u);
    EXPECT_EQ(OxlGetMacType(h), 0x40001u);
    EXPECT_EQ(OxlGetAdapterFamily(h), 4u);
    EXPECT_EQ(pvx(h).Hw.lan_id, port);
    EXPECT_EQ(h->MaxPacketSize, 2048u);
    EXPECT_EQ(OxlGetTxQueueCount(h), 1u);
    EXPECT_EQ(h->LinkSettings.AutoNegAdvertisedSpeedDuplex, OXL_SPEED_DUPLEX_10G_FULL);
    EXPECT_EQ(release(h), 0u);
  }
}

TEST_P(PvxCore, RefusesDirectOffsetsWhoseDwordRunsPastTheWindow) {
  OXL_ADAPTER_HANDLE h = up();
  ASSERT_NE(h, nullptr);
  board.ports[0].registers->define(0xFFC, {0x5A5A0000});
  struct Case {
    OXL_REGISTER offset;
    OXL_STATUS status;
  };
  // The window is 0x1000 bytes and a register takes four: 0xFFC ends exactly at the limit, while
  // 0xFFD would run to 0x1001. The status column only tells success from refusal, as the code to
  // compare is made in the loop.
  const Case cases[] = {{0xFFC, 0}, {0xFFD, 0x2006}, {0xFFF, 0x2006}, {0x1000, 0x2006}};
  for (const Case& c : cases) {
    UINT32 value = 0;
    const OXL_STATUS expected = c.status == 0 ? 0 : OxlCodeValue(OXL_CODE_INVALID_MAC_REGISTER);
    EXPECT_EQ(OxlReadMacRegister32(h, c.offset, &value), expected) << std::hex << c.offset;
    EXPECT_EQ(OxlWriteMacRegister32(h, c.offset, 0x5A5A0000), expected) << std::hex << c.offset;
  }
  // A null result pointer answers 1, not the code for a bad offset.
  EXPECT_EQ(_OxlPvxReadMacRegister32(h, 0x20, nullptr), 1u);
}

TEST_P(PvxCore, ReachesTheMdioCommandThroughPairZeroAndAnyOtherThroughThePort) {
  OXL_ADAPTER_HANDLE h = up({}, 0, 1);
  ASSERT_NE(h, nullptr);
  sim::NicRegisters& window = *board.ports[1].registers;
  struct Case {
    UINT32 reg;
    UINT32 pair;
  };
  // Pair n has its address register at 0x50 + 8n and its data register at 0x54 + 8n. The adapter
  // is port 1, whose own pair is therefore 0x58 and 0x5C, yet 0x2084 has to go through 0x50 and
  // 0x54.
  for (const Case& c : {Case{0x2084, 0}, Case{0x6200, 1}, Case{0x2000 + 0x200, 1}}) {
    const uint64_t before = window.writes(0x54 + 8 * c.pair);
    EXPECT_EQ(OxlWriteIndexedMacRegister32(h, c.reg, 0x0002ABCD & (c.reg == 0x2084 ? 0x0000FFFF : ~0u)), 0u);
    EXPECT_EQ(window.writes(0x54 + 8 * c.pair), before + 1) << std::hex << c.reg;
    UINT32 value = 0;
    EXPECT_EQ(OxlReadIndexedMacRegister32(h, c.reg, &value), 0u);
    EXPECT_EQ(window.value(0x50 + 8 * c.pair), c.reg);
  }
}

TEST_P(PvxCore, RefusesAPortWithoutAnIndexPairAndLeavesNothing) {
  build();
  sim::AdapterOptions o = sim::pvxAdapter();
  o.bus = 0x15;
  // Function 2 is the port without a pair. The open has to fail, give the reason in the status and
  // undo what it had begun.
  o.function = 2;
  const sim::AdapterFunction third = add(o);
  ASSERT_EQ(startInMode(), 0u);
  OXL_STATUS status = 0;
  EXPECT_EQ(open(third, 0, &status), nullptr);
  EXPECT_EQ(status, kAdapterInitFailed);
  EXPECT_TRUE(leftBehind().empty());
}

TEST_P(PvxCore, AFailedMappingLeavesNothingBehind) {
  build();
  ASSERT_EQ(startInMode(), 0u);
  const uint64_t base = board.ports[0].registerBase;
  // Mapping is refused both here and in the driver, so that the open fails whichever way a mode
  // maps the registers. Only the register window's own address is refused here, which leaves other
  // mappings working.
  machine.memory().refuseMap = [base](uint64_t physical, size_t) { return physical == base; };
  driver.faults.refuseMaps = true;
  OXL_STATUS status = 0;
  EXPECT_EQ(open(board.ports[0], 0, &status), nullptr);
  EXPECT_EQ(status, kAdapterInitFailed);
  EXPECT_TRUE(leftBehind().empty());
}

TEST_P(PvxCore, ReportsNoLinkInTheCallersRecordWhenThereIsNone) {
  sim::PvxScenario s;
  s.link = false;
  OXL_ADAPTER_HANDLE h = up(s);
  ASSERT_NE(h, nullptr);
  OXL_LINK_STATE state{};
  state.Size = sizeof state;
  // The record is filled with the opposite of what is expected, so a call that succeeded without
  // writing would show. Having no link is not an error: the status is still 0.
  state.LinkEstablished = TRUE;
  state.MediaPresent = TRUE;
  state.LinkSpeedDuplex = OXL_SPEED_DUPLEX_10G_FULL;
  EXPECT_EQ(OxlGetLinkState(h, &state), 0u);
  EXPECT_EQ(state.LinkEstablished, FALSE);
  EXPECT_EQ(state.MediaPresent, FALSE);
  EXPECT_EQ(state.LinkSpeedDuplex, OXL_SPEED_DUPLEX_NONE);
  board.controller->setLink(0, true);
  EXPECT_EQ(OxlGetLinkState(h, &state), 0u);
  EXPECT_EQ(state.LinkEstablished, TRUE);
  EXPECT_EQ(state.LinkSpeedDuplex, OXL_SPEED_DUPLEX_10G_FULL);
}

TEST_P(PvxCore, TellsALinkChangeOnceAndALossThatCameBack) {
  OXL_ADAPTER_HANDLE h = up();
  ASSERT_NE(h, nullptr);
  // GoodLink holds the link state last seen. Set to FALSE while the link is up, it makes the first
  // call report a change. That call takes in the new state, so the second one is quiet.
  GoodLink = FALSE;
  EXPECT_EQ(OxlHasLinkChanged(h), TRUE);
  EXPECT_EQ(OxlHasLinkChanged(h), FALSE);
  // The link is back before anyone asks, so only the latch tells of the loss. The first call takes
  // the link as down, the second finds it up again and the third has nothing new: TRUE, TRUE,
  // FALSE.
  board.controller->setLink(0, false);
  board.controller->setLink(0, true);
  // The latched loss shows once.
  EXPECT_EQ(OxlHasLinkChanged(h), TRUE);
  EXPECT_EQ(OxlHasLinkChanged(h), TRUE);
  EXPECT_EQ(OxlHasLinkChanged(h), FALSE);
}

TEST_P(PvxCore, AppliesExternalLoopbackOnCx4AndRefusesWhatItCannotDo) {
  OXL_ADAPTER_HANDLE h = up({}, kPhy);
  ASSERT_NE(h, nullptr);
  OXL_LINK_SETTINGS settings = h->LinkSettings;
  settings.LoopbackMode = OXL_LOOPBACK_MODE_EXTERNAL;
  EXPECT_EQ(OxlResetLink(h, &settings, nullptr), 0u);
  EXPECT_EQ(pvx(h).LoopbackMode, OXL_LOOPBACK_MODE_EXTERNAL);
  OXL_LOOPBACK_MODE mode = OXL_LOOPBACK_MODE_NONE;
  EXPECT_EQ(_OxlPvxGetLoopbackMode(h, &mode), 0u);
  EXPECT_EQ(mode, OXL_LOOPBACK_MODE_EXTERNAL);
  // The setter returns a BOOLEAN, not a status. When it refuses, it also sets the mode in the
  // caller's record to none, so the same record can go into the next reset without the refused
  // mode.
  settings.LoopbackMode = OXL_LOOPBACK_MODE_MAC;
  EXPECT_EQ(_OxlPvxSetLoopbackMode(h, &settings), FALSE);
  EXPECT_EQ(settings.LoopbackMode, OXL_LOOPBACK_MODE_NONE);
  // A forced speed the adapter cannot do answers 1 and is still applied.
  settings.AutoNegEnabled = FALSE;
  settings.ForcedSpeedDuplex = OXL_SPEED_DUPLEX_1000_FULL;
  EXPECT_EQ(OxlResetLink(h, &settings, nullptr), 1u);
  EXPECT_EQ(h->LinkSettings.ForcedSpeedDuplex, OXL_SPEED_DUPLEX_1000_FULL);
}

TEST_P(PvxCore, GivesStatisticsToABufferOf152BytesAndNoLess) {
  OXL_ADAPTER_HANDLE h = up();
  ASSERT_NE(h, nullptr);
  sim::NicRegisters& indexed = board.controller->indexed();
  indexed.set(0x2110, 3);  // broadcast sent
  // The octet count spans two registers, low then high: 0x10 and 1 make 0x100000010.
  indexed.set(0x213C, 0x10);
  indexed.set(0x2140, 0x1);  // good octets received, high
  // Larger than needed, so the refusal at 151 comes from the size passed and not from the real
  // buffer.
  UINT8 buffer[160] = {};
  EXPECT_EQ(OxlGetAdapterStatistics(h, buffer, 151), kNotEnoughSpace);
  EXPECT_EQ(OxlGetAdapterStatistics(h, buffer, 152), 0u);
  pvx_hw_stats stats{};
  // Copied out because a byte array promises no alignment for the struct.
  std::memcpy(&stats, buffer, sizeof stats);
  EXPECT_EQ(stats.bptc, 3u);
  EXPECT_EQ(stats.gorc, 0x100000010u);
  // Clear on read: the next read adds nothing.
  EXPECT_EQ(OxlGetAdapterStatistics(h, buffer, 152), 0u);
  std::memcpy(&stats, buffer, sizeof stats);
  // Still 3, because the call returns a running total and not the latest reading, which is 0 by
  // now. The clear below sets that total back.
  EXPECT_EQ(stats.bptc, 3u);
  EXPECT_EQ(OxlClearAdapterStatistics(h), 0u);
  EXPECT_EQ(OxlGetAdapterStatistics(h, buffer, 152), 0u);
  std::memcpy(&stats, buffer, sizeof stats);
  EXPECT_EQ(stats.bptc, 0u);
}

TEST_P(PvxCore, ReadsTheAddressFromTheSwSectionWithThePortAdded) {
  build();
  ASSERT_EQ(startInMode(), 0u);
  for (UINT8 port = 0; port < 2; ++port) {
    OXL_ADAPTER_HANDLE h = open(board.ports[port]);
    ASSERT_NE(h, nullptr);
    UINT8 address[6] = {};
    EXPECT_EQ(OxlReadAdapterMacAddress(h, address), 0u);
    // The last byte is 0x10 plus the port, so port 0 ends in 0x10 and port 1 in 0x11.
    const UINT8 expected[6] = {0x02, 0x1A, 0xB6, 0x40, 0x00, static_cast<UINT8>(0x10 + port)};
    EXPECT_EQ(std::memcmp(address, expected, 6), 0) << int(port);
    release(h);
  }
}

}  // namespace
}  // namespace oxltest
