// The host interface on the hardware layer of adapters opened through the
// library: commands to the firmware stub and back, the DHCP information
// command byte for byte, the firmware's cookie, a firmware load and the
// flexible memory with its busy bit.
#include <numeric>
#include <vector>

#include "oxl/adapters/module0/gxn/gxn_api.h"
#include "oxl/adapters/module0/gxn/gxn_mac.h"
#include "oxl/adapters/module0/gxn/gxn_manage.h"
#include "tests/oxl/adapters/module0/gxn_test.h"

namespace oxltest {
namespace {

// Exercises the manageability routines against a simulated firmware that shares a RAM window with
// the host. openEach() adds one device per set of firmware options, starts the module once, opens
// the devices and marks manageability as present; openOne() is the single-device form. Tests shape
// the firmware through its options, command handlers or RAM contents, call a routine, then compare
// the result with what the simulation recorded: commands, RAM bytes, page selects and register
// access counts. Delays run on the simulated clock, so time-outs can be checked to the
// millisecond.
constexpr UINT32 kFwsmManageability = 0x3u << 1;

// Marking manageability as present is what lets commands through at all; a test for the refusal
// has to clear one of the two flags itself.
class HostInterface : public GxnTest {
 protected:
  // Built from the device alone, so handle and hw stay null until openEach() has started the
  // module and opened it.
  struct Adapter {
    sim::GxnDevice d;
    OXL_ADAPTER_HANDLE handle = nullptr;
    gxn_hw* hw = nullptr;
    sim::HostCommandRam& ram() const { return *d.hostInterface; }
    sim::NicRegisters& regs() const { return *d.adapter.registers; }
  };

