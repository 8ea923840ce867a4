// The PF's side of its virtual functions: enabling and disabling them
// through the SR-IOV capability (the VFs appearing on the bus and going
// again), listing them, and their counts. Configuration writes need the
// helper driver.
#include <cstring>

#include "oxl/os/oxl_ids.h"
#include "tests/oxl/adapters/module0/allocation_faults.h"
#include "tests/oxl/adapters/module0/virt_test.h"

namespace oxltest {
namespace {

constexpr UINT32 kControl = GXM_SRIOV_CONTROL;
constexpr UINT32 kNumVfs = GXM_SRIOV_NUM_VFS;
constexpr UINT32 kVfBar0 = GXM_SRIOV_VF_BAR0;
constexpr UINT32 kVfBar3 = GXM_SRIOV_VF_BAR3;
// The PF's own BAR1 in configuration space. Its address range is lent to the VFs while they are
// enabled.
constexpr UINT32 kBar1 = 0x14;

class PfVirt : public VirtTest {
 protected:
  // Counts the functions on the bus by device ID, which checks the result from the outside and not
  // through the VF list the model keeps.
  size_t vfsOnBus() {
    size_t n = 0;
    for (const auto& [address, function] : machine.pciFunctions())
      if (function->deviceId() == GXN_DEV_ID_QEBB_VF) ++n;
    return n;
  }
};

// One step of a VF count's life and the capability it leaves, dword for dword.
struct Step {
  const char* what;
  UINT32 count;
  BOOLEAN enable;
  OXL_STATUS status;
  UINT32 control, numVfs, vfBar3Vfs;  // VF BAR3 = VF BAR0 + vfBar3Vfs x span
  bool bar1Taken;
  size_t vfs;        // VFs on the bus afterwards
  // A running total over all the steps, not the changes of one step.
  size_t enableChanges;  // VF Enable changes so far
};

// The steps build on each other and must stay in this order. Going from two VFs to one counts two
// changes, because VF Enable falls and rises again around the new count, so the total goes from 1
// to 3. A repeated count, a refused count and a second disable add none.
TEST_F(PfVirt, EnablingAndDisablingRewriteTheCapabilityAndTheVfsFollow) {
  ASSERT_NE(openPf(Mode::Driver), nullptr);
  // A BAR1 of 0 would look the same taken or given back.
  ASSERT_NE(bar1, 0u);
  const Step steps[] = {
      {"two VFs", 2, TRUE, 0, 0x19, 2, 2, true, 2, 1},
      {"two again: the capability is left alone", 2, TRUE, 0, 0x19, 2, 2, true, 2, 1},
      {"one: VF Enable falls first, the count is replaced", 1, TRUE, 0, 0x19, 1, 1, true, 1, 3},
      {"three, BAR1 still the VFs'", 3, TRUE, 0, 0x19, 3, 3, true, 3, 5},
      {"more than the total", 8, TRUE, OXL_BAD_PARAMETER, 0x19, 3, 3, true, 3, 5},
      {"off: BAR1 comes back", 0, FALSE, 0, 0x18, 0, 3, false, 0, 6},
      {"off again: BAR1 stays", 0, FALSE, 0, 0x18, 0, 3, false, 0, 6},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(OxlEnableVirtualDevices(pfHandle, s.count, s.enable), s.status);
    // The SR-IOV control register is the lower half of this dword, and the upper half is status.
    // 0x19 is VF Enable, VF memory space and ARI; disabling clears only bit 0 and leaves 0x18.
    EXPECT_EQ(capability(kControl) & 0xFFFF, s.control);
    EXPECT_EQ(capability(kNumVfs) & 0xFFFF, s.numVfs);
    // The VFs' windows lie where BAR1 pointed, and this register keeps the address even after the
    // VFs are off.
    EXPECT_EQ(capability(kVfBar0), bar1);
    EXPECT_EQ(capability(kVfBar3), bar1 + s.vfBar3Vfs * kVfSpan);
    EXPECT_EQ(capability(kBar1), s.bar1Taken ? 0u : bar1);
    EXPECT_EQ(vfsOnBus(), s.vfs);
    EXPECT_EQ(pf.adapter.sriov->enableChanges.size(), s.enableChanges);
  }
  EXPECT_TRUE(machine.violations().empty());
}

TEST_F(PfVirt, EnablingProgramsThePoolsAndTheVfAddresses) {
  ASSERT_NE(openPf(Mode::Driver), nullptr);
  // Starts with bits on both inside and above the part that is kept: 0xFC keeps 4 from its low
  // three bits, and 4 | 3 is 7.
  pfRegs().set(0x05818, 0xFC);
  ASSERT_EQ(OxlEnableVirtualDevices(pfHandle, 2, TRUE), 0u);
  EXPECT_EQ(pfRegs().value(0x05818), 0x07u);  // bits 0-2 kept, 3 ORed in
  EXPECT_EQ(pfRegs().value(0x05B00) & 1, 1u);
  EXPECT_NE(pfRegs().value(0x00018) & (1u << 14), 0u);
  UINT8 pfAddress[6] = {};
  ASSERT_EQ(OxlReadAdapterMacAddress(pfHandle, pfAddress), 0u);
  // All 16 entries are programmed although two VFs are enabled. They go round eight pools, so
  // entry 9 belongs to VF 1. Its high register has pool bit 19 set, and byte 2 of its address is
  // the PF's plus 1, wrapping within the byte.
  for (UINT32 entry = 0; entry < 16; ++entry) {
    SCOPED_TRACE(entry);
    const UINT32 vf = entry % 8;
    const UINT32 high = pfRegs().value(0x05404 + 8 * entry);
    EXPECT_NE(high & (1u << (18 + vf)), 0u);
    EXPECT_EQ(high & 0xFFFF, static_cast<UINT32>(pfAddress[5] << 8 | pfAddress[4]));
    EXPECT_EQ(pfRegs().value(0x05400 + 8 * entry) >> 16 & 0xFF, static_cast<UINT32>((pfAddress[2] + vf) & 0xFF));
  }
}

TEST_F(PfVirt, AddedVfsAreFunctionsWithTheirWindowsAndAGoneVfsWindowIsAViolation) {
  ASSERT_NE(openPf(Mode::Driver), nullptr);
  ASSERT_EQ(OxlEnableVirtualDevices(pfHandle, 3, TRUE), 0u);
  for (unsigned i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const sim::GxnSriov::Vf& vf = *pf.vfs->vf(i);
    // Routing id 10:00.0 + 0x80 + 2i.
    EXPECT_EQ(vf.address.bus, 0x10);
    EXPECT_EQ(vf.address.device, 0x10u + (2 * i) / 8);
    EXPECT_EQ(vf.address.function, (2 * i) % 8);
    // The low four bits of a BAR are flags and not part of the address.
    EXPECT_EQ(vf.registerBase, (bar1 & ~0xFu) + i * kVfSpan);
    // The MSI-X windows start after the register windows of all three VFs and are two spans apart.
    // VF 2's is at 3 + 4 = 7 spans.
    EXPECT_EQ(vf.msixBase, (bar1 & ~0xFu) + 3 * kVfSpan + 2 * i * kVfSpan);
    const sim::PciFunction* f = machine.pci(vf.address);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->deviceId(), GXN_DEV_ID_QEBB_VF);
    EXPECT_EQ(f->get32(0x10), vf.registerBase);
    EXPECT_EQ(f->get32(0x1C), vf.msixBase);
  }
  // Saved now, because the VF's record is gone once VF Enable falls.
  const uint64_t gone = pf.vfs->vf(2)->registerBase;
  ASSERT_EQ(OxlEnableVirtualDevices(pfHandle, 0, FALSE), 0u);
  EXPECT_EQ(pf.vfs->vfs().size(), 0u);
  machine.memory().read(gone + 8, 4);
  ASSERT_EQ(machine.violations().size(), 1u);
  EXPECT_NE(machine.violations()[0].find("VF 2 registers: read at 0x8 after VF Enable fell"), std::string::npos)
      << machine.violations()[0];
  // The violation was provoked on purpose, so it is dropped from the machine's records.
  machine.forgetRecords();
}

TEST_F(PfVirt, WithoutTheCapabilityOrABufferNothingIsWritten) {
  sim::GxnOptions plain = gxnOf(gxn_qebb);
  const sim::GxnDevice d = addGxn(plain);
  ASSERT_EQ(startIn(Mode::Driver), 0u);
  OXL_ADAPTER_HANDLE h = openGxn(d);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(OxlEnableVirtualDevices(h, 1, TRUE), OxlCodeValue(OXL_CODE_PCI_CAPABILITY_NOT_FOUND));
  EXPECT_EQ(d.adapter.function->get32(0x170), 0u);
  // The same call now fails with no-memory and not with capability-not-found, so the buffer is
  // allocated before the capability is looked for.
  FailingAllocations noBuffer(4096);
  EXPECT_EQ(OxlEnableVirtualDevices(h, 1, TRUE), OxlCodeValue(OXL_CODE_NO_MEMORY));
}

// The count goes in as the array's capacity and comes back as the number of VFs, three in each
// case, so a caller can learn the size it needs from a refused call.
TEST_F(PfVirt, TheScanTakesTheCountAsTheArraysCapacity) {
  ASSERT_NE(openPf(Mode::Driver), nullptr);
  ASSERT_EQ(OxlEnableVirtualDevices(pfHandle, 3, TRUE), 0u);
  const OXL_STATUS noSpace = OxlCodeValue(OXL_CODE_NOT_ENOUGH_SPACE);
  struct Case {
    const char* what;
    bool array;
    UINT32 capacity;
    OXL_STATUS status;
  };
  const Case cases[] = {
      {"no array", false, 16, noSpace},
      {"room for two", true, 2, noSpace},
      {"room for three", true, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OXL_DEVICE_LOCATION found[3];
    // The fill pattern shows what was written. When the array is too small, even the entries that
    // would fit stay untouched.
    std::memset(found, 0x5A, sizeof found);
    UINT32 count = c.capacity;
    EXPECT_EQ(OxlScanForEnabledVirtualDevices(pfHandle, c.array ? found : nullptr, &count), c.status);
    EXPECT_EQ(count, 3u);
    for (UINT32 i = 0; i < 3; ++i) {
      OXL_DEVICE_LOCATION expected = vfLocationOf(locationOf(pf), i);
      expected.Vf.Pad = 0x5A;  // not written
      if (c.status == 0)
        EXPECT_EQ(std::memcmp(&found[i], &expected, sizeof expected), 0) << i;
      else
        EXPECT_EQ(found[i].Bytes[0], 0x5A) << i;
    }
  }
  EXPECT_EQ(OxlScanForEnabledVirtualDevices(pfHandle, nullptr, nullptr), OXL_BAD_PARAMETER);
}

TEST_F(PfVirt, AScannedVfIsDescribedWithTheWindowsTheModelMapped) {
  ASSERT_NE(openPf(Mode::Driver), nullptr);
  ASSERT_EQ(OxlEnableVirtualDevices(pfHandle, 3, TRUE), 0u);
  const std::vector<OXL_DEVICE_LOCATION> found = scan();
  ASSERT_EQ(found.size(), 3u);
  for (UINT32 i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    OXL_DEVICE device{};
    ASSERT_EQ(OxlGetDeviceInformation(found[i], &device), 0u);
    // The record is packed: its fields are copied out before they are compared.
    const UINT16 id = device.DeviceId;
    const UINT32 resources = device.ResourceCount;
    const UINT64 registers = device.IoResource[0].MemoryAddress;
    // Resources are stored by BAR number and not packed together, so the second of the two is at
    // index 3, matching BAR3 at 0x1C.
    const UINT64 msix = device.IoResource[3].MemoryAddress;
    EXPECT_EQ(id, GXN_DEV_ID_QEBB_VF);
    EXPECT_EQ(resources, 2u);
    EXPECT_EQ(registers, pf.vfs->vf(i)->registerBase);
    EXPECT_EQ(msix, pf.vfs->vf(i)->msixBase);
  }
}

TEST_F(PfVirt, CountsComeFromTheCapabilityAndTheNvmSizeWord) {
  ASSERT_NE(openPf(Mode::Driver), nullptr);
  ASSERT_EQ(OxlEnableVirtualDevices(pfHandle, 3, TRUE), 0u);
  UINT32 count = 0;
  EXPECT_EQ(OxlGetVfDeviceCount(pfHandle, &count), 0u);
  EXPECT_EQ(count, capability(kNumVfs));  // the whole dword
  EXPECT_EQ(OxlGetVfDeviceCount(pfHandle, nullptr), OXL_BAD_PARAMETER);
  // Seven VFs in total, room for four in the NVM's flash size.
  EXPECT_EQ(pfHandle->NdiFunctions.OxlFuncGetNumOfSupportedVfs(pfHandle), 4u);
}

}  // namespace
}  // namespace oxltest
