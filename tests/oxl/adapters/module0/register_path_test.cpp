// The register path an open ends on (memory mapping, I/O window,
// configuration window), its fall-backs and refusals, and the offsets each
// path takes.
#include "oxl/adapters/module0/gxn/gxn_api.h"
#include "oxl/adapters/module0/gxn/gxn_osdep.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_generic_helpers.h"
#include "oxl/os/oxl_status.h"
#include "sim/models/hex_text.h"
#include "tests/oxl/adapters/module0/gxn_test.h"

namespace oxltest {
namespace {

using ReadSlot = OXL_STATUS (*)(OXL_ADAPTER_HANDLE, OXL_REGISTER, UINT32*);
constexpr ReadSlot kMemory = OxlGxmReadMacRegister32;
constexpr ReadSlot kPorts = OxlGxmReadMacRegisterIo32;
constexpr ReadSlot kWindow = _OxlGenericReadMacRegister32Pci;
constexpr OXL_STATUS kInitFailed = OxlCodeValue(OXL_CODE_ADAPTER_INIT_FAILED);

struct PathCase {
  const char* what;
  unsigned type;
  UINT32 flags;
  bool ioBar;
  bool window;
  bool unmappable;  // the register BAR cannot be mapped
  OXL_STATUS opened;
  UINT32 flagsAfter;
  ReadSlot path;
};

class RegisterPath : public GxnModeTest {
 protected:
  // Opens each case's function and checks the path it ended on; the
  // handles of the opened ones, NULL for the others.
  std::vector<OXL_ADAPTER_HANDLE> openEach(const std::vector<PathCase>& cases) {
    for (const PathCase& c : cases) {
      sim::GxnOptions o = gxnAt(devices.size(), c.type);
      o.ioBar = c.ioBar;
      o.configurationWindow = c.window;
      devices.push_back(addGxn(o));
    }
    EXPECT_EQ(startInMode(), 0u);
    std::vector<OXL_ADAPTER_HANDLE> handles;
    for (size_t i = 0; i < cases.size(); ++i) {
      const PathCase& c = cases[i];
      SCOPED_TRACE(c.what);
      const sim::AdapterFunction& a = devices[i].adapter;
      driver.faults.refuseMaps = c.unmappable;
      machine.memory().refuseMap = [&](uint64_t physical, size_t) { return c.unmappable && physical == a.registerBase; };
      OXL_STATUS status = 0;
      OXL_ADAPTER_HANDLE handle = openGxn(devices[i], c.flags, &status);
      driver.faults.refuseMaps = false;
      machine.memory().refuseMap = nullptr;
      EXPECT_EQ(status, c.opened);
      handles.push_back(handle);
      if (handle == nullptr) continue;
      EXPECT_EQ(handle->InitFlags, c.flagsAfter);
      EXPECT_EQ(handle->NdiFunctions.OxlFuncReadMacRegister32, c.path);
      // The device status, with the function as the LAN id in bits 3:2.
      const UINT32 deviceStatus = a.registers->value(0x00008);
      EXPECT_EQ(deviceStatus, sim::kGxnStatus | static_cast<UINT32>(a.function->address.function) << 2);
      UINT32 value = 0;
      EXPECT_EQ(OxlReadMacRegister32(handle, 0x00008, &value), 0u);
      EXPECT_EQ(value, deviceStatus);
      if (c.path == kWindow) {
        EXPECT_EQ(handle->PciCsrIoInfo.PciIoAddrOffset, 0x98u);
        EXPECT_EQ(handle->PciCsrIoInfo.PciIoDataOffset, 0x9Cu);
        EXPECT_EQ(handle->PciCsrIoInfo.PciIoAddrEnMask, 0x80000000u);
        // The open's test of the window and the read above, each opened and
        // closed; in between, on a server type with its registers mapped, the
        // family's MAC parameters (the link mode, FWSM, the LAN id) and the
        // bus information's LAN id.
        const std::string read = "r 0x8 = " + sim::hexText(deviceStatus);
        std::vector<std::string> expected = {"a 0x8", read, "c"};
        // The flash detection's presence bits.
        if (c.type == gxn_qebc) expected.insert(expected.end(), {"a 0x5bbc", "r 0x5bbc = 0x0", "c"});
        if (c.type == gxn_qebd || c.type == gxn_qebe)
          expected.insert(expected.end(), {"a 0x5bfc", "r 0x5bfc = 0x0", "c"});
        if (sim::gxnServerType(c.type) && handle->RegisterSet != nullptr)
          expected.insert(expected.end(), {"a 0x18", "r 0x18 = 0x0", "c", "a 0x5b54", "r 0x5b54 = 0x0", "c", "a 0x8",
                                           read, "c", "a 0x8", read, "c"});
        expected.insert(expected.end(), {"a 0x8", read, "c"});
        EXPECT_EQ(a.window->log, expected);
      }
    }
    return handles;
  }
  std::vector<sim::GxnDevice> devices;
};

TEST_P(RegisterPath, TheMappingAndThePortsAreTakenAsAsked) {
  std::vector<PathCase> cases = {
      {"memory", gxn_qeba, 0, false, false, false, 0, 0, kMemory},
      {"both paths asked", gxn_qeba, 3, true, true, false, OXL_BAD_PARAMETER, 0, nullptr},
  };
  // The ports need the driver.
  if (hasDriver()) cases.push_back({"I/O window", gxn_qeba, 2, true, false, false, 0, 2, kPorts});
  openEach(cases);
}

// The window needs configuration writes, which only the driver makes.
TEST_P(RegisterPath, TheWindowServesTheTypesThatHaveOneWhileTheStatusReads) {
  if (!hasDriver()) return;
  const std::vector<OXL_ADAPTER_HANDLE> handles = openEach({
      {"window on qebc", gxn_qebc, 1, false, true, false, 0, 1, kWindow},
      {"window on qoxf", gxn_qoxf, 1, false, true, false, 0, 1, kWindow},
      {"qoma has no window", gxn_qoma, 1, false, true, false, kInitFailed, 0, nullptr},
  });
  ASSERT_NE(handles[0], nullptr);
  // Registers that read 0 or all ones do not answer through the window.
  const UINT32 answering = devices[0].adapter.registers->value(0x00008);
  for (UINT32 status : {0u, 0xFFFFFFFFu, answering}) {
    devices[0].adapter.registers->set(0x00008, status);
    EXPECT_EQ(OxlIsPciCsrSupported(handles[0]), status == answering ? TRUE : FALSE) << status;
  }
}

TEST_P(RegisterPath, WithoutPortsOrMappingThePathFallsBackToTheWindow) {
  if (!hasDriver()) return;
  openEach({
      {"no I/O BAR", gxn_qebc, 2, false, true, false, 0, 1, kWindow},
      {"no mapping", gxn_qebd, 0, false, true, true, 0, 1, kWindow},
      {"no mapping and no window", gxn_qoma, 0, false, true, true, kInitFailed, 0, nullptr},
  });
}

// An adapter on the window has no register mapping: a refill that puts the
// memory path back reaches nothing rather than the address 0.
TEST_P(RegisterPath, AMemoryPathWithoutAMappingReachesNothing) {
  if (!hasDriver()) return;
  sim::GxnOptions o = gxnOf(gxn_qebc);
  o.configurationWindow = true;
  const sim::GxnDevice d = addGxn(o);
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE handle = openGxn(d, GXM_INIT_PCI_CSR);
  ASSERT_NE(handle, nullptr);
  ASSERT_EQ(OxlSetIoMode(handle, OXL_IO_MODE_MEMORY, OXL_IO_MODE_AUTO), 0u);
  EXPECT_EQ(handle->NdiFunctions.OxlFuncReadMacRegister32, kMemory);
  const OXL_STATUS notMapped = OxlCodeValue(OXL_CODE_ADDRESS_NOT_MAPPED);
  UINT32 value = 0x5A;
  EXPECT_EQ(OxlReadMacRegister32(handle, 0x00008, &value), notMapped);
  EXPECT_EQ(value, 0x5Au);
  EXPECT_EQ(OxlWriteMacRegister32(handle, 0x00000, 0), notMapped);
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
  struct Function {
    unsigned type;
    UINT32 flags;
    bool throughDriver;  // also opened in a mode with the driver
  };
  const Function functions[] = {
      {gxn_qapd, 0, false}, {gxn_qape, 0, false}, {gxn_qeba, 0, true}, {gxn_qeba, 2, true}};
  struct Case {
    const char* what;
    size_t function;
    OXL_REGISTER offset;
    bool accepted;
  };
  const Case cases[] = {
      {"library type 3 keeps the hole", 0, 0x05800, false},
      {"up to 0xFFFF", 0, 0x0FFFC, false},
      {"and not past it", 0, 0x10000, true},
      {"library type 6 has none", 1, 0x05800, true},
      {"the mapping's last dword", 2, 0x1FFFC, true},
      {"a dword past the mapping", 2, 0x1FFFD, false},
      {"past the BAR", 2, 0x20000, false},
      {"the last dword through the ports", 3, 0x1FFFC, true},
      {"a port address past it", 3, 0x20000, false},
  };
  std::vector<sim::GxnDevice> devices;
  for (const Function& f : functions) {
    sim::GxnOptions o = gxnAt(devices.size(), f.type);
    o.ioBar = f.flags == 2;
    devices.push_back(addGxn(o));
  }
  for (const Case& c : cases)
    if (c.accepted) devices[c.function].adapter.registers->define(c.offset);
  ASSERT_EQ(startInMode(), 0u);
  std::vector<OXL_ADAPTER_HANDLE> handles;
  for (size_t i = 0; i < std::size(functions); ++i) {
    const Function& f = functions[i];
    const bool opens = hasDriver() ? f.throughDriver : f.flags != 2;
    handles.push_back(opens ? openGxn(devices[i], f.flags) : nullptr);
    if (opens) {
      EXPECT_NE(handles.back(), nullptr);
    }
  }
  for (const Case& c : cases) {
    OXL_ADAPTER_HANDLE handle = handles[c.function];
    if (handle == nullptr) continue;
    SCOPED_TRACE(c.what);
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