  // Flash-less functions, one for each set of firmware options, opened
  // without hardware initialisation and with manageability present.
  std::vector<Adapter> openEach(const std::vector<sim::HostCommandRamOptions>& firmware, unsigned type = gxn_qebf) {
    std::vector<Adapter> adapters;
    for (const sim::HostCommandRamOptions& f : firmware) {
      // The number of adapters so far serves as the index, so devices get 0, 1, 2 and so on, in
      // the order of the option sets. Tests rely on that order to pair adapters with table rows.
      sim::GxnOptions o = gxnAt(adapters.size(), type);
      o.hostInterface = f;
      adapters.push_back({addGxn(o)});
    }
    // Starts the module once, after the last device has been added, and before the first one is
    // opened.
    EXPECT_EQ(startIn(Mode::Driverless), 0u);
    for (Adapter& a : adapters) {
      a.handle = openGxn(a.d);
      EXPECT_NE(a.handle, nullptr);
      a.hw = hwOf(a.handle);
      a.hw->mac.arc_subsystem_valid = true;
      a.hw->mac.asf_firmware_present = true;
    }
    return adapters;
  }
  Adapter openOne(sim::HostCommandRamOptions firmware = {}) { return openEach({firmware})[0]; }
};

TEST_F(HostInterface, ACommandGoesToTheFirmwareAndItsAnswerComesBack) {
  Adapter a = openOne();
  // The handler is chosen by the command's first byte, which is the low byte of the first dword:
  // 0x00030831 is command 0x31.
  a.ram().handle(0x31, [](std::span<uint8_t> ram) {
    ram[4] = 0xA5;  // the answer in the command's own bytes
    ram[7] = 0x5A;
    return sim::HostCommandAnswer{true, 20 * sim::kMillisecond};
  });
  UINT32 buffer[3] = {0x00030831, 0x44332211, 0x0C0B0A09};
  // Dwords travel in little-endian order. 0x44332211 goes out as 11 22 33 44, the handler turns
  // that into A5 22 33 5A, and it comes back as 0x5A3322A5. The caller's buffer is overwritten
  // with the answer, and the dwords the firmware left alone return unchanged.
  ASSERT_EQ(gxn_host_interface_command(a.hw, buffer, sizeof buffer), GXN_SUCCESS);
  EXPECT_EQ(buffer[0], 0x00030831u);
  EXPECT_EQ(buffer[1], 0x5A3322A5u);
  EXPECT_EQ(buffer[2], 0x0C0B0A09u);
  ASSERT_EQ(a.ram().commands.size(), 1u);
  const std::vector<uint8_t> sent = {0x31, 0x08, 0x03, 0x00, 0x11, 0x22, 0x33, 0x44, 0x09, 0x0A, 0x0B, 0x0C};
  EXPECT_EQ(std::vector<uint8_t>(a.ram().commands[0].begin(), a.ram().commands[0].begin() + 12), sent);
  // Without a handler the firmware echoes what it got.
  UINT32 echo[1] = {0x01020304};
  EXPECT_EQ(gxn_host_interface_command(a.hw, echo, sizeof echo), GXN_SUCCESS);
  EXPECT_EQ(echo[0], 0x01020304u);
}

TEST_F(HostInterface, ACommandFailsOnItsLengthTheDisabledInterfaceOrTheFirmwaresAnswer) {
  struct Case {
    const char* what;
    UINT32 length;
    bool disabled;
    sim::HostCommandAnswer answer;
    uint64_t waitedMs;  // what the command waited for the firmware
  };
  // The first four rows fail before anything is sent. An answer without valid status fails at
  // once, while a late or absent one fails after the wait runs out at just under 500 ms.
  const Case cases[] = {
      {"no length", 0, false, {}, 0},
      {"not whole dwords", 6, false, {}, 0},
      {"past 1792 bytes", 1796, false, {}, 0},
      {"interface disabled", 8, true, {}, 0},
      {"no valid status", 8, false, {false}, 0},
      {"the answer comes too late", 8, false, {true, 600 * sim::kMillisecond}, 499},
      {"the firmware never answers", 8, false, {true, 0, true}, 499},  // last: it stays in flight
  };
  Adapter a = openOne();
  // Filled with 0x7E so that the command byte matches the handler below, and sized to cover the
  // longest length tried, 1796 bytes.
  static std::vector<UINT32> buffer(1800 / 4, 0x7E7E7E7E);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    a.ram().handle(0x7E, [&c](std::span<uint8_t>) { return c.answer; });
    // Written for each row, since the disabled row would otherwise leave the interface off for
    // those after it.
    a.regs().set(GXN_HICR, c.disabled ? 0 : GXN_HOST_EN);
    const size_t sent = a.ram().commands.size();
    const uint64_t before = machine.clock().now();
    EXPECT_EQ(gxn_host_interface_command(a.hw, buffer.data(), c.length), GXN_ERR_HOST_INTERFACE_COMMAND);
    // Just the enabled rows with 8 bytes reach the firmware. They count as sent although the call
    // fails, so an error does not mean that the firmware saw nothing.
    EXPECT_EQ(a.ram().commands.size(), sent + (c.length == 8 && !c.disabled ? 1 : 0));
    EXPECT_EQ((machine.clock().now() - before) / sim::kMillisecond, c.waitedMs);
    machine.clock().advanceBy(sim::kSecond);  // a late answer lands before the next case
  }
}

TEST_F(HostInterface, WithoutManageabilityTheCommandFailsAndTouchesNothing) {
  struct Case {
    const char* what;
    bool arcValid;
    bool firmwarePresent;
  };
  // Each row clears one flag and leaves the other set, which shows that both are required.
  const Case cases[] = {{"no manageability subsystem", false, true}, {"no firmware", true, false}};
  Adapter a = openOne();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    a.hw->mac.arc_subsystem_valid = c.arcValid;
    a.hw->mac.asf_firmware_present = c.firmwarePresent;
    // Unchanged counts show that the flags are tested before the enable register is read and
    // before the RAM is written.
    const uint64_t reads = a.regs().reads(GXN_HICR), writes = a.regs().writes(GXN_HOST_IF);
    UINT32 buffer[2] = {0x11, 0x22};
    EXPECT_EQ(gxn_host_interface_command(a.hw, buffer, sizeof buffer), GXN_ERR_HOST_INTERFACE_COMMAND);
    EXPECT_EQ(a.regs().reads(GXN_HICR), reads);
    EXPECT_EQ(a.regs().writes(GXN_HOST_IF), writes);
    EXPECT_TRUE(a.ram().commands.empty());
  }
}

