// Opening and releasing module 3's adapters in each library mode: the
// generations, the register paths, the init flags, the write probe and what
// a failed open leaves behind.
#include <map>
#include <utility>

#include "oxl/adapters/module3/oxl_module3.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/os/oxl_location.h"
#include "tests/oxl/adapters/module3/zorbe_test.h"

namespace oxltest {
namespace {

constexpr OXL_STATUS kIoFailure = OxlCodeValue(OXL_CODE_IO_FAILURE);
constexpr OXL_STATUS kDriverFailed = OxlCodeValue(OXL_CODE_DRIVER_CONNECTION_FAILED);
constexpr UINT32 kProbe = 0x5010;

class ZorbeOpens : public ZorbeModeTest {};

TEST_P(ZorbeOpens, EachGenerationOpensReachesItsRegistersAndReleases) {
  struct Case {
    UINT16 id;
    OXL_MAC_TYPE type;
  };
  const Case cases[] = {{kQxa, OXL_MAC_TYPE_ZORBE_QXA},
                        {kQxb, OXL_MAC_TYPE_ZORBE_QXB},
                        {kQxc, OXL_MAC_TYPE_ZORBE_QXC},
                        {kQxd, OXL_MAC_TYPE_ZORBE_QXD}};
  std::vector<sim::ZorbeAdapter> adapters;
  for (const Case& c : cases) adapters.push_back(addZorbe(c.id));
  ASSERT_EQ(startInMode(), 0u);
  for (size_t i = 0; i < adapters.size(); ++i) {
    for (UINT32 flags : {0u, ZORBE_INIT_FULL}) {
      adapters[i].model->registers.set(0x18, 0x1234);
      OXL_STATUS status = 1;
      OXL_ADAPTER_HANDLE handle = open(adapters[i], flags, &status);
      ASSERT_EQ(status, 0u) << cases[i].id;
      EXPECT_EQ(OxlGetMacType(handle), cases[i].type);
      UINT32 value = 0;
      EXPECT_EQ(OxlReadMacRegister32(handle, 0x18, &value), 0u);
      EXPECT_EQ(value, 0x1234u);
      EXPECT_EQ(OxlGetAdapterFamily(handle), 3u);
      EXPECT_NE(hw(handle), nullptr);
      EXPECT_EQ(release(handle), 0u);
    }
  }
}

// Through the configuration window: only qxc and qxd offer it, and only
// with the helper driver, which makes configuration writes.
TEST_P(ZorbeOpens, TheConfigurationWindowOpensQxcAndQxdWithTheDriverOnly) {
  struct Case {
    UINT16 id;
    bool barAbsent;  // else the window is asked for
  };
  const Case cases[] = {{kQxa, false}, {kQxb, false}, {kQxc, false}, {kQxd, false},
                        {kQxa, true},  {kQxb, true},  {kQxc, true},  {kQxd, true}};
  std::vector<sim::ZorbeAdapter> adapters;
  for (const Case& c : cases) {
    sim::ZorbeSetup s = setup(c.id);
    s.registerBarAbsent = c.barAbsent;
    // Word 6 points at word 0x40: the second read is of word 0x42.
    s.model.nvm = std::vector<UINT16>(0x43, 0);
    s.model.nvm[6] = 0x40;
    adapters.push_back(addZorbe(s));
  }
  ASSERT_EQ(startInMode(), 0u);
  for (size_t i = 0; i < adapters.size(); ++i) {
    const Case& c = cases[i];
    const bool window = c.id == kQxc || c.id == kQxd;
    OXL_STATUS status = 1;
    OXL_ADAPTER_HANDLE handle = open(adapters[i], c.barAbsent ? 0 : ZORBE_INIT_PCI_CSR, &status);
    if (!window || !hasDriver()) {
      EXPECT_EQ(status, kInitFailed) << c.id;
      EXPECT_EQ(adapters[i].function.window->log.size(), 0u);
      continue;
    }
    ASSERT_EQ(status, 0u) << c.id;
    EXPECT_EQ(handle->RegisterSet, nullptr);
    EXPECT_EQ(handle->InitFlags & 3, ZORBE_INIT_PCI_CSR);
    const std::vector<std::string>& log = adapters[i].function.window->log;
    ASSERT_GE(log.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 6),
              (std::vector<std::string>{"a 0x10014", "w 0x10014 = 0x19", "c", "a 0x10014", "r 0x10014 = 0x40001a",
                                        "c"}));
    EXPECT_EQ(adapters[i].model->eerd->readsDone, 2u);
    EXPECT_EQ(adapters[i].model->registers.value(0x10014) >> 2 & 0x3FFF, 0x42u);
    UINT32 value = 0;
    adapters[i].model->registers.set(0x18, 0xCAFE);
    EXPECT_EQ(OxlReadMacRegister32(handle, 0x18, &value), 0u);
    EXPECT_EQ(value, 0xCAFEu);
    EXPECT_EQ(release(handle), 0u);
  }
}

// The I/O-port pair, through the driver; without it the port write fails.
TEST_P(ZorbeOpens, ThePortPairReachesTheRegistersThroughTheDriver) {
  const sim::ZorbeAdapter a = addZorbe(kQxb);
  a.model->registers.set(0x18, 0x5A5A);
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE handle = open(a, ZORBE_INIT_IO_PORTS);
  ASSERT_NE(handle, nullptr);
  EXPECT_NE(OxlGetRegisterSetIoAddress(handle), 0);
  UINT32 value = 0;
  if (!hasDriver()) {
    EXPECT_EQ(OxlReadMacRegister32(handle, 0x18, &value), kIoFailure);
    EXPECT_EQ(OxlWriteMacRegister32(handle, 0x18, 1), kIoFailure);
    EXPECT_EQ(a.model->registers.value(0x18), 0x5A5Au);
    return;
  }
  EXPECT_EQ(OxlReadMacRegister32(handle, 0x18, &value), 0u);
  EXPECT_EQ(value, 0x5A5Au);
  EXPECT_EQ(OxlWriteMacRegister32(handle, 0x18, 0x77), 0u);
  EXPECT_EQ(a.model->registers.value(0x18), 0x77u);
  EXPECT_EQ(a.function.ports->log.back(), "w 0x18 = 0x77");
}

// A 32-bit access must lie inside the window: the last dword is the last
// one reached, and the refused ones touch nothing.
TEST_P(ZorbeOpens, RegisterOffsetsStopAtTheWindowsLastDword) {
  const sim::ZorbeAdapter qxc = addZorbe(kQxc);
  const sim::ZorbeAdapter qxd = addZorbe(kQxd);
  qxc.model->registers.define(0x1FFFC, {0x11});
  qxd.model->registers.define(0x1FFFC, {0x11});
  qxd.model->registers.define(0x20000, {0x22});
  qxd.model->registers.define(0x3FFFC, {0x33});
  ASSERT_EQ(startInMode(), 0u);
  struct Case {
    const sim::ZorbeAdapter* adapter;
    UINT32 flags;
    UINT32 reg;
    bool reached;
  };
  const Case cases[] = {
      {&qxc, 0, 0x1FFFC, true},  {&qxc, 0, 0x1FFFD, false},         {&qxc, 0, 0x1FFFF, false},
      {&qxc, 0, 0x20000, false}, {&qxd, 0, 0x20000, true},          {&qxd, 0, 0x3FFFC, true},
      {&qxd, 0, 0x3FFFE, false}, {&qxd, 0, 0x40000, false},         {&qxd, 0, 0xFFFFFFFE, false},
      {&qxc, ZORBE_INIT_IO_PORTS, 0x1FFFC, true}, {&qxc, ZORBE_INIT_IO_PORTS, 0x1FFFE, false},
  };
  // One open per adapter and path; the tear-down releases them.
  std::map<std::pair<const sim::ZorbeAdapter*, UINT32>, OXL_ADAPTER_HANDLE> opened;
  for (const Case& c : cases) {
    if (c.flags == ZORBE_INIT_IO_PORTS && !hasDriver()) continue;
    OXL_ADAPTER_HANDLE& handle = opened[{c.adapter, c.flags}];
    if (handle == nullptr) handle = open(*c.adapter, c.flags);
    ASSERT_NE(handle, nullptr);
    const UINT64 writes = c.reached ? c.adapter->model->registers.writes(c.reg) : 0;
    UINT32 value = 0;
    EXPECT_EQ(OxlReadMacRegister32(handle, c.reg, &value), c.reached ? 0u : kInvalidRegister) << std::hex << c.reg;
    EXPECT_EQ(OxlWriteMacRegister32(handle, c.reg, 0x99), c.reached ? 0u : kInvalidRegister) << std::hex << c.reg;
    if (c.reached) {
      EXPECT_EQ(c.adapter->model->registers.writes(c.reg), writes + 1);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, ZorbeOpens, OXL_ALL_MODES);

class ZorbeFlags : public ZorbeTest {};

// Bits 0 and 1 together are refused before anything is made.
TEST_F(ZorbeFlags, PortAndWindowTogetherAreRefused) {
  const sim::ZorbeAdapter a = addZorbe(kQxc);
  ASSERT_EQ(startIn(Mode::Driver), 0u);
  OXL_STATUS status = 0;
  EXPECT_EQ(open(a, ZORBE_INIT_PCI_CSR | ZORBE_INIT_IO_PORTS, &status), nullptr);
  EXPECT_EQ(status, 1u);
  EXPECT_EQ(a.model->registers.reads(0x10010), 0u);
}

// On qxc and qxd bit 29 brings bit 30 (and so the full bring-up) with it.
TEST_F(ZorbeFlags, NvmAccessTurnsOnTheFullBringUpOnQxcAndQxd) {
  const UINT16 ids[] = {kQxb, kQxc, kQxd};
  std::vector<sim::ZorbeAdapter> adapters;
  for (UINT16 id : ids) adapters.push_back(addZorbe(id));
  ASSERT_EQ(startIn(Mode::Driver), 0u);
  for (size_t i = 0; i < adapters.size(); ++i) {
    OXL_ADAPTER_HANDLE handle = open(adapters[i], ZORBE_INIT_NVM_ACCESS);
    ASSERT_NE(handle, nullptr);
    const bool both = ids[i] != kQxb;
    EXPECT_EQ(handle->InitFlags, both ? ZORBE_INIT_NVM_ACCESS | ZORBE_INIT_FULL : ZORBE_INIT_NVM_ACCESS);
    // The full bring-up probes register writes.
    EXPECT_EQ(adapters[i].model->registers.writes(kProbe), both ? 2u : 0u);
    release(handle);
  }
}

// Driver mode marks the driver loaded while the adapter is open; without
// the driver the device layer refuses it.
TEST_F(ZorbeFlags, DriverModeSetsTheDriverLoadedBitUntilRelease) {
  const sim::ZorbeAdapter a = addZorbe(kQxc);
  ASSERT_EQ(startIn(Mode::Driver), 0u);
  OXL_ADAPTER_HANDLE handle = open(a, ZORBE_INIT_DRIVER);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(a.model->registers.value(0x18) & sim::kZorbeDriverLoaded, sim::kZorbeDriverLoaded);
  EXPECT_EQ(release(handle), 0u);
  EXPECT_EQ(a.model->registers.value(0x18) & sim::kZorbeDriverLoaded, 0u);
}

TEST_F(ZorbeFlags, DriverModeNeedsTheDriver) {
  const sim::ZorbeAdapter a = addZorbe(kQxc);
  ASSERT_EQ(startIn(Mode::Driverless), 0u);
  OXL_STATUS status = 0;
  EXPECT_EQ(open(a, ZORBE_INIT_DRIVER, &status), nullptr);
  EXPECT_EQ(status, kDriverFailed);
}

// A virtual function at an ordinary location keeps only bits 0 to 7 of its
// id and comes up without the physical function's write probe or
// driver-loaded bit.
TEST_F(ZorbeFlags, AVirtualFunctionIdIgnoresTheHighBits) {
  const sim::ZorbeAdapter a = addZorbe(ZORBE_VF_DEVICE_IDS[2]);
  // The VF's own interrupt and queue registers its stop at release touches.
  for (const uint32_t offset : {0x100u, 0x10Cu, 0x2028u}) a.model->registers.define(offset);
  ASSERT_EQ(startIn(Mode::Driver), 0u);
  OXL_ADAPTER_HANDLE handle = open(a, ZORBE_INIT_DRIVER | ZORBE_INIT_FULL);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(OxlGetMacType(handle), OXL_MAC_TYPE_ZORBE_VF);
  EXPECT_EQ(a.model->registers.writes(kProbe), 0u);
  EXPECT_EQ(a.model->registers.value(0x18) & sim::kZorbeDriverLoaded, 0u);
}

// The write probe: a register that takes its complement gets its value
// back and the semaphores stay; one that drops writes turns them off.
TEST_F(ZorbeFlags, TheWriteProbeSkipsTheSemaphoresOnlyWhenWritesDoNotStick) {
  struct Case {
    bool sticks;
    BOOLEAN debugMode;
  };
  const Case cases[] = {{true, FALSE}, {false, TRUE}};
  std::vector<sim::ZorbeAdapter> adapters;
  for (const Case& c : cases) {
    sim::ZorbeSetup s = setup(kQxc);
    s.model.writeProbeSticks = c.sticks;
    s.model.nvm = {0x1111, 0x2222};
    adapters.push_back(addZorbe(s));
    adapters.back().model->registers.set(kProbe, 0x0F0F0F0F);
  }
  ASSERT_EQ(startIn(Mode::Driver), 0u);
  for (size_t i = 0; i < adapters.size(); ++i) {
    const sim::ZorbeModel& model = *adapters[i].model;
    OXL_ADAPTER_HANDLE handle = open(adapters[i], ZORBE_INIT_FULL);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(hw(handle)->mac.debug_mode, cases[i].debugMode);
    EXPECT_EQ(model.registers.value(kProbe), 0x0F0F0F0Fu);
    EXPECT_EQ(model.registers.writes(kProbe), cases[i].sticks ? 2u : 1u);
    UINT16 word = 0;
    EXPECT_EQ(OxlReadEeprom16(handle, 1, &word), 0u);
    EXPECT_EQ(word, 0x2222);
    EXPECT_EQ(model.swsm->smbiTakes > 0, cases[i].sticks) << i;
    release(handle);
  }
}

// A failed open gives back all it made; the tear-down finds nothing left.
TEST_F(ZorbeFlags, AFailedOpenLeavesNothingBehind) {
  sim::ZorbeSetup s = setup(kQxb);
  s.registerBarAbsent = true;
  const sim::ZorbeAdapter a = addZorbe(s);
  ASSERT_EQ(startIn(Mode::Driver), 0u);
  OXL_STATUS status = 0;
  EXPECT_EQ(open(a, ZORBE_INIT_FULL | ZORBE_INIT_DRIVER, &status), nullptr);
  EXPECT_EQ(status, kInitFailed);
  EXPECT_TRUE(leftBehind().empty());
}

}  // namespace
}  // namespace oxltest
