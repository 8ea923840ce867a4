// The register path an open ends on (memory mapping, I/O window,
// configuration window), its fall-backs and refusals, and the offsets each
// path takes.
#include "oxl/adapters/module0/gxn_api.h"
#include "oxl/adapters/module0/gxn_osdep.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_generic_helpers.h"
#include "oxl/os/oxl_status.h"
#include "tests/oxl/adapters/module0/gxn_test.h"

namespace oxltest {
namespace {

using ReadSlot = OXL_STATUS (*)(OXL_ADAPTER_HANDLE, OXL_REGISTER, UINT32*);
constexpr ReadSlot kMemory = OxlGxmReadMacRegister32;
constexpr ReadSlot kPorts = OxlGxmReadMacRegisterIo32;
constexpr ReadSlot kWindow = _OxlGenericReadMacRegister32Pci;
constexpr OXL_STATUS kInitFailed = OxlCodeValue(OXL_CODE_ADAPTER_INIT_FAILED);

class RegisterPath : public GxnModeTest {};

TEST_P(RegisterPath, FlagsBarsAndFaultsChooseThePathAndRewriteTheFlags) {
  struct Case {
    const char* what;
    unsigned type;
    UINT32 flags;
    bool ioBar;
    bool window;
    bool unmappable;  // the register BAR cannot be mapped
    UINT32 status;    // the device status the window reads
    OXL_STATUS opened;
    UINT32 flagsAfter;
    ReadSlot path;
  };
  const Case cases[] = {
      {"memory", gxn_qeba, 0, false, false, false, sim::kGxnStatus, 0, 0, kMemory},
      {"I/O window", gxn_qeba, 2, true, false, false, sim::kGxnStatus, 0, 2, kPorts},
      {"window on qebc", gxn_qebc, 1, false, true, false, sim::kGxnStatus, 0, 1, kWindow},
      {"window on qoxe", gxn_qoxe, 1, false, true, false, sim::kGxnStatus, 0, 1, kWindow},
      {"window on qoxf", gxn_qoxf, 1, false, true, false, sim::kGxnStatus, 0, 1, kWindow},
      {"no I/O BAR: the window", gxn_qebc, 2, false, true, false, sim::kGxnStatus, 0, 1, kWindow},
      {"no mapping: the window", gxn_qebd, 0, false, true, true, sim::kGxnStatus, 0, 1, kWindow},
      {"qoma has no window", gxn_qoma, 1, false, true, false, sim::kGxnStatus, kInitFailed, 0, nullptr},
      {"no mapping and no window", gxn_qoma, 0, false, true, true, sim::kGxnStatus, kInitFailed, 0, nullptr},
      {"window reads 0", gxn_qebc, 1, false, true, false, 0, kInitFailed, 0, nullptr},
      {"window reads all ones", gxn_qebc, 1, false, true, false, 0xFFFFFFFF, kInitFailed, 0, nullptr},
      {"both paths asked", gxn_qeba, 3, true, true, false, sim::kGxnStatus, OXL_BAD_PARAMETER, 0, nullptr},
  };
  std::vector<sim::GxnDevice> devices;
  for (const Case& c : cases) {
    sim::GxnOptions o = gxnOf(c.type, static_cast<uint8_t>(0x10 + devices.size()));
    o.ioBar = c.ioBar;
    o.configurationWindow = c.window;
    devices.push_back(addGxn(o));
    devices.back().adapter.registers->set(0x00008, c.status);
  }
  ASSERT_EQ(startInMode(), 0u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // The windows need configuration writes and the ports the driver.
    if ((c.window || c.ioBar) && !hasDriver()) continue;
    SCOPED_TRACE(c.what);
    const sim::AdapterFunction& a = devices[i].adapter;
    driver.faults.refuseMaps = c.unmappable;
    machine.memory().refuseMap = [&](uint64_t physical, size_t) { return c.unmappable && physical == a.registerBase; };
    OXL_STATUS status = 0;
    OXL_ADAPTER_HANDLE handle = openGxn(devices[i], c.flags, &status);
    driver.faults.refuseMaps = false;
    machine.memory().refuseMap = nullptr;
    ASSERT_EQ(status, c.opened);
    if (handle == nullptr) continue;
    EXPECT_EQ(handle->InitFlags, c.flagsAfter);
    EXPECT_EQ(handle->NdiFunctions.OxlFuncReadMacRegister32, c.path);
    UINT32 value = 0;
    EXPECT_EQ(OxlReadMacRegister32(handle, 0x00008, &value), 0u);
    EXPECT_EQ(value, c.status);
    if (c.path == kWindow) {
      EXPECT_EQ(handle->PciCsrIoInfo.PciIoAddrOffset, 0x98u);
      EXPECT_EQ(handle->PciCsrIoInfo.PciIoDataOffset, 0x9Cu);
      EXPECT_EQ(handle->PciCsrIoInfo.PciIoAddrEnMask, 0x80000000u);
      // The open's test of the window and the read above, each opened and closed.
      const std::vector<std::string> expected = {"a 0x8", "r 0x8 = 0x80080783", "c",
                                                 "a 0x8", "r 0x8 = 0x80080783", "c"};
      EXPECT_EQ(a.window->log, expected);
    }
    EXPECT_EQ(release(handle), 0u);
  }
}

TEST_P(RegisterPath, WithoutTheDriverThePortsAnswerIoFailure) {
  sim::GxnOptions o = gxnOf(gxn_qeba);
  o.ioBar = true;
  const sim::GxnDevice d = addGxn(o);
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE handle = openGxn(d, 2);
  ASSERT_NE(handle, nullptr);
  UINT32 value = 0;
  EXPECT_EQ(OxlReadMacRegister32(handle, 0x00008, &value),
            hasDriver() ? 0u : OxlCodeValue(OXL_CODE_IO_FAILURE));
  EXPECT_EQ(value, hasDriver() ? sim::kGxnStatus : 0u);
}

TEST_P(RegisterPath, OffsetsOutsideAPathsReachAreRefused) {
  struct Case {
    const char* what;
    unsigned type;
    UINT32 flags;
    OXL_REGISTER offset;
    bool accepted;
  };
  const Case cases[] = {
      {"library type 3 keeps the hole", gxn_qapd, 0, 0x05800, false},
      {"up to 0xFFFF", gxn_qapd, 0, 0x0FFFC, false},
      {"and not past it", gxn_qapd, 0, 0x10000, true},
      {"library type 6 has none", gxn_qape, 0, 0x05800, true},
      {"the mapping's last dword", gxn_qeba, 0, 0x1FFFC, true},
      {"a dword past the mapping", gxn_qeba, 0, 0x1FFFD, false},
      {"past the BAR", gxn_qeba, 0, 0x20000, false},
      {"the last dword through the ports", gxn_qeba, 2, 0x1FFFC, true},
      {"a port address past it", gxn_qeba, 2, 0x20000, false},
  };
  std::vector<sim::GxnDevice> devices;
  for (const Case& c : cases) {
    sim::GxnOptions o = gxnOf(c.type, static_cast<uint8_t>(0x10 + devices.size()));
    o.ioBar = c.flags == 2;
    devices.push_back(addGxn(o));
    if (c.accepted) devices.back().adapter.registers->define(c.offset);
  }
  ASSERT_EQ(startInMode(), 0u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    if (c.flags == 2 && !hasDriver()) continue;
    SCOPED_TRACE(c.what);
    OXL_ADAPTER_HANDLE handle = openGxn(devices[i], c.flags);
    ASSERT_NE(handle, nullptr);
    const OXL_STATUS expected = c.accepted ? 0u : OxlCodeValue(OXL_CODE_INVALID_MAC_REGISTER);
    EXPECT_EQ(OxlWriteMacRegister32(handle, c.offset, 0x5A5A5A5A), expected);
    UINT32 value = 0;
    EXPECT_EQ(OxlReadMacRegister32(handle, c.offset, &value), expected);
    if (c.accepted) {
      EXPECT_EQ(value, 0x5A5A5A5Au);
    }
  }
}

TEST_P(RegisterPath, TheOldestMacsRegistersAreTranslatedOnTheMappingOnly) {
  sim::GxnOptions o = gxnOf(gxn_qapc);
  o.ioBar = true;
  const sim::GxnDevice d = addGxn(o);
  sim::NicRegisters& r = *d.adapter.registers;
  r.define(0x00040, {0x11111111});  // where the receive-address table starts on this MAC
  r.define(0x00044, {0x44444444});
  r.define(0x05400, {0x22222222});
  r.define(0x05404, {0x33333333});
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE handle = openGxn(d);
  ASSERT_NE(handle, nullptr);
  UINT32 value = 0;
  EXPECT_EQ(OxlReadMacRegister32(handle, 0x05400, &value), 0u);
  EXPECT_EQ(value, 0x11111111u);
  EXPECT_EQ(OxlReadMacRegister32(handle, 0x05404, &value), 0u);  // an entry's second word: not in the table
  EXPECT_EQ(value, 0x33333333u);
  // The layer translates too (an array's base, then the element), and the
  // one table makes the module's second pass a no-op.
  EXPECT_EQ(gxn_read_reg(hwOf(handle), 0x05400), 0x11111111u);
  EXPECT_EQ(gxn_read_reg_array(hwOf(handle), 0x05400, 1), 0x44444444u);
  EXPECT_EQ(r.reads(0x05400), 0u);
  if (!hasDriver()) return;
  ASSERT_EQ(OxlSetIoMode(handle, OXL_IO_MODE_PORT, OXL_IO_MODE_MEMORY), 0u);
  EXPECT_EQ(OxlReadMacRegister32(handle, 0x05400, &value), 0u);
  EXPECT_EQ(value, 0x22222222u);
}

INSTANTIATE_TEST_SUITE_P(Modes, RegisterPath, OXL_ALL_MODES);

}  // namespace
}  // namespace oxltest
