// The server family's own register work on the hardware state of an opened
// adapter: the resets' writes in their order (with and without a global
// reset), the counters read in the family's order at start, the completion
// timeout, LPLU, the PCS speed, the receive FIFO flush, the packet-buffer
// sizes and EMI access; and the dual-media PHY's link check at an open with
// the transmit/receive flag.
#include <cstdio>
#include <string>
#include <vector>

#include "oxl/adapters/module0/gxn/gxn_api.h"
#include "oxl/adapters/module0/gxn/gxn_mac.h"
#include "oxl/adapters/module0/gxn/gxn_osdep.h"
#include "oxl/adapters/module0/gxn/gxn_qeba.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/os/oxl_status.h"
#include "tests/oxl/adapters/module0/gxn_test.h"

namespace oxltest {
namespace {

constexpr UINT32 kHardwareInit = 0x18000000;
constexpr UINT32 kLplu = 0x00E14;
constexpr UINT32 kPcsStatus = 0x0420C;
constexpr UINT32 kDeviceReset = 1u << 26;
constexpr UINT32 kGlobalReset = 1u << 29;
constexpr UINT32 kMasterDisable = 1u << 2;
constexpr UINT32 kRxdctl = 0x02828;  // receive queue 0 control; the next 0x100 apart
constexpr UINT32 kEnable = 1u << 25;

// Runs one test body over several functions of different types and records their register writes
// as text. The functions are opened together first, so their number is fixed before any log is set
// up.
class ServerHardware : public GxnSideBySideTest {
 protected:
  // Each case on a function of its own type, opened driverless; the body
  // gets the case, its index and the function's hardware state.
  template <typename Case, size_t N, typename Body>
  void forEachType(const Case (&cases)[N], Body body) {
    // A case type must have the members type and what. Handles come back in the order of the
    // cases, which is why one index serves the case, the handle and the device.
    std::vector<sim::GxnOptions> options;
    for (const Case& c : cases) options.push_back(gxnOf(c.type));
    const std::vector<OXL_ADAPTER_HANDLE> handles = openEach(options);
    for (size_t i = 0; i < N; ++i) {
      SCOPED_TRACE(cases[i].what);
      body(cases[i], i, hwOf(handles[i]));
    }
  }
  using GxnOneTest::regs;
  // Declaring this overload would hide the inherited regs() without an argument, which the tests
  // with a single function use. The using declaration above keeps both.
  sim::NicRegisters& regs(size_t i) { return *devices[i].adapter.registers; }
  // Every write to `offsets` of function i from now on, as "offset <- value".
  std::vector<std::string>& logWrites(size_t i, std::initializer_list<UINT32> offsets) {
    // Makes one log per open function. The size is the same on each call within a test, so a
    // reference returned earlier stays good, and the callback looks its log up by index at each
    // write.
    logs.resize(devices.size());
    for (UINT32 offset : offsets)
      regs(i).onWrite(offset, [this, i, offset](uint32_t value) { logs[i].push_back(written(offset, value)); });
    return logs[i];
  }
  // Builds both the logged and the expected lines, so the two compare as plain text: offset
  // 0x05004 with value 0x2600 becomes 0x05004 <- 0x00002600.
  static std::string written(UINT32 offset, UINT32 value) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%05X <- 0x%08X", offset, value);
    return text;
  }
  std::vector<std::vector<std::string>> logs;
};

// Compares the whole write sequence of a reset: stop the bus master, mask interrupts, stop receive
// and transmit, reset, then mask interrupts again. The expected list is built from the case, so a
// type's own steps appear in their exact places.
TEST_F(ServerHardware, ResetsWriteTheirRegistersInOrder) {
  struct Case {
    const char* what;
    unsigned type;
    bool globalRequested;
    bool globalDone;  // status bit 20
    UINT32 resetBit;
    bool semaphore;
  };
  // A global reset needs both the type and the request: qebc ignores the request. When status bit
  // 20 says that the global reset is already done, qebd still takes the semaphore but resets its
  // own function alone.
  const Case cases[] = {
      {"qeba", gxn_qeba, false, false, kDeviceReset, false},
      {"qebc ignores a global request", gxn_qebc, true, false, kDeviceReset, false},
      {"qebd, no request", gxn_qebd, false, false, kDeviceReset, false},
      {"qebd, global reset", gxn_qebd, true, false, kGlobalReset, true},
      {"qebd, global reset already done", gxn_qebd, true, true, kDeviceReset, true},
  };
  forEachType(cases, [&](const Case& c, size_t i, gxn_hw* hw) {
    sim::NicRegisters& r = regs(i);
    hw->dev_spec._Qeba.global_device_reset = c.globalRequested;
    if (c.globalDone) r.set(GXN_STATUS, r.value(GXN_STATUS) | 1u << 20);
    // With no timeout chosen beforehand, the first type has a default to write, and the write can
    // be predicted as 0x1000.
    r.set(GXN_GCR, 0);
    // Read before the reset, since the expected control values are formed from it. The log is
    // attached after this preparation.
    const UINT32 ctrl = r.value(GXN_CTRL);
    const std::vector<std::string>& log =
        logWrites(i, {GXN_CTRL, GXN_STATUS, GXN_IMC, GXN_RCTL, GXN_TCTL, GXN_GCR, GXN_SW_FW_SYNC});
    const uint64_t before = now();
    EXPECT_EQ(gxn_reset_hw(hw), GXN_SUCCESS);
    std::vector<std::string> expected = {written(GXN_CTRL, ctrl | kMasterDisable)};
    if (c.type == gxn_qeba) expected.push_back(written(GXN_GCR, 0x1000));  // the completion timeout
    for (const std::string& w : {written(GXN_IMC, 0xFFFFFFFF), written(GXN_RCTL, 0), written(GXN_TCTL, 8)})
      expected.push_back(w);
    // The semaphore is taken after receive and transmit have been stopped and before the reset bit
    // is written. It is given back as the last of the logged writes.
    if (c.semaphore) expected.push_back(written(GXN_SW_FW_SYNC, GXN_SWFW_GLOBAL_RESET_SM));
    // The first type reads control after the master stopped, the others before.
    expected.push_back(written(GXN_CTRL, (c.type == gxn_qeba ? ctrl | kMasterDisable : ctrl) | c.resetBit));
    // Status is read-only in the model: the log holds the write's place, not its value.
    if (c.type != gxn_qeba) expected.push_back(written(GXN_STATUS, r.value(GXN_STATUS)));
    expected.push_back(written(GXN_IMC, 0xFFFFFFFF));
    if (c.semaphore) expected.push_back(written(GXN_SW_FW_SYNC, 0));
    EXPECT_EQ(log, expected);
    EXPECT_FALSE(hw->dev_spec._Qeba.global_device_reset);  // one-shot
    // Runs in virtual time: at least 10 ms for a plain reset and 15 ms where the global reset
    // semaphore was taken.
    EXPECT_GE(now() - before, (c.semaphore ? 15 : 10) * sim::kMillisecond);
  });
}

TEST_F(ServerHardware, TheCompletionTimeoutIsSetOnlyWhenNoneIsAndBitSixteenAlwaysCleared) {
  OXL_ADAPTER_HANDLE handle = openWith(gxnOf(gxn_qeba));
  gxn_hw* hw = hwOf(handle);
  struct Case {
    UINT32 before;
    UINT32 after;
  };
  // 0x12000 is bit 16 plus a chosen timeout of 0x2000, so bit 16 goes and 0x2000 stays. 0x50000 is
  // bits 18 and 16: bit 16 goes here too, and bit 18 keeps the default of 0x1000 from being added.
  const Case cases[] = {
      {0x00000000, 0x00001000},
      {0x00012000, 0x00002000},  // a timeout already chosen: kept
      {0x00050000, 0x00040000},  // bit 18: none set
  };
  for (const Case& c : cases) {
    regs().set(GXN_GCR, c.before);
    EXPECT_EQ(gxn_set_pcie_completion_timeout(hw), GXN_SUCCESS);
    EXPECT_EQ(regs().value(GXN_GCR), c.after) << std::hex << c.before;
  }
}

// Both lists are compared as sequences and not as sets, so the order and the repetitions matter as
// much as the offsets.
TEST_F(ServerHardware, TheCountersAreReadInTheFamilysOrderAtStart) {
  const std::vector<UINT32> base = {
      0x04000, 0x04008, 0x04010, 0x04014, 0x04018, 0x0401C, 0x04020, 0x04028, 0x04030, 0x04038,
      0x04040, 0x04048, 0x0404C, 0x04050, 0x04054, 0x04058, 0x04074, 0x04078, 0x0407C, 0x04080,
      0x04088, 0x0408C, 0x04090, 0x04094, 0x040A0, 0x040A4, 0x040A8, 0x040AC, 0x040B0, 0x040C0,
      0x040C4, 0x040C8, 0x040CC, 0x040D0, 0x040D4, 0x040F0, 0x040F4,
  };
  // Nine offsets, such as 0x403C and 0x4104, appear twice in this list because the start reads
  // them twice. Do not sort it or remove the repetitions.
  const std::vector<UINT32> family = {
      0x405C, 0x4060, 0x4064, 0x4068, 0x406C, 0x4070, 0x40D8, 0x40DC, 0x40E0, 0x40E4, 0x40E8, 0x40EC,
      0x4004, 0x400C, 0x4034, 0x403C, 0x40F8, 0x40FC, 0x40B4, 0x40B8, 0x40BC, 0x4100, 0x4124, 0x4104,
      0x4108, 0x410C, 0x4110, 0x4118, 0x411C, 0x4120, 0x402C, 0x403C, 0x40FC, 0x4104, 0x4108, 0x410C,
      0x4110, 0x411C, 0x4118, 0x4124, 0x4128, 0x412C, 0x4130, 0x4134, 0x4138,
  };
  struct Case {
    const char* what;
    unsigned type;
    UINT32 linkMode;
    bool pcsCounter;  // 0x4228 last
  };
  const Case cases[] = {
      {"copper", gxn_qebd, 0, false},
      {"SerDes", gxn_qebc, 1, true},
  };
  std::vector<sim::GxnOptions> options;
  for (const Case& c : cases) {
    sim::GxnOptions o = gxnOf(c.type);
    o.server.linkMode = c.linkMode;
    // Each kind of link needs its own partner in the simulation: a copper one for mode 0 and a
    // SerDes one for mode 1.
    if (c.linkMode == 0) {
      o.partner = sim::LinkPartner{};
    } else {
      o.server.serdes = sim::SerdesPartner{};
    }
    options.push_back(o);
  }
  const std::vector<OXL_ADAPTER_HANDLE> handles = openEach(options, kHardwareInit);
  // Sized before the loop, because the callbacks keep references to its elements. Adding elements
  // later could move them.
  std::vector<std::vector<UINT32>> reads(std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    std::vector<UINT32>& seen = reads[i];
    // Builds a callback that notes the offset and passes the value through, so recording does not
    // change what the driver reads.
    auto record = [&seen](UINT32 offset) {
      return [&seen, offset](uint32_t value) {
        seen.push_back(offset);
        return value;
      };
    };
    // The whole range is hooked and not just the expected offsets, so a read of any other counter
    // in it would show up as well. 0x4228 lies outside and gets its own hook. The hooks come after
    // the open, which leaves the start's reads alone in the record.
    for (UINT32 offset = 0x04000; offset <= 0x0413C; offset += 4) regs(i).onRead(offset, record(offset));
    regs(i).onRead(0x04228, record(0x04228));
    EXPECT_EQ(OxlStartAdapter(handles[i]), 0u);
    std::vector<UINT32> expected = base;
    expected.insert(expected.end(), family.begin(), family.end());
    if (c.pcsCounter) expected.push_back(0x04228);
    EXPECT_EQ(seen, expected);
  }
}

TEST_F(ServerHardware, LowPowerLinkUpOfTheLaterTypesFollowsTheStateAndSmartSpeed) {
  OXL_ADAPTER_HANDLE handle = openWith(gxnOf(gxn_qebc));
  gxn_hw* hw = hwOf(handle);
  struct Case {
    const char* what;
    int32_t (*set)(gxn_hw*, bool);
    bool active;
    UINT32 advertised;
    gxn_smart_speed smart;
    UINT32 before;
    UINT32 after;
  };
  // Bit 1 is the D0 state, bit 2 the D3 state and bit 0 smart speed. Switching a state on sets its
  // bit and clears smart speed: 0x1 becomes 0x2 for D0 and 0x4 for D3. Switching D0 off clears bit
  // 1 and lets the setting decide bit 0, so 0x3 becomes 0x0 when it is off and stays set as 0x1
  // when it is default. For D3, an advertisement of 0x08 leaves the register as it was.
  const Case cases[] = {
      {"D0 on", gxn_set_d0_lplu_state_qebc, true, 0x2F, gxn_smart_speed_off, 0x1, 0x2},
      {"D0 off, smart speed on", gxn_set_d0_lplu_state_qebc, false, 0x2F, gxn_smart_speed_on, 0x2, 0x1},
      {"D0 off, smart speed off", gxn_set_d0_lplu_state_qebc, false, 0x2F, gxn_smart_speed_off, 0x3, 0x0},
      {"D0 off, smart speed default", gxn_set_d0_lplu_state_qebc, false, 0x2F, gxn_smart_speed_default, 0x3, 0x1},
      {"D3 on", gxn_set_d3_lplu_state_qebc, true, 0x0F, gxn_smart_speed_off, 0x1, 0x4},
      {"D3 on, 1000 full only", gxn_set_d3_lplu_state_qebc, true, 0x08, gxn_smart_speed_off, 0x1, 0x1},
      {"D3 off, smart speed on", gxn_set_d3_lplu_state_qebc, false, 0x2F, gxn_smart_speed_on, 0x4, 0x1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    regs().set(kLplu, c.before);
    hw->phy.autoneg_advertised = static_cast<UINT16>(c.advertised);
    hw->phy.smart_speed = c.smart;
    // Counted after the starting value is in place, so the one extra write expected below belongs
    // to the routine. It holds also for the case whose value does not change.
    const uint64_t writes = regs().writes(kLplu);
    EXPECT_EQ(c.set(hw, c.active), GXN_SUCCESS);
    EXPECT_EQ(regs().value(kLplu), c.after);
    EXPECT_EQ(regs().writes(kLplu), writes + 1);  // written back in every case
  }
}

TEST_F(ServerHardware, ThePcsReportsSpeedAndDuplexAndTheLastTypesTwoAndAHalfGigabits) {
  struct Case {
    const char* what;
    unsigned type;
    UINT32 pcs;
    UINT32 status;  // bits 12-13
    bool link;
    UINT16 speed;
    UINT16 duplex;
  };
  // Bit 0 is link, bit 1 100, bit 2 1000 and bit 3 full duplex: 0xD is link, 1000 and full. The
  // last two cases share 0x5 and the same status bit. The last type reports 2500 full although bit
  // 3 is clear, and the other reports 1000 half.
  const Case cases[] = {
      {"no link", gxn_qebd, 0x0, 0, false, 0, 0},
      {"10 half", gxn_qebd, 0x1, 0, true, 10, 1},
      {"100 half", gxn_qebd, 0x3, 0, true, 100, 1},
      {"1000 full", gxn_qebd, 0xD, 0, true, 1000, 2},
      {"2500 on the last type", gxn_qebe, 0x5, 0x1000, true, 2500, 2},
      {"no 2500 elsewhere", gxn_qebd, 0x5, 0x1000, true, 1000, 1},
  };
  forEachType(cases, [&](const Case& c, size_t i, gxn_hw* hw) {
    const UINT32 pcs = c.pcs;
    regs(i).onRead(kPcsStatus, [pcs](uint32_t) { return pcs; });
    regs(i).set(GXN_STATUS, (regs(i).value(GXN_STATUS) & ~0x3000u) | c.status);
    // Starts from the opposite of the expected answer, so the routine has to write the flag in
    // either direction. The 0xFFFF values below do the same for speed and duplex, which must
    // become 0 without a link.
    hw->mac.serdes_has_link = !c.link;
    UINT16 speed = 0xFFFF;
    UINT16 duplex = 0xFFFF;
    EXPECT_EQ(gxn_get_pcs_speed_and_duplex_qeba(hw, &speed, &duplex), GXN_SUCCESS);
    EXPECT_EQ(hw->mac.serdes_has_link, c.link);
    EXPECT_EQ(speed, c.speed);
    EXPECT_EQ(duplex, c.duplex);
  });
}

// The flush is the first type's alone, and only with manageability's bit 17.
TEST_F(ServerHardware, TheReceiveFifoFlushDisablesTheQueuesCyclesReceiveAndRestores) {
  struct Case {
    const char* what;
    unsigned type;
    bool managed;
    bool queueSticks;  // queue 2 never reports disabled
    bool flushes;
  };
  const Case cases[] = {
      {"flushed", gxn_qeba, true, false, true},
      {"a queue that stays enabled: gives up after 10 ms and goes on", gxn_qeba, true, true, true},
      {"without bit 17", gxn_qeba, false, false, false},
      {"another type", gxn_qebb, true, false, false},
  };
  // The four queues come first, so that the index of a queue is also its index in the counts taken
  // before the call.
  const std::vector<UINT32> touched = {kRxdctl, kRxdctl + 0x100, kRxdctl + 0x200, kRxdctl + 0x300,
                                       0x05004, 0x05008, GXN_RCTL};
  forEachType(cases, [&](const Case& c, size_t i, gxn_hw* hw) {
    sim::NicRegisters& r = regs(i);
    r.set(GXN_MANC, c.managed ? 1u << 17 : 0);
    // Each queue gets different low bits, 0x10 to 0x40, so restoring one queue with another's
    // value would show.
    for (UINT32 q = 0; q < 4; ++q) r.set(kRxdctl + 0x100 * q, kEnable | 0x10 * (q + 1));
    // The model accepts the disable, but a read keeps reporting the queue as enabled, which drives
    // the routine into its time limit.
    if (c.queueSticks) r.onRead(kRxdctl + 0x200, [](uint32_t value) { return value | kEnable; });
    r.set(0x05004, 0x2600);
    r.set(0x05008, 1u << 18 | 0x1);
    r.set(GXN_RCTL, 0x04008002);
    // The three counters start at 7 and must be 0 after a flush, so that what was thrown away does
    // not appear in the statistics.
    for (UINT32 counter : {0x040ACu, 0x040A0u, 0x04010u}) r.set(counter, 7);
    std::vector<uint64_t> before;
    for (UINT32 offset : touched) before.push_back(r.writes(offset));
    const std::vector<std::string>& log = logWrites(i, {GXN_RCTL, 0x05004, 0x05008});
    const uint64_t start = now();
    gxn_rx_fifo_flush_qeba(hw);
    if (!c.flushes) {
      for (size_t k = 0; k < touched.size(); ++k) EXPECT_EQ(r.writes(touched[k]), before[k]) << touched[k];
      EXPECT_EQ(r.value(0x040AC), 7u);
      return;
    }
    // The restore mirrors the preparation. Bit 18 of 0x05008 and the whole of 0x05004 are cleared
    // first and put back last, in reverse order. In between, receive control goes from 0x04008002
    // to bit 5 without bit 1, then to both bits, then back to its first value.
    const std::vector<std::string> expected = {
        written(0x05008, 0x1),         written(0x05004, 0),           written(GXN_RCTL, 0x04008020),
        written(GXN_RCTL, 0x04008022), written(GXN_RCTL, 0x04008002), written(0x05004, 0x2600),
        written(0x05008, 1u << 18 | 0x1),
    };
    EXPECT_EQ(log, expected);
    for (UINT32 q = 0; q < 4; ++q) {
      EXPECT_EQ(r.writes(kRxdctl + 0x100 * q), before[q] + 2);  // disabled, then restored
      EXPECT_EQ(r.value(kRxdctl + 0x100 * q), kEnable | 0x10 * (q + 1));
    }
    for (UINT32 counter : {0x040ACu, 0x040A0u, 0x04010u}) EXPECT_EQ(r.value(counter), 0u);
    const uint64_t waited = now() - start;
    // The sticking queue costs the full 10 ms of polling on top of the flush's own waits. Without
    // it the whole flush must stay below 4 ms.
    if (c.queueSticks) {
      EXPECT_GE(waited, 12 * sim::kMillisecond);
    } else {
      EXPECT_LT(waited, 4 * sim::kMillisecond);
    }
  });
}

TEST_F(ServerHardware, PacketBufferSizesComeFromTheTableByCode) {
  // The position in the table is the code: 0 gives 36, 3 gives 1 and 10 gives 140. Code 11 is the
  // first one past the end, and it answers 0, as does the largest 32-bit value.
  const UINT16 table[] = {36, 72, 144, 1, 2, 4, 8, 16, 35, 70, 140};
  for (UINT32 code = 0; code < std::size(table); ++code) EXPECT_EQ(gxn_rxpbs_adjust_qebc(code), table[code]) << code;
  EXPECT_EQ(gxn_rxpbs_adjust_qebc(11), 0);
  EXPECT_EQ(gxn_rxpbs_adjust_qebc(0xFFFFFFFF), 0);
}

TEST_F(ServerHardware, EmiRegistersAreReachedThroughTheAddressAndDataPair) {
  sim::GxnOptions o = gxnOf(gxn_qebd);
  o.phyId = 0x01410CC0;
  OXL_ADAPTER_HANDLE handle = openWith(o, kHardwareInit);
  UINT32 id = 0;
  ASSERT_EQ(OxlGetPhyId(handle, &id), 0u);  // the PHY's operations in place
  gxn_hw* hw = hwOf(handle);
  // On page 0, register 16 takes the EMI address and register 17 carries the data. The test
  // prepares 17 and then checks that the requested address arrived in 16.
  d.phy->set(0, 17, 0xBEEF);
  UINT16 data = 0;
  EXPECT_EQ(gxn_read_emi_reg(hw, 0x0123, &data), GXN_SUCCESS);
  EXPECT_EQ(data, 0xBEEF);
  EXPECT_EQ(d.phy->value(0, 16), 0x0123);
  data = 0x4567;
  // The last argument chooses the direction: false writes the value that data points to.
  EXPECT_EQ(__gxn_access_emi_reg(hw, 0x0089, &data, false), GXN_SUCCESS);
  EXPECT_EQ(d.phy->value(0, 16), 0x0089);
  EXPECT_EQ(d.phy->value(0, 17), 0x4567);
  // The firmware keeps the PHY: the address write fails and ends the access.
  d.server->swFwSync().firmwareHolds({now(), sim::FirmwareHold::kForever, GXN_SWFW_PHY0_SM});
  machine.clock().advanceBy(sim::kMicrosecond);
  const uint64_t frames = d.phys->accesses.size();
  data = 0;
  EXPECT_EQ(gxn_read_emi_reg(hw, 0x0200, &data), GXN_ERR_SWFW_SYNC);
  EXPECT_EQ(data, 0);
  // No frame went out, so the data register was not read at whatever address was left in register
  // 16, and data keeps its 0.
  EXPECT_EQ(d.phys->accesses.size(), frames);
}

// Opened with the transmit/receive flag, the last type checks the link of the
// dual-media PHY once (so its port is known before the first start), refuses
// the PHY's unsupported mode, and leaves any other PHY alone.
TEST_F(ServerHardware, TheLastTypeChecksTheDualMediaLinkOnceAtATransmitReceiveOpen) {
  struct Case {
    const char* what;
    UINT32 phyId;
    uint16_t mode;  // page 2 register 16, bits 7-9
    OXL_STATUS status;
    UINT8 port;
  };
  // The first and last cases hold the same mode and differ in the PHY identifier, which shows that
  // the mode is looked at for the dual-media PHY alone. Mode 0 on that PHY opens normally but
  // leaves the port at 0.
  const Case cases[] = {
      {"dual media", 0x01410C90, 2 << 7, 0, 2},
      {"copper only", 0x01410C90, 0, 0, 0},
      {"the refused mode", 0x01410C90, 1 << 7, OxlCodeValue(OXL_CODE_PHY_MODE_NOT_SUPPORTED), 0},
      {"another PHY", 0x01410EA0, 2 << 7, 0, 0},
  };
  std::vector<sim::GxnDevice> functions;
  for (size_t i = 0; i < std::size(cases); ++i) {
    sim::GxnOptions o = gxnAt(i, gxn_qebe);
    o.phyId = cases[i].phyId;
    o.partner = sim::LinkPartner{};
    functions.push_back(addGxn(o));
    // The mode has to be in the PHY before the open, because the open is what reads it and checks
    // the link.
    functions.back().phy->set(2, 16, cases[i].mode);
  }
  ASSERT_EQ(startIn(Mode::Driver), 0u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    OXL_STATUS status = 0;
    OXL_ADAPTER_HANDLE handle = openGxn(functions[i], GXM_INIT_TXRX, &status);
    EXPECT_EQ(status, c.status);
    // A refused mode fails the open itself: there is a status but no handle, so nothing is left to
    // inspect or release.
    if (c.status != 0) {
      EXPECT_EQ(handle, nullptr);
      continue;
    }
    ASSERT_NE(handle, nullptr);
    gxn_hw* hw = hwOf(handle);
    EXPECT_EQ(hw->dev_spec._Qeba.media_port, c.port);
    // The flag goes with the port: a port found during the open counts as a change that the first
    // start has yet to handle.
    EXPECT_EQ(hw->dev_spec._Qeba.media_changed, c.port != 0);
    EXPECT_EQ(release(handle), 0u);
  }
}

}  // namespace
}  // namespace oxltest
