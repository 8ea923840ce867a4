// Module 0's host-interface commands and firmware load on a flash-less
// function: a command refused without a valid firmware subsystem, its
// record byte for byte as the firmware found it, the clock-off pair (0x2F
// with checksum 0xD1), and the load's results through the public call.
#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include "oxl/adapters/module0/gxm_hostif.h"
#include "oxl/adapters/module0/gxn/gxn_manage.h"
#include "oxl/device/oxl_generic_otp.h"
#include "oxl/os/oxl_status.h"
#include "tests/oxl/adapters/module0/gxn_test.h"

namespace oxltest {
namespace {

const OXL_STATUS kHostInterfaceFailure = OxlCodeValue(OXL_CODE_HOST_INTERFACE_FAILURE);
const OXL_STATUS kNotEnabled = OxlCodeValue(OXL_CODE_FEATURE_NOT_ENABLED);
constexpr UINT32 kReady = GXN_HOST_EN | GXN_HICR_MEMORY_BASE_EN;

class HostCommands : public GxnTest {
 protected:
  std::vector<OXL_ADAPTER_HANDLE> openEach(const std::vector<sim::HostCommandRamOptions>& firmware,
                                           bool subsystemValid = true) {
    for (const sim::HostCommandRamOptions& f : firmware) {
      sim::GxnOptions o = gxnAt(devices.size(), gxn_qebf);
      o.hostInterface = f;
      devices.push_back(addGxn(o));
    }
    EXPECT_EQ(startIn(Mode::Driverless), 0u);
    std::vector<OXL_ADAPTER_HANDLE> handles;
    for (const sim::GxnDevice& d : devices) {
      handles.push_back(openGxn(d));
      EXPECT_NE(handles.back(), nullptr);
      hwOf(handles.back())->mac.arc_subsystem_valid = subsystemValid;
      hwOf(handles.back())->mac.asf_firmware_present = true;
    }
    return handles;
  }
  sim::HostCommandRam& ram(size_t i = 0) { return *devices[i].hostInterface; }
  std::vector<sim::GxnDevice> devices;
};

// The 256 bytes of a header-only command.
std::vector<uint8_t> commandBytes(uint8_t id, uint8_t checksum) {
  std::vector<uint8_t> bytes(256, 0);
  bytes[0] = id;
  bytes[3] = checksum;
  return bytes;
}
// The record the firmware found at the front of its RAM.
std::vector<uint8_t> sent(const std::vector<uint8_t>& ram) {
  return std::vector<uint8_t>(ram.begin(), ram.begin() + std::min<size_t>(256, ram.size()));
}

TEST_F(HostCommands, ACommandNeedsAValidFirmwareSubsystem) {
  OXL_ADAPTER_HANDLE h = openEach({{}}, false)[0];
  EXPECT_EQ(_OxlGxmHostInterfaceCommand(h, 0x2F), kHostInterfaceFailure);
  _OxlGxmHostInterfaceClockOff(h);
  EXPECT_TRUE(ram().commands.empty());
  EXPECT_EQ(devices[0].adapter.registers->writes(GXN_HICR), 0u);
}

TEST_F(HostCommands, CommandsAndTheClockOffPairReachTheFirmwareWithTheirChecksums) {
  const std::vector<OXL_ADAPTER_HANDLE> h = openEach({{}, {}, {}});
  ASSERT_EQ(_OxlGxmHostInterfaceCommand(h[0], 0x1234), 0u);  // the low byte is the command
  ASSERT_EQ(ram(0).commands.size(), 1u);
  EXPECT_EQ(sent(ram(0).commands[0]), commandBytes(0x34, 0xCC));

  _OxlGxmHostInterfaceClockOff(h[1]);
  ASSERT_EQ(ram(1).commands.size(), 2u);
  EXPECT_EQ(sent(ram(1).commands[0]), commandBytes(0x00, 0x00));
  EXPECT_EQ(sent(ram(1).commands[1]), commandBytes(0x2F, 0xD1));

  // Command 0 not answered with a valid status: no second command, and the
  // failure is the command's.
  ram(2).handle(0x00, [](std::span<uint8_t>) { return sim::HostCommandAnswer{false}; });
  EXPECT_EQ(_OxlGxmHostInterfaceCommand(h[2], 0), kHostInterfaceFailure);
  _OxlGxmHostInterfaceClockOff(h[2]);
  EXPECT_EQ(ram(2).commands.size(), 2u);
  for (const std::vector<uint8_t>& command : ram(2).commands) EXPECT_EQ(command[0], 0x00);
}

TEST_F(HostCommands, TheFirmwareLoadTranslatesTheLayersResults) {
  struct Case {
    const char* what;
    sim::HostCommandRamOptions firmware;
    UINT32 bytes;
    OXL_STATUS status;
  };
  sim::HostCommandRamOptions neverResets{kReady};
  neverResets.firmwareResetNever = true;
  const Case cases[] = {
      {"loaded and started", {kReady}, 1028, 0},
      {"not whole dwords", {kReady}, 6, OXL_BAD_PARAMETER},
      {"past 64 KiB", {kReady}, 0x10004, OXL_BAD_PARAMETER},
      {"host interface off", {GXN_HICR_MEMORY_BASE_EN}, 8, kNotEnabled},
      {"the firmware never resets", neverResets, 8, kHostInterfaceFailure},
  };
  std::vector<sim::HostCommandRamOptions> firmware;
  for (const Case& c : cases) firmware.push_back(c.firmware);
  const std::vector<OXL_ADAPTER_HANDLE> h = openEach(firmware);
  // An image at an odd address: the module hands the layer whole dwords.
  std::vector<UINT8> storage(0x10004 + 1);
  std::iota(storage.begin(), storage.end(), UINT8{0});
  UINT8* image = storage.data() + 1;
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(_OxlLoadFirmware(h[i], image, cases[i].bytes), cases[i].status);
    EXPECT_EQ(ram(i).firmwareStarted(), cases[i].status == 0);
  }
  ASSERT_EQ(ram(0).image.size(), 1028u / 4);
  for (UINT32 j = 0; j < 1028 / 4; ++j) {
    UINT32 word = 0;
    std::memcpy(&word, image + 4 * j, 4);
    EXPECT_EQ(ram(0).image.at(j), word) << j;
  }
}

}  // namespace
}  // namespace oxltest