TEST_F(HostInterface, TheDhcpInformationIsHeaderAndFiveBytesWithTheirChecksum) {
  Adapter a = openOne();
  UINT8 payload[5] = {0xC0, 0xA8, 0x01, 0x2A, 0x11};
  ASSERT_EQ(gxn_mng_write_dhcp_info(a.hw, payload, sizeof payload), GXN_SUCCESS);
  ASSERT_EQ(a.ram().commands.size(), 1u);
  const std::vector<uint8_t>& ram = a.ram().commands[0];
  // Byte 0 is the command, byte 6 the payload length. Byte 1 is where the checksum goes and counts
  // as zero while the sum is taken.
  const uint8_t header[8] = {0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00};
  // The header adds up to 69 and the payload to 420, together 489. Modulo 256 that is 233, so the
  // checksum is 23, or 0x17, which brings the 13 bytes to 512 and their low byte to zero.
  const uint8_t checksum =
      static_cast<uint8_t>(0 - std::accumulate(header, header + 8, 0) - std::accumulate(payload, payload + 5, 0));
  // Five payload bytes fill one dword and a quarter of the next; the last three bytes are written
  // as zero.
  const std::vector<uint8_t> expected = {0x40, checksum, 0, 0, 0, 0, 0x05, 0, 0xC0, 0xA8, 0x01, 0x2A, 0x11, 0, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(ram.begin(), ram.begin() + 16), expected);
  EXPECT_EQ(static_cast<uint8_t>(std::accumulate(ram.begin(), ram.begin() + 13, 0)), 0);
  EXPECT_EQ(a.regs().writes(GXN_HOST_IF + 16),
            0u);  // two payload dwords, no more
}

