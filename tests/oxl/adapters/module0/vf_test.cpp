// Virtual functions described from their physical function's SR-IOV
// capability: the record the library keeps for a VF location, and the
// locations refused.
#include <cstring>

#include "oxl/adapters/module0/gxm_virt.h"
#include "oxl/os/oxl_ids.h"
#include "oxl/os/oxl_status.h"
#include "tests/oxl/adapters/module0/gxn_test.h"

namespace oxltest {
namespace {

constexpr OXL_STATUS kInvalidSlot = OxlCodeValue(OXL_CODE_INVALID_PCI_SLOT);
constexpr UINT32 kVfBar0 = 0xC0000004;  // 64-bit memory: the flag bits are not the address
// No flag bits are set here, so the whole value serves as the address in the expected record.
constexpr UINT32 kVfBar3 = 0xC4000000;

// Each PF gets its SR-IOV page size and VF BARs written into its configuration space. That has to
// happen before startInMode, so that the library finds them there.
class VirtualFunctions : public GxnModeTest {
 protected:
  sim::GxnDevice addPf(size_t n, unsigned type, UINT32 pageSize) {
    sim::GxnOptions o = gxnAt(n, type);
    o.sriov = sim::SriovOptions{};
    sim::GxnDevice d = addGxn(o);
    d.adapter.function->set32(GXM_SRIOV_PAGE_SIZE, pageSize);
    d.adapter.function->set32(GXM_SRIOV_VF_BAR0, kVfBar0);
    d.adapter.function->set32(GXM_SRIOV_VF_BAR3, kVfBar3);
    return d;
  }
};

TEST_P(VirtualFunctions, AVfIsDescribedFromItsParentsCapability) {
  struct Case {
    UINT32 pageSize;  // in 4 KiB pages
    UINT32 vf;
    UINT64 span;  // one VF's share of the BAR0 region
  };
  // A VF's share is 16 KiB unless the page size is larger: one page of 4 KiB still gives 0x4000,
  // while eight pages give 0x8000.
  const Case cases[] = {{1, 0, 0x4000}, {1, 2, 0x4000}, {8, 1, 0x8000}};
  std::vector<sim::GxnDevice> pfs;
  for (const Case& c : cases) pfs.push_back(addPf(pfs.size(), gxn_qebb, c.pageSize));
  ASSERT_EQ(startInMode(), 0u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    if (hasDriver() && i != 0) continue;  // each parent lookup through the driver scans the bus
    SCOPED_TRACE(i);
    const OXL_DEVICE_LOCATION vf = vfLocationOf(locationOf(pfs[i]), c.vf);
    EXPECT_EQ(_OxlGxmGetVfNumber(vf), c.vf);
    OXL_DEVICE expected{};
    expected.Signature = OXL_DEVICE_SIGNATURE;
    expected.VendorId = OXL_PLATFORM_VENDOR_ID;
    expected.DeviceId = GXN_DEV_ID_QEBB_VF;
    expected.SubSystemId = GxnDeviceId(gxn_qebb, 0);
    expected.SubVendorId = OXL_PLATFORM_VENDOR_ID;
    expected.RevisionId = 1;
    expected.Class = OXL_CLASS_NETWORK;
    // Two resources are counted, although they sit at indexes 0 and 3: the index follows the BAR
    // number.
    expected.ResourceCount = 2;
    // For VF 2 with a span of 0x4000 this gives 0xC0008000. The BAR3 line steps by twice the span,
    // giving 0xC4000000 + 2 * 0x4000 * 2 = 0xC4010000.
    expected.IoResource[0] = {OXL_IO_TYPE_MEM, 0xC0000000 + c.span * c.vf};
    expected.IoResource[3] = {OXL_IO_TYPE_MEM, kVfBar3 + 2 * c.span * c.vf};
    expected.DeviceLocation = vf;
    OXL_DEVICE device;
    // Filled with a pattern so that a field the library leaves unwritten fails the comparison; the
    // fields not set in the expected record must come back as zero.
    std::memset(&device, 0x5A, sizeof device);
    ASSERT_EQ(OxlGetDeviceInformation(vf, &device), 0u);
    EXPECT_EQ(std::memcmp(&device, &expected, sizeof device), 0);
  }
}

TEST_P(VirtualFunctions, LocationsThatNameNoVfOfAQebbAreInvalidSlots) {
  const sim::GxnDevice qebb = addPf(0, gxn_qebb, 1);
  const sim::GxnDevice qeba = addPf(2, gxn_qeba, 1);
  unsigned idReads = 0;  // reads of a parent's ids
  // The hook counts reads at offset 0 and passes the stored value on unchanged, which shows
  // whether a lookup got as far as the parent.
  for (const sim::GxnDevice* pf : {&qebb, &qeba})
    pf->adapter.function->onRead(0, [&idReads](uint32_t stored) {
      ++idReads;
      return stored;
    });
  ASSERT_EQ(startInMode(), 0u);
  struct Case {
    const char* what;
    OXL_DEVICE_LOCATION location;
    OXL_STATUS status;
    bool readsParent;
  };
  OXL_DEVICE_LOCATION notVirtual = vfLocationOf(locationOf(qebb), 0);
  notVirtual.Vf.IsVirtualDevice = 0;
  OXL_DEVICE_LOCATION unnumbered = vfLocationOf(locationOf(qebb), 0, 0x40);  // device field 8: VF number -4
  OXL_DEVICE_LOCATION orphan = vfLocationOf(OxlPciLocation(0, 0x1E, 0, 0), 0);
  // The first two rows are refused from the location alone. The other two need the parent's ids,
  // and an absent parent has a different status from one of the wrong type.
  const Case cases[] = {
      {"byte 14 is 0", notVirtual, kInvalidSlot, false},
      {"a device field below 16", unnumbered, kInvalidSlot, false},
      {"a parent of another type", vfLocationOf(locationOf(qeba), 0), kInvalidSlot, true},
      {"no parent there", orphan, OxlCodeValue(OXL_CODE_NOT_A_VALID_PCI_SLOT), true},
  };
  for (const Case& c : cases) {
    if (hasDriver() && c.readsParent) continue;  // each parent lookup through the driver scans the bus
    SCOPED_TRACE(c.what);
    OXL_DEVICE device;
    std::memset(&device, 0x5A, sizeof device);
    const unsigned before = idReads;
    EXPECT_EQ(_OxlGxmGetVirtualDeviceInformation(c.location, &device), c.status);
    // A location refused early must cause no parent read and leave the caller's record alone.
    if (!c.readsParent) {
      EXPECT_EQ(idReads, before);
      EXPECT_EQ(device.Signature, 0x5A5A5A5Au);  // not touched
    } else if (c.status == kInvalidSlot) {
      // With a parent of the wrong type the record has already been written to, so the pattern is
      // gone and the device id is 0.
      EXPECT_EQ(device.DeviceId, 0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, VirtualFunctions, GXN_DRIVER_AND_DRIVERLESS);

}  // namespace
}  // namespace oxltest
