// Module 3's virtual functions: SR-IOV on and off on the PF (configuration
// writes need the helper driver), the scan's locations, the device record
// of a VF location, and a VF opened through its parent with its reduced
// table, lifecycle, traffic (DMA needs the driver), link and statistics.
#include <cstring>
#include <iterator>
#include <memory>

#include "oxl/adapters/module3/oxl_module3.h"
#include "oxl/adapters/module3/zorbe_virt.h"
#include "oxl/device/oxl_function_table.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_pci.h"
#include "oxl/os/oxl_time.h"
#include "tests/oxl/adapters/module0/allocation_faults.h"
#include "tests/oxl/adapters/module3/rings_test.h"

namespace oxltest {
namespace {

constexpr OXL_STATUS kInvalidSlot = OxlCodeValue(OXL_CODE_INVALID_PCI_SLOT);
constexpr OXL_STATUS kAllocationFailed = OxlCodeValue(OXL_CODE_NO_MEMORY);
constexpr OXL_STATUS kTimeout = OxlCodeValue(OXL_CODE_TIMEOUT_ERROR);
constexpr UINT32 kControl = ZORBE_SRIOV_CONTROL_DWORD;
constexpr UINT32 kNumVfs = ZORBE_SRIOV_NUM_VFS_DWORD;
constexpr UINT32 kMrqc = 0x05818;
constexpr UINT32 kPoolMap = 0x0A600;  // + 8 x receive address
constexpr UINT32 kLinks = 0x042A4;

UINT16 vfIdOf(UINT16 pfId) { return pfId == kQxb ? ZORBE_DEV_ID_QXB_VF : ZORBE_DEV_ID_QXC_VF; }

class ZorbeVirt : public ZorbeRingsTest {
 protected:
  struct Pf {
    sim::ZorbeSetup setup;
    sim::ZorbeAdapter adapter;
    sim::ZorbeSriov* vfs = nullptr;
    OXL_ADAPTER_HANDLE handle = nullptr;
  };
  // A PF with the family's SR-IOV capability (none for qxa and qxd).
  Pf addPf(UINT16 id = kQxb) {
    Pf pf;
    pf.setup = setup(id);
    const bool sriov = id == kQxb || id == kQxc;
    if (sriov) pf.setup.function.sriov = sim::zorbeSriovOptions(vfIdOf(id));
    pf.adapter = addZorbe(pf.setup);
    if (sriov) pf.vfs = &sim::addZorbeSriov(machine, pf.setup, pf.adapter);
    return pf;
  }
  bool openPf(Pf& pf) {
    pf.handle = open(pf.adapter);
    return pf.handle != nullptr;
  }
  UINT32 dword(const Pf& pf, UINT32 index) const { return pf.adapter.function.function->get32(4 * index); }
  static sim::NicRegisters& regs(const Pf& pf) { return *pf.adapter.function.registers; }
  size_t vfsOnBus(UINT16 vfId) {
    size_t n = 0;
    for (const auto& [address, function] : machine.pciFunctions())
      if (function->deviceId() == vfId) ++n;
    return n;
  }
  std::vector<OXL_DEVICE_LOCATION> scan(OXL_ADAPTER_HANDLE h) {
    UINT32 count = 0;
    EXPECT_EQ(OxlScanForEnabledVirtualDevices(h, nullptr, &count), kNotEnoughSpace);
    std::vector<OXL_DEVICE_LOCATION> found(count);
    EXPECT_EQ(OxlScanForEnabledVirtualDevices(h, found.data(), &count), 0u);
    EXPECT_EQ(count, found.size());
    return found;
  }
  // A library-made VF location under `pf` with the given device field.
  static OXL_DEVICE_LOCATION vfLocation(OXL_ADAPTER_HANDLE pf, UINT32 deviceField, UINT8 isVirtual = 1) {
    OXL_DEVICE_LOCATION l{};
    const UINT32 parent = OxlSlotIdOf(pf->DeviceLocation);
    const UINT32 slot = (parent & ~0xFF00u) | (deviceField & 0x7F) << 8;
    std::memcpy(&l.Vf.SlotId, &slot, sizeof slot);
    l.Vf.ReservedForSignature = OXL_DEVICE_SIGNATURE;
    std::memcpy(&l.Vf.ParentSlotId, &parent, sizeof parent);
    l.Vf.SupportedModule = 3;
    l.Vf.IsVirtualDevice = isVirtual;
    return l;
  }
  // `n` VFs turned on through the opened `pf`. Without the helper driver
  // the configuration writes do not reach the device, so there the VFs are
  // on before the library looks and the enable only sets up the pools.
  void enableVfs(Pf& pf, UINT32 n) {
    if (GetParam() == Mode::Driverless) {
      pf.adapter.function.function->write(4 * kNumVfs, 2, n);
      pf.adapter.function.function->write(4 * kControl, 2, 0x9);
    }
    EXPECT_EQ(OxlEnableVirtualDevices(pf.handle, n, TRUE), 0u);
  }
  // VF `index` of 20 enabled on `pf` (opened on the started library),
  // opened with `flags`.
  OXL_ADAPTER_HANDLE openVf(Pf& pf, UINT32 index, UINT32 flags = 0) {
    if (!openPf(pf)) return nullptr;
    enableVfs(pf, 20);
    const std::vector<OXL_DEVICE_LOCATION> found = scan(pf.handle);
    if (found.size() <= index) return nullptr;
    OXL_ADAPTER_HANDLE vf = nullptr;
    EXPECT_EQ(OxlInitializeAdapter(found[index], nullptr, &vf, flags), 0u);
    return vf;
  }
  std::vector<UINT8> rarAddress(OXL_ADAPTER_HANDLE pf, UINT32 entry) {
    std::vector<UINT8> address(6);
    UINT64 pools = 0;
    BOOLEAN valid = FALSE;
    EXPECT_EQ(OxlGetRarEntry(pf, entry, address.data(), &pools, &valid), 0u);
    return address;
  }
};

class ZorbeVirtWithDriver : public ZorbeVirt {};
class ZorbeVirtAllModes : public ZorbeVirt {};

// ---- SR-IOV on the PF

TEST_P(ZorbeVirtWithDriver, AHundredVfsAreSixtyFourWithTheirAddressesPoolsAndBusMastering) {
  Pf pf = addPf();
  ASSERT_EQ(startInMode(), 0u);
  ASSERT_TRUE(openPf(pf));
  ASSERT_EQ(OxlEnableVirtualDevices(pf.handle, 100, TRUE), 0u);
  EXPECT_EQ(dword(pf, kControl) & 0xFFFF, 0x9u);
  EXPECT_EQ(dword(pf, kNumVfs) & 0xFFFF, 64u);
  EXPECT_EQ(vfsOnBus(ZORBE_DEV_ID_QXB_VF), 64u);
  UINT8 pfAddress[6] = {};
  ASSERT_EQ(OxlReadAdapterMacAddress(pf.handle, pfAddress), 0u);
  EXPECT_EQ(regs(pf).value(kPoolMap) & 1, 1u);
  for (UINT32 i = 0; i < 64; ++i) {
    SCOPED_TRACE(i);
    std::vector<UINT8> expected(6);
    ASSERT_EQ(_OxlComputeMacAddress(pfAddress, i + 1, expected.data()), 0u);
    EXPECT_EQ(rarAddress(pf.handle, i + 1), expected);
    EXPECT_EQ(regs(pf).value(kPoolMap + 8 * (i + 1)), 1u << (i % 32));
    EXPECT_NE(pf.vfs->vf(i)->get32(0x04) & 0x4, 0u);  // bus master
  }
  EXPECT_EQ(regs(pf).value(kPoolMap + 8 * 34), 0x2u);  // VF 33
  EXPECT_EQ(regs(pf).value(kMrqc) & 0xA, 0xAu);
  EXPECT_EQ(regs(pf).value(0x051B0) & 1, 1u);
  EXPECT_EQ(regs(pf).value(0x11000) & 3, 3u);
  EXPECT_EQ(regs(pf).value(0x00898) & 0xC000, 0x8000u);
  EXPECT_EQ(regs(pf).value(0x08120) & 0xFF, 0xAu);
  UINT32 count = 0;
  EXPECT_EQ(OxlScanForEnabledVirtualDevices(pf.handle, nullptr, &count), kNotEnoughSpace);
  EXPECT_EQ(count, 64u);
  EXPECT_TRUE(machine.violations().empty());
}

// VFs already on (NumVFs bits 3:0 set): no configuration write; the pools
// are still set up unless MRQC has bits 1 and 3.
TEST_P(ZorbeVirtWithDriver, AlreadyOnWritesNoConfigurationAndPoolsFollowMrqc) {
  struct Case {
    UINT32 mrqc;
    bool programmed;
  };
  Pf pfs[] = {addPf(), addPf()};
  ASSERT_EQ(startInMode(), 0u);
  for (const Case c : {Case{0x0, true}, Case{0xA, false}}) {
    SCOPED_TRACE(c.mrqc);
    Pf& pf = pfs[c.programmed ? 0 : 1];
    ASSERT_TRUE(openPf(pf));
    // Turned on before the library looked (four VFs).
    pf.adapter.function.function->write(4 * kNumVfs, 2, 4);
    pf.adapter.function.function->write(4 * kControl, 2, 0x9);
    ASSERT_EQ(vfsOnBus(ZORBE_DEV_ID_QXB_VF), 4u * (c.programmed ? 1 : 2));
    const size_t changes = pf.adapter.function.sriov->enableChanges.size();
    regs(pf).set(kMrqc, c.mrqc);
    ASSERT_EQ(OxlEnableVirtualDevices(pf.handle, 4, TRUE), 0u);
    EXPECT_EQ(dword(pf, kNumVfs) & 0xFFFF, 4u);
    EXPECT_EQ(dword(pf, kControl) & 0xFFFF, 0x9u);
    EXPECT_EQ(pf.adapter.function.sriov->enableChanges.size(), changes);
    EXPECT_EQ(regs(pf).value(kPoolMap + 8 * 4), c.programmed ? 0x8u : 0u);
    EXPECT_EQ(regs(pf).value(kMrqc) & 0xA, 0xAu);
    UINT32 count = 0;
    EXPECT_EQ(OxlScanForEnabledVirtualDevices(pf.handle, nullptr, &count), kNotEnoughSpace);
    EXPECT_EQ(count, 4u);
    release(pf.handle);
  }
}

TEST_P(ZorbeVirtWithDriver, DisableTurnsTheVfsOffAndTheCountToZero) {
  Pf pf = addPf();
  ASSERT_EQ(startInMode(), 0u);
  ASSERT_TRUE(openPf(pf));
  ASSERT_EQ(OxlEnableVirtualDevices(pf.handle, 3, TRUE), 0u);
  ASSERT_EQ(vfsOnBus(ZORBE_DEV_ID_QXB_VF), 3u);
  regs(pf).set(0x11050, 0xFFFFFFFF);
  ASSERT_EQ(OxlEnableVirtualDevices(pf.handle, 0, FALSE), 0u);
  EXPECT_EQ(dword(pf, kControl) & 0x9, 0u);
  EXPECT_EQ(dword(pf, kNumVfs) & 0xF, 0u);
  EXPECT_EQ(vfsOnBus(ZORBE_DEV_ID_QXB_VF), 0u);
  EXPECT_EQ(regs(pf).value(0x11050), 0xFB3B4BFCu);
  EXPECT_EQ(regs(pf).value(0x00898) & 0xC000, 0u);
  EXPECT_EQ(regs(pf).value(0x051B0) & 1, 0u);
  EXPECT_EQ(regs(pf).value(0x08120) & 2, 0u);
  EXPECT_EQ(regs(pf).value(0x11000) & 3, 0u);
  UINT32 count = 7;
  OXL_DEVICE_LOCATION none{};
  EXPECT_EQ(OxlScanForEnabledVirtualDevices(pf.handle, &none, &count), 0u);
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(machine.violations().empty());
}

// The scan's two calls, an array too small (nothing written), and a second
// PF whose own count is 0.
TEST_P(ZorbeVirtWithDriver, TheScanListsThisPfsVfsIntoAnArrayOfTheCapacityGiven) {
  Pf pf = addPf();
  Pf other = addPf(kQxc);
  ASSERT_EQ(startInMode(), 0u);
  ASSERT_TRUE(openPf(pf));
  ASSERT_TRUE(openPf(other));
  ASSERT_EQ(OxlEnableVirtualDevices(pf.handle, 20, TRUE), 0u);

  std::vector<OXL_DEVICE_LOCATION> small(19);
  std::memset(small.data(), 0xEE, small.size() * sizeof small[0]);
  UINT32 count = 19;
  EXPECT_EQ(OxlScanForEnabledVirtualDevices(pf.handle, small.data(), &count), kNotEnoughSpace);
  EXPECT_EQ(count, 20u);
  for (const OXL_DEVICE_LOCATION& l : small) EXPECT_EQ(l.Bytes[0], 0xEE);

  const std::vector<OXL_DEVICE_LOCATION> found = scan(pf.handle);
  ASSERT_EQ(found.size(), 20u);
  const UINT32 parent = OxlSlotIdOf(pf.handle->DeviceLocation);
  for (UINT32 i = 0; i < found.size(); ++i) {
    SCOPED_TRACE(i);
    const OXL_DEVICE_LOCATION& l = found[i];
    EXPECT_EQ(l.Vf.SlotId.Device, (0x180 >> 3) + 2 * i);
    EXPECT_EQ(l.Vf.SlotId.Bus, parent & 0xFF);
    EXPECT_EQ(l.Vf.ReservedForSignature, OXL_DEVICE_SIGNATURE);
    UINT32 parentSlot = 0;
    std::memcpy(&parentSlot, &l.Vf.ParentSlotId, sizeof parentSlot);
    EXPECT_EQ(parentSlot, parent);
    EXPECT_EQ(l.Vf.SupportedModule, 3u);
    EXPECT_EQ(l.Vf.IsVirtualDevice, 1u);
  }
  // First VF offset 0x180, stride 2, VF 3.
  EXPECT_EQ(found[3].Vf.SlotId.Device, 54u);
  EXPECT_EQ(_OxlZorbeGetVfNumber(found[3]), 19);
  EXPECT_EQ(_OxlZorbeVfIndexOf(found[3]), 3);

  count = 0;
  EXPECT_EQ(OxlScanForEnabledVirtualDevices(other.handle, nullptr, &count), kNotEnoughSpace);
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(machine.violations().empty());
}

// ---- The device record of a VF location

TEST_P(ZorbeVirtAllModes, DeviceRecordsComeFromTheParentOrAreRefused) {
  struct Case {
    const char* what;
    UINT16 parentId;
    UINT32 deviceField;
    UINT8 isVirtual;
    OXL_STATUS status;
    UINT16 deviceId;
  };
  const Case cases[] = {
      {"qxb parent, VF 3", kQxb, 54, 1, 0, ZORBE_DEV_ID_QXB_VF},
      {"qxc parent, VF 0", kQxc, 48, 1, 0, ZORBE_DEV_ID_QXC_VF},
      {"qxc parent, VF 39", kQxc, 126, 1, 0, ZORBE_DEV_ID_QXC_VF},
      {"byte 14 is 0", kQxb, 54, 0, kInvalidSlot, 0},
      {"device field 47: VF -1", kQxb, 47, 1, kInvalidSlot, 0},
      {"device field 0 (wrapped): VF -24", kQxb, 0, 1, kInvalidSlot, 0},
      {"qxa parent", kQxa, 54, 1, kInvalidSlot, 0},
      {"qxd parent", kQxd, 54, 1, kInvalidSlot, 0},
  };
  // Packed fields are read by value.
  auto copy = [](auto value) { return value; };
  std::vector<Pf> pfs;
  for (const Case& c : cases) pfs.push_back(addPf(c.parentId));
  ASSERT_EQ(startInMode(), 0u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(openPf(pfs[i]));
    const OXL_DEVICE_LOCATION l = vfLocation(pfs[i].handle, c.deviceField, c.isVirtual);
    OXL_DEVICE device{};
    device.DeviceId = 0xFFFF;
    EXPECT_EQ(OxlModuleGetDeviceInformationModule3(l, &device), c.status);
    if (c.status != 0) {
      // Zeroed once the location is a VF's.
      EXPECT_EQ(copy(device.DeviceId), c.isVirtual != 0 ? 0u : 0xFFFFu);
      continue;
    }
    OXL_DEVICE parent{};
    ASSERT_EQ(OxlGetDeviceInformation(pfs[i].handle->DeviceLocation, &parent), 0u);
    EXPECT_EQ(copy(device.DeviceId), c.deviceId);
    EXPECT_EQ(copy(device.Signature), OXL_DEVICE_SIGNATURE);
    EXPECT_EQ(copy(device.Class), OXL_CLASS_NETWORK);
    EXPECT_EQ(copy(device.ResourceCount), 2u);
    EXPECT_EQ(copy(device.DeviceIsOsConfigured), 0u);
    EXPECT_EQ(std::memcmp(&device.DeviceLocation, &l, sizeof l), 0);
    EXPECT_EQ(std::memcmp(device.IoResource, parent.IoResource, sizeof parent.IoResource), 0);
    EXPECT_EQ(copy(device.VendorId), copy(parent.VendorId));
    EXPECT_EQ(copy(device.SubVendorId), copy(parent.SubVendorId));
    EXPECT_EQ(copy(device.SubSystemId), copy(parent.SubSystemId));
    EXPECT_EQ(copy(device.RevisionId), copy(parent.RevisionId));
    EXPECT_EQ(copy(device.SubClass), copy(parent.SubClass));
    EXPECT_EQ(copy(device.InterruptInfo.Valid), 0u);
  }
  // No parent at the location's parent slot: the lookup's own status.
  OXL_DEVICE_LOCATION orphan = vfLocation(pfs[0].handle, 54);
  const UINT32 nowhere = 0xEE;  // a bus with nothing on it
  std::memcpy(&orphan.Vf.ParentSlotId, &nowhere, sizeof nowhere);
  OXL_DEVICE device{};
  device.DeviceId = 0xFFFF;
  const OXL_STATUS status = OxlModuleGetDeviceInformationModule3(orphan, &device);
  EXPECT_NE(status, 0u);
  EXPECT_NE(status, kInvalidSlot);
  EXPECT_EQ(copy(device.DeviceId), 0u);
}

// ---- The VF adapter

TEST_P(ZorbeVirtAllModes, AVfOpensThroughItsParentWithItsReducedTable) {
  Pf pf = addPf();
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE vf = openVf(pf, 3);
  ASSERT_NE(vf, nullptr);
  EXPECT_EQ(vf->OxlMacType, OXL_MAC_TYPE_ZORBE_VF);
  EXPECT_TRUE(vf->VirtualAdapter.IsVirtualDevice);
  EXPECT_EQ(vf->VirtualAdapter.DeviceNumber, 19u);
  OXL_ADAPTER_HANDLE parent = vf->VirtualAdapter.PhysHandle;
  ASSERT_NE(parent, nullptr);
  EXPECT_NE(parent, pf.handle);
  EXPECT_EQ(vf->RegisterSet, parent->RegisterSet);

  const auto* slots = reinterpret_cast<void* const*>(&vf->NdiFunctions);
  size_t filled = 0;
  for (size_t i = 0; i < sizeof vf->NdiFunctions / sizeof(void*); ++i) filled += slots[i] != nullptr;
  EXPECT_EQ(filled, ZORBE_VIRT_TABLE_WRITTEN);
  EXPECT_EQ(OxlClearAdapterStatistics(vf), kNotImplemented);
  EXPECT_EQ(OxlGetHwStatFailures(vf), 0u);
  EXPECT_EQ(static_cast<UINT32>(OxlGetAdapterFamily(vf)), 3u);
  EXPECT_EQ(OxlInitializeOffloadCapabilities(vf), 0u);
  EXPECT_EQ(vf->OffloadInfo.SupportedOffload, 0x2055u);

  // Registers reach the parent's window through the VF map: VF 3's receive
  // tail of its queue 0 is PF queue 12's.
  ASSERT_EQ(OxlWriteMacRegister32(vf, 0x01018, 0x5), 0u);
  EXPECT_EQ(regs(pf).value(rxRing(12) + 0x18), 0x5u);
  // Its receive address is the parent's entry 4.
  std::vector<UINT8> address(6);
  ASSERT_EQ(OxlReadAdapterMacAddress(vf, address.data()), 0u);
  EXPECT_EQ(address, rarAddress(pf.handle, 4));

  ASSERT_EQ(OxlReleaseAdapter(vf), 0u);
  EXPECT_FALSE(OXL_IS_HANDLE_VALID(parent));
  EXPECT_TRUE(OXL_IS_HANDLE_VALID(pf.handle));
}

// Fresh: start does nothing. After a stop, flag bit 31 sets the queues up,
// bits 24-30 add the hardware initialisation (once) and the receive
// defaults; a reset initialises again.
TEST_P(ZorbeVirtWithDriver, StartStopAndResetFollowTheFlags) {
  struct Case {
    UINT32 flags;
    bool initialised;
  };
  Pf pfs[] = {addPf(), addPf()};
  ASSERT_EQ(startInMode(), 0u);
  for (const Case c : {Case{0x80000000, false}, Case{0xC0000000, true}}) {
    SCOPED_TRACE(c.flags);
    Pf& pf = pfs[c.initialised ? 1 : 0];
    OXL_ADAPTER_HANDLE vf = openVf(pf, 3, c.flags);
    ASSERT_NE(vf, nullptr);
    OXL_ZORBE_INTERFACE* z = _OxlZorbeInterface(vf);
    const sim::GxnMailboxResponder pfDriver;
    pf.vfs->mailbox->respond(3, pfDriver);
    EXPECT_EQ(OxlStartAdapter(vf), 0u);
    EXPECT_FALSE(vf->AdapterStopped);
    EXPECT_EQ(z->TxControl[0].TxDescVirtual, nullptr);

    EXPECT_EQ(OxlStopAdapter(vf), 0u);
    EXPECT_TRUE(vf->AdapterStopped);
    EXPECT_EQ(OxlStartAdapter(vf), 0u);
    EXPECT_FALSE(vf->AdapterStopped);
    EXPECT_NE(z->TxControl[0].TxDescVirtual, nullptr);
    EXPECT_NE(z->RxControl[0].RxDescVirtual, nullptr);
    EXPECT_EQ(z->RxControl[0].DescriptorType, OXL_DESC_ADVANCED);
    EXPECT_EQ(vf->AdapterInitialized != FALSE, c.initialised);
    EXPECT_EQ(regs(pf).value(0x0F00C) & 0x19000000, 0x19000000u);  // VMOLR of pool 3, by the ring set-up
    EXPECT_EQ(regs(pf).value(0x051E0), 0xFFFFFFFFu);
    // The hardware reset's exchange: the PF's reply gives the permanent address.
    const std::vector<UINT8> perm(z->Shared.mac.perm_addr, z->Shared.mac.perm_addr + 6);
    const std::vector<UINT8> fromPf(pfDriver.permanentAddress.begin(), pfDriver.permanentAddress.end());
    EXPECT_EQ(perm == fromPf, c.initialised);
    EXPECT_EQ(z->Shared.mbx.timeout, c.initialised ? 2000u : 0u);

    // One queue each way, both with their rings now.
    EXPECT_EQ(OxlSetCurrentRxQueue(vf, 1), kInvalidHandle);
    EXPECT_EQ(OxlSetCurrentTxQueue(vf, 0), 1u);

    EXPECT_EQ(OxlResetAdapter(vf), 0u);
    EXPECT_EQ(vf->AdapterInitialized != FALSE, c.initialised);
    EXPECT_FALSE(vf->AdapterStopped);
    ASSERT_EQ(OxlReleaseAdapter(vf), 0u);
    release(pf.handle);
  }
}

// The hardware initialisation adds the layer's trace only while the queue
// area is on, and leaves the caller's mask as it found it either way.
TEST_P(ZorbeVirtWithDriver, TheHardwareInitialisationLeavesTheCallersDebugMask) {
  Pf pfs[] = {addPf(), addPf()};
  ASSERT_EQ(startInMode(), 0u);
  ASSERT_EQ(OxlDebugPrintOpenFile("virt.txt"), 0u);
  OxlGetTimeStampsPerMillisecond();  // the log's clock calibrates once, in virtual time
  const UINT32 masks[] = {0x1, 0x800};
  for (size_t i = 0; i < std::size(masks); ++i) {
    SCOPED_TRACE(masks[i]);
    OXL_ADAPTER_HANDLE vf = openVf(pfs[i], 3, 0xC0000000);
    ASSERT_NE(vf, nullptr);
    const sim::GxnMailboxResponder pfDriver;
    pfs[i].vfs->mailbox->respond(3, pfDriver);
    OxlEnableDebugPrint(0x2);
    ASSERT_EQ(OxlDebugPrintPushMask(masks[i]), 0u);
    ASSERT_EQ(OxlStopAdapter(vf), 0u);
    ASSERT_EQ(OxlStartAdapter(vf), 0u);
    EXPECT_TRUE(vf->AdapterInitialized);
    EXPECT_EQ(OxlGetCurrentDebugPrintMask(), masks[i]);
    EXPECT_EQ(OxlDebugPrintPopMask(), masks[i]);
    EXPECT_EQ(OxlGetCurrentDebugPrintMask(), 0x2u);
    OxlEnableDebugPrint(0);
    ASSERT_EQ(OxlReleaseAdapter(vf), 0u);
    release(pfs[i].handle);
  }
  OxlDebugPrintCloseFile();
}

// A function reset that never ends: the reset check is polled 200 times
// after the first and the exchange with the PF is not started.
TEST_P(ZorbeVirtAllModes, AResetThatStaysInProgressEndsWithoutTheExchange) {
  Pf pf = addPf();
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE vf = openVf(pf, 3);
  ASSERT_NE(vf, nullptr);
  const UINT32 mailboxControl = 0x04C00 + 4 * 3;  // VF 3's 0x2FC
  regs(pf).onRead(mailboxControl, [](uint32_t stored) { return stored | 0x40; });  // reset in progress
  const uint64_t before = regs(pf).reads(mailboxControl);
  EXPECT_NE(_OxlZorbeVirtResetHardware(vf), 0u);
  EXPECT_EQ(regs(pf).reads(mailboxControl) - before, 1u + 200u);
  EXPECT_EQ(_OxlZorbeInterface(vf)->Shared.mbx.timeout, 0u);
  EXPECT_TRUE(pf.vfs->mailbox->requests(3).empty());
  ASSERT_EQ(OxlReleaseAdapter(vf), 0u);
}

TEST_P(ZorbeVirtWithDriver, FramesGoOutAndComeBackOnTheVfsPoolAndAreCounted) {
  Pf pf = addPf();
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE vf = openVf(pf, 3, ZORBE_INIT_DRIVER);
  ASSERT_NE(vf, nullptr);
  ASSERT_EQ(OxlStopAdapter(vf), 0u);
  ASSERT_EQ(OxlStartAdapter(vf), 0u);
  ASSERT_EQ(OxlSetTransmitUnit(vf, TRUE), 0u);
  ASSERT_EQ(OxlSetReceiveUnit(vf, TRUE), 0u);
  regs(pf).raise(kHlreg0, kMacLoopback);

  std::vector<UINT8> frame = testFrame(124, 7);
  const std::vector<UINT8> own = rarAddress(pf.handle, 4);
  std::copy(own.begin(), own.end(), frame.begin());
  ASSERT_EQ(OxlTransmitDataOnQueueAndConfirm(vf, 0, frame.data(), static_cast<UINT32>(frame.size()), 100, nullptr),
            0u);
  ASSERT_EQ(pf.adapter.rings->sent.size(), 1u);
  EXPECT_EQ(pf.adapter.rings->sent[0].queue, 12u);
  const Received got = receive(vf);
  ASSERT_EQ(got.status, 0u);
  EXPECT_EQ(got.bytes, frame);
  ASSERT_EQ(pf.adapter.rings->received.size(), 1u);
  EXPECT_EQ(pf.adapter.rings->received[0].queue, 12u);

  zorbe_hw_stats stats{};
  EXPECT_EQ(OxlGetAdapterStatistics(vf, &stats, sizeof stats - 1), kNotEnoughSpace);
  ASSERT_EQ(OxlGetAdapterStatistics(vf, &stats, sizeof stats), 0u);
  EXPECT_EQ(stats.tpt, 1u);
  EXPECT_EQ(stats.tpr, 1u);
  EXPECT_EQ(stats.gotc, frame.size());
  EXPECT_EQ(stats.gorc, frame.size());
  ASSERT_EQ(OxlReleaseAdapter(vf), 0u);
  EXPECT_TRUE(machine.violations().empty());
}

TEST_P(ZorbeVirtAllModes, LinkIsTheVfsStatusAndItsChangeFlagIsOncePerProcess) {
  Pf pf = addPf();
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE vf = openVf(pf, 3);
  ASSERT_NE(vf, nullptr);
  OXL_ADAPTER_HANDLE second = nullptr;
  ASSERT_EQ(OxlInitializeAdapter(scan(pf.handle)[5], nullptr, &second, 0), 0u);

  struct Case {
    UINT32 links;
    BOOLEAN up;
    OXL_SPEED_DUPLEX speed;
  };
  for (const Case c : {Case{0x60000000, TRUE, OXL_SPEED_DUPLEX_10G_FULL}, Case{0x40000000, TRUE, OXL_SPEED_DUPLEX_1000_FULL},
                       Case{0x20000000, FALSE, OXL_SPEED_DUPLEX_10G_FULL}}) {
    SCOPED_TRACE(c.links);
    regs(pf).set(kLinks, c.links);
    OXL_LINK_STATE state{};
    state.LoopbackMode = static_cast<OXL_LOOPBACK_MODE>(9);
    ASSERT_EQ(OxlGetLinkState(vf, &state), 0u);
    EXPECT_EQ(state.LinkEstablished, c.up);
    EXPECT_EQ(state.MediaPresent, c.up);
    EXPECT_EQ(state.LinkSpeedDuplex, c.speed);
    EXPECT_EQ(state.MediaType, OXL_MEDIA_TYPE_VIRTUAL);
    EXPECT_EQ(state.LoopbackMode, 9);
  }
  EXPECT_EQ(OxlGetMediaType(vf), OxlGetMediaType(pf.handle));
  EXPECT_TRUE(OxlHasLinkChanged(vf));
  EXPECT_FALSE(OxlHasLinkChanged(vf));
  EXPECT_FALSE(OxlHasLinkChanged(second));
  ASSERT_EQ(OxlReleaseAdapter(second), 0u);
  ASSERT_EQ(OxlReleaseAdapter(vf), 0u);
}

// A parent that does not open fails the VF at once; a VF whose queue array
// cannot be had gives its parent back. Nothing is left behind either way
// (the harness checks).
TEST_P(ZorbeVirtAllModes, AFailedBringUpReleasesTheParentAndFreesItsRecord) {
  Pf pf = addPf();
  // The parent's registers gone: the parent no longer opens.
  sim::ZorbeSetup broken = setup(kQxb);
  broken.registerBarAbsent = true;
  sim::ZorbeAdapter a = addZorbe(broken);
  ASSERT_EQ(startInMode(), 0u);
  ASSERT_TRUE(openPf(pf));
  enableVfs(pf, 64);
  const std::vector<OXL_DEVICE_LOCATION> found = scan(pf.handle);
  ASSERT_EQ(found.size(), 64u);
  const OXL_DEVICE_LOCATION l = found[3];
  auto openHandles = [] {
    size_t n = 0;
    for (OXL_ADAPTER_HANDLE h : Global_OxlAdapters) n += h != nullptr;
    return n;
  };
  {
    // From VF 40 on the scan's 7-bit device field wraps: no VF number.
    OXL_ADAPTER_HANDLE vf = nullptr;
    EXPECT_EQ(OxlInitializeAdapter(found[40], nullptr, &vf, 0), kInvalidSlot);
    EXPECT_EQ(vf, nullptr);
  }
  {
    FailingAllocations failing(sizeof(ZORBE_TX_CONTROL_STRUCT));
    OXL_ADAPTER_HANDLE vf = nullptr;
    EXPECT_EQ(OxlInitializeAdapter(l, nullptr, &vf, 0), kAllocationFailed);
    EXPECT_EQ(vf, nullptr);
  }
  EXPECT_EQ(openHandles(), 1u);  // the test's own PF only

  // The parent's registers gone: the parent no longer opens.
  OXL_ADAPTER_HANDLE parent = nullptr;
  ASSERT_NE(OxlInitializeAdapter(location(a.function), nullptr, &parent, 0), 0u);
  OXL_DEVICE_LOCATION orphan = l;
  const UINT32 slot = OxlSlotIdOf(location(a.function));
  std::memcpy(&orphan.Vf.ParentSlotId, &slot, sizeof slot);
  OXL_ADAPTER_HANDLE vf = nullptr;
  EXPECT_EQ(OxlInitializeAdapter(orphan, nullptr, &vf, 0), kInitFailed);
  EXPECT_EQ(vf, nullptr);
  EXPECT_EQ(openHandles(), 1u);
}

TEST_P(ZorbeVirtAllModes, MailGoesBothWaysThroughTheVfsMailbox) {
  Pf pf = addPf();
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE vf = openVf(pf, 3);
  ASSERT_NE(vf, nullptr);
  sim::GxnMailbox& mailbox = *pf.vfs->mailbox;

  ASSERT_TRUE(mailbox.pfSend(3, {0x1234, 0x5678}));
  OXL_VIRTUAL_MAIL_MSG in{};
  in.MsgSize = 2;
  ASSERT_EQ(OxlReceiveVirtualMail(vf, &in), 0u);
  EXPECT_EQ(in.MsgData[0], 0x1234u);
  EXPECT_EQ(in.MsgData[1], 0x5678u);
  // Nothing pending: about 5 s of 1 ms waits.
  const uint64_t before = machine.clock().now();
  EXPECT_EQ(OxlReceiveVirtualMail(vf, &in), kTimeout);
  EXPECT_GE(machine.clock().now() - before, 5000 * sim::kMillisecond);
  // A message there but the buffer held by the PF: nothing is read.
  ASSERT_TRUE(mailbox.pfSend(3, {0x9ABC}));
  regs(pf).write32(0x04B00 + 4 * 3, 0x8);
  ASSERT_TRUE(mailbox.pfOwns(3));
  EXPECT_EQ(OxlReceiveVirtualMail(vf, &in), kTimeout);
  EXPECT_EQ(in.MsgData[0], 0x1234u);
  regs(pf).write32(0x04B00 + 4 * 3, 0);

  mailbox.respond(3, {});
  OXL_VIRTUAL_MAIL_MSG out{};
  out.MsgSize = 2;
  out.MsgData[0] = 0x00AB0010;  // no request the PF knows: only acknowledged
  out.MsgData[1] = 0xCAFE;
  EXPECT_EQ(OxlSendVirtualMail(vf, &out), 0u);
  EXPECT_EQ(mailbox.buffer(3)[0], 0x00AB0010u);
  EXPECT_EQ(mailbox.buffer(3)[1], 0xCAFEu);
  ASSERT_EQ(OxlReleaseAdapter(vf), 0u);
  EXPECT_TRUE(machine.violations().empty());
}

// A VF number outside 0-63 is refused before anything is allocated or
// opened; a missing handle pointer, device or record too.
TEST(ZorbeVirtBringUp, BadArgumentsAndVfNumbersAreRefusedBeforeAnythingIsOpened) {
  struct Case {
    const char* what;
    UINT32 deviceField;
    bool handle, device, record;
    OXL_STATUS status;
  };
  const Case cases[] = {
      {"device field 47: VF -1", 47, true, true, true, kInvalidSlot},
      {"device field 0: VF -24", 0, true, true, true, kInvalidSlot},
      {"no handle pointer", 54, false, true, true, OXL_BAD_PARAMETER},
      {"no device", 54, true, false, true, OXL_BAD_PARAMETER},
      {"no record behind the handle", 54, true, true, false, kInvalidHandle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OXL_DEVICE_LOCATION l{};
    l.Vf.SlotId.Device = c.deviceField & 0x7F;
    l.Vf.ReservedForSignature = OXL_DEVICE_SIGNATURE;
    l.Vf.SupportedModule = 3;
    l.Vf.IsVirtualDevice = 1;
    OXL_DEVICE device{};
    auto record = std::make_unique<OXL_ADAPTER_STRUCTURE>();
    OXL_ADAPTER_HANDLE h = c.record ? record.get() : nullptr;
    EXPECT_EQ(_OxlZorbeVirtInitializeAdapter(l, c.device ? &device : nullptr, c.handle ? &h : nullptr, 0), c.status);
    EXPECT_EQ(record->AdapterInterface, nullptr);
    EXPECT_EQ(record->VirtualAdapter.PhysHandle, nullptr);
  }
}

TEST(ZorbeVirtStatistics, ACounterRollsOverWhenItsNewValueIsBelowTheLast) {
  struct Case {
    UINT32 value;
    UINT64 accumulator;
    UINT32 rollovers;
  };
  for (const Case c : {Case{0x10, 0x200000010, 2}, Case{0xFFFFFFF8, 0x1FFFFFFF8, 1}}) {
    UINT64 accumulator = 0x1FFFFFFF0;
    UINT32 rollovers = 1;
    _OxlZorbeVirtUpdateStat(&accumulator, c.value, &rollovers);
    EXPECT_EQ(accumulator, c.accumulator);
    EXPECT_EQ(rollovers, c.rollovers);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, ZorbeVirtWithDriver,
                         testing::Values(oxltest::Mode::Driver, oxltest::Mode::DirectWithDriver), oxltest::modeName);
INSTANTIATE_TEST_SUITE_P(Modes, ZorbeVirtAllModes, OXL_ALL_MODES);

}  // namespace
}  // namespace oxltest