TEST_F(HostInterface, PayloadWritesKeepToTheirBytesAndBounds) {
  struct Case {
    const char* what;
    UINT16 offset;
    std::vector<UINT8> data;
    int32_t result;
    std::vector<uint8_t> ram;  // bytes 8-15 afterwards
  };
  const std::vector<uint8_t> untouched = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  // 1780 + 5 is 1785, one past the limit. A write from offset 9 keeps byte 8 by merging into the
  // dword already there. If it runs on into a second dword, the unused tail there becomes zero; if
  // it ends within the first, byte 11 and the second dword keep their contents.
  const Case cases[] = {
      {"no length", 8, {}, GXN_ERR_PARAM, untouched},
      {"past 1784 bytes", 1780, {1, 2, 3, 4, 5}, GXN_ERR_PARAM, untouched},
      {"unaligned start", 9, {1, 2, 3, 4}, GXN_SUCCESS, {0xEE, 1, 2, 3, 4, 0, 0, 0}},
      {"ending in the first dword", 9, {1, 2}, GXN_SUCCESS, {0xEE, 1, 2, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
  };
  Adapter a = openOne();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> fill(8, 0xEE);
    // The fill pattern is restored for each row, so bytes that are kept can be told from bytes
    // written as zero.
    a.ram().put(8, fill);
    // The sum starts above zero because the routine adds to the caller's value, which lets header
    // and payload share one checksum: 0x10 plus 1 + 2 + 3 + 4 gives 0x1A.
    UINT8 sum = 0x10;
    std::vector<UINT8> data = c.data;
    EXPECT_EQ(gxn_mng_host_if_write(a.hw, data.data(), static_cast<UINT16>(data.size()), c.offset, &sum), c.result);
    EXPECT_EQ(a.ram().bytes(8, 8), c.ram);
    if (c.result == GXN_SUCCESS) {
      EXPECT_EQ(sum, static_cast<UINT8>(0x10 + std::accumulate(data.begin(), data.end(), 0)));
    }
  }
}

TEST_F(HostInterface, TheCookieDecidesTransmitFiltering) {
  struct Case {
    const char* what;
    UINT32 fwsm;
    bool hostEnabled;
    UINT32 signature;
    UINT8 status;
    bool validChecksum;
    bool filtering;
  };
  // Without a usable cookie, filtering is switched on; the two rows for that carry status 0, so
  // true can come only from this fallback. The last two rows hold a valid cookie that asks for
  // filtering, so false there comes from the mode or the disabled interface. The mode sits above
  // bit 0 of the register: 3 is accepted, 2 is not.
  const Case cases[] = {
      {"valid, filtering wanted", kFwsmManageability, true, GXN_MNG_DHCP_COOKIE_SIGNATURE, 1, true, true},
      {"valid, filtering not wanted", kFwsmManageability, true, GXN_MNG_DHCP_COOKIE_SIGNATURE, 0, true, false},
      {"another signature counts as absent", kFwsmManageability, true, 0x4F56494F, 0, true, true},
      {"a bad checksum counts as absent", kFwsmManageability, true, GXN_MNG_DHCP_COOKIE_SIGNATURE, 0, false, true},
      {"not in manageability mode", 0x2u << 1, true, GXN_MNG_DHCP_COOKIE_SIGNATURE, 1, true, false},
      {"host interface disabled", kFwsmManageability, false, GXN_MNG_DHCP_COOKIE_SIGNATURE, 1, true, false},
  };
  Adapter a = openOne();
  a.hw->mac.ops.check_mng_mode = gxn_check_mng_mode_generic;  // what the families with manageability
                                                              // install
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    a.regs().set(GXN_FWSM, c.fwsm);
    a.regs().set(GXN_HICR, c.hostEnabled ? GXN_HOST_EN : 0);
    a.ram().putCookie(c.signature, c.status, c.validChecksum);
    EXPECT_EQ(gxn_enable_tx_pkt_filtering(a.hw), c.filtering);
    // The answer is also cached in the hardware state, and both have to agree whichever path was
    // taken.
    EXPECT_EQ(a.hw->mac.tx_pkt_filtering, c.filtering);
  }
}

TEST_F(HostInterface, AFirmwareImageLoadsPageByPageAndStarts) {
  sim::HostCommandRamOptions f;
  // Loading needs both bits; the next test shows it refused when either is missing.
  f.control = GXN_HOST_EN | GXN_HICR_MEMORY_BASE_EN;
  f.firmwareResetNs = 700 * sim::kMillisecond;  // late, but within the 1000 polls
  f.firmwareStartNs = 30 * sim::kMillisecond;
  Adapter a = openOne(f);
  // One dword more than four pages: a page holds 0x400 bytes or 256 dwords, so 1025 dwords need a
  // fifth page select, at 0x11000, for the last one.
  std::vector<UINT32> image(1025);
  // Each dword carries its own index, so one that is lost, repeated or put on the wrong page shows
  // up at its position.
  for (UINT32 j = 0; j < image.size(); ++j) image[j] = 0xF0000000u | j;
  ASSERT_EQ(gxn_load_firmware(a.hw, image.data(), static_cast<UINT32>(4 * image.size())), GXN_SUCCESS);
  EXPECT_EQ(a.ram().pageSelects, (std::vector<uint32_t>{0x10000, 0x10400, 0x10800, 0x10C00, 0x11000}));
  ASSERT_EQ(a.ram().image.size(), image.size());
  for (UINT32 j = 0; j < image.size(); ++j) EXPECT_EQ(a.ram().image.at(j), image[j]) << j;
  EXPECT_TRUE(a.ram().firmwareStarted());
  // The image goes through the RAM window and control bits, without being sent as a host command.
  EXPECT_TRUE(a.ram().commands.empty());
}

TEST_F(HostInterface, AFirmwareLoadStopsOnItsPreconditionsAndTimeOuts) {
  struct Case {
    const char* what;
    sim::HostCommandRamOptions firmware;
    UINT32 bytes;
    int32_t result;
    bool handshake;  // the load got as far as the reset handshake
  };
  // Both enable bits, so that rows starting from this value fail for the reason they name and not
  // on the control register.
  constexpr UINT32 kReady = GXN_HOST_EN | GXN_HICR_MEMORY_BASE_EN;
  sim::HostCommandRamOptions resetNever{kReady}, notReady{kReady}, startNever{kReady};
  resetNever.firmwareResetNever = true;
  notReady.firmwareNeverReady = true;
  startNever.firmwareStartNever = true;
  // 0x10004 is 64 KiB plus one dword, the smallest whole-dword length past the limit. The first
  // five rows are refused before the firmware is touched; the other three fail while waiting for
  // it.
  const Case cases[] = {
      {"host interface disabled", {GXN_HICR_MEMORY_BASE_EN}, 8, GXN_ERR_CONFIG, false},
      {"memory base disabled", {GXN_HOST_EN}, 8, GXN_ERR_CONFIG, false},
      {"no length", {kReady}, 0, GXN_ERR_INVALID_ARGUMENT, false},
      {"not whole dwords", {kReady}, 6, GXN_ERR_INVALID_ARGUMENT, false},
      {"past 64 KiB", {kReady}, 0x10004, GXN_ERR_INVALID_ARGUMENT, false},
      {"the firmware never resets", resetNever, 8, GXN_ERR_HOST_INTERFACE_COMMAND, true},
      {"the firmware never gets ready", notReady, 8, GXN_ERR_HOST_INTERFACE_COMMAND, true},
      {"the new firmware never starts", startNever, 8, GXN_ERR_HOST_INTERFACE_COMMAND, true},
  };
  std::vector<sim::HostCommandRamOptions> firmware;
  for (const Case& c : cases) firmware.push_back(c.firmware);
  // Each row gets an adapter of its own, because the firmware's behaviour is fixed by its options
  // and a broken-off load leaves its control register changed.
  std::vector<Adapter> adapters = openEach(firmware);
  // As large as the longest length in the table, although that row is refused.
  static std::vector<UINT32> image(0x10004 / 4, 0x12345678);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    const Adapter& a = adapters[i];
    EXPECT_EQ(gxn_load_firmware(a.hw, image.data(), cases[i].bytes), cases[i].result);
    // The reset bit stays set after a load that fails in the handshake, so it tells those rows
    // from the ones stopped by a precondition.
    EXPECT_EQ((a.regs().value(GXN_HICR) & GXN_HICR_FW_RESET) != 0, cases[i].handshake);
    EXPECT_FALSE(a.ram().firmwareStarted());
  }
}

TEST_F(HostInterface, OnlyTheFlashLessPartsLoadFirmware) {
  // Control bits and length are ones that a gxn_qebf adapter accepts, which leaves the adapter
  // type as the reason for the refusal.
  Adapter a = openEach({{GXN_HOST_EN | GXN_HICR_MEMORY_BASE_EN}}, gxn_qebe)[0];
  UINT32 image[2] = {};
  EXPECT_EQ(gxn_load_firmware(a.hw, image, sizeof image), GXN_ERR_CONFIG);
  // No write to the control register means that the firmware was not asked to reset.
  EXPECT_EQ(a.regs().writes(GXN_HICR), 0u);
}

TEST_F(HostInterface, FlexibleMemoryBytesWaitForTheBusyBit) {
  sim::HostCommandRamOptions busy;
  busy.flexBusyReads = 3;
  sim::HostCommandRamOptions stuck;
  stuck.flexBusyForever = true;
  std::vector<Adapter> adapters = openEach({busy, stuck});
  const Adapter& a = adapters[0];
  a.regs().set(GXN_MANC, GXN_MANC_FLEX_AVAILABLE);
  const UINT8 data[3] = {0x5A, 0xA5, 0x3C};
  // Baseline for the count below. One read checks availability and one finds the memory idle for
  // the first byte; the second and third bytes each see three busy reads and an idle one, ten
  // reads in all.
  const uint64_t polls = a.regs().reads(GXN_MANC);
  // Offset 0x7FD plus three bytes ends exactly at 2048, the last range that is accepted.
  ASSERT_EQ(gxn_flex_write(a.hw, 0x7FD, data, sizeof data), GXN_SUCCESS);
  EXPECT_EQ(a.ram().bytes(0x7FD, 3), (std::vector<uint8_t>{0x5A, 0xA5, 0x3C}));
  // The availability check, then each byte after the previous one's three busy
  // reads.
  EXPECT_EQ(a.regs().reads(GXN_MANC), polls + 1 + 1 + 2 * 4);
  UINT8 back[3] = {};
  ASSERT_EQ(gxn_flex_read(a.hw, 0x7FD, back, sizeof back), GXN_SUCCESS);
  EXPECT_EQ(std::vector<uint8_t>(back, back + 3), (std::vector<uint8_t>{0x5A, 0xA5, 0x3C}));

  struct Case {
    const char* what;
    const Adapter* adapter;
    UINT32 manc;
    bool firmware;
    bool arc;
    UINT32 offset;
    UINT32 length;
    int32_t write;
    int32_t read;
  };
  const Adapter* b = &adapters[1];
  // Reads and writes do not fail alike. Without firmware a write gives GXN_ERR_MAC_INIT but a read
  // GXN_ERR_HOST_INTERFACE_COMMAND, and without the manageability subsystem the write succeeds
  // while the read is refused. 0x7FE plus three bytes ends at 2049, one past the limit.
  const Case cases[] = {
      {"stays busy", b, GXN_MANC_FLEX_AVAILABLE, true, true, 0, 1, GXN_ERR_HOST_INTERFACE_COMMAND,
       GXN_ERR_HOST_INTERFACE_COMMAND},
      {"past 2048 bytes", &a, GXN_MANC_FLEX_AVAILABLE, true, true, 0x7FE, 3, GXN_ERR_PARAM, GXN_ERR_PARAM},
      {"no length", &a, GXN_MANC_FLEX_AVAILABLE, true, true, 0, 0, GXN_ERR_PARAM, GXN_ERR_PARAM},
      {"memory not available", &a, 0, true, true, 0, 1, GXN_ERR_HOST_INTERFACE_COMMAND, GXN_ERR_HOST_INTERFACE_COMMAND},
      {"no firmware", &a, GXN_MANC_FLEX_AVAILABLE, false, true, 0, 1, GXN_ERR_MAC_INIT, GXN_ERR_HOST_INTERFACE_COMMAND},
      {"no manageability subsystem", &a, GXN_MANC_FLEX_AVAILABLE, true, false, 0, 1, GXN_SUCCESS,
       GXN_ERR_HOST_INTERFACE_COMMAND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.adapter->regs().set(GXN_MANC, c.manc);
    c.adapter->hw->mac.asf_firmware_present = c.firmware;
    c.adapter->hw->mac.arc_subsystem_valid = c.arc;
    UINT8 bytes[4] = {1, 2, 3, 4};
    EXPECT_EQ(gxn_flex_write(c.adapter->hw, c.offset, bytes, c.length), c.write);
    EXPECT_EQ(gxn_flex_read(c.adapter->hw, c.offset, bytes, c.length), c.read);
    c.adapter->hw->mac.asf_firmware_present = true;
    c.adapter->hw->mac.arc_subsystem_valid = true;
  }
}

}  // namespace
}  // namespace oxltest
