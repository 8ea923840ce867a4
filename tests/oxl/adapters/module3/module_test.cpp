// Module 3's entry points, the MAC types of the family's ids, the branding
// table, and the function-table fill by generation, access mode, revision
// and device.
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "oxl/adapters/module3/oxl_module3.h"
#include "oxl/adapters/module3/zorbe_eeprom.h"
#include "oxl/adapters/module3/zorbe_flash.h"
#include "oxl/adapters/module3/zorbe_i.h"
#include "oxl/adapters/module3/zorbe_link.h"
#include "oxl/adapters/module3/zorbe_txrx.h"
#include "oxl/device/oxl_dispatch.h"
#include "oxl/device/oxl_flash_writers.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_generic_helpers.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/device/oxl_parallel_flash.h"
#include "oxl/device/oxl_serial_flash.h"
#include "oxl/device/oxl_tx_buffers.h"
#include "oxl/os/oxl_ids.h"
#include "tests/oxl/adapters/module3/zorbe_test.h"

namespace oxltest {
namespace {

// The library MAC type of each row type of the family's id table.
constexpr OXL_MAC_TYPE kLibraryType[8] = {0,
                                          OXL_MAC_TYPE_ZORBE_QXA,
                                          OXL_MAC_TYPE_ZORBE_QXB,
                                          OXL_MAC_TYPE_ZORBE_VF,
                                          OXL_MAC_TYPE_ZORBE_QXC,
                                          OXL_MAC_TYPE_ZORBE_VF,
                                          OXL_MAC_TYPE_ZORBE_QXD,
                                          0};

// Fields other than the two ids stay zero, so a lookup that went by anything else in the header
// would see zeros.
PCI_DEVICE header(UINT16 vendor, UINT16 device) {
  PCI_DEVICE h{};
  h.VendorId = vendor;
  h.DeviceId = device;
  return h;
}

// Three lookups must agree on each row: the shared code's type, the library's type and the
// virtual-function test. The shared code's answer is compared with row.Type directly, so the
// table's numbers and the zorbe_mac values must stay the same numbering.
TEST(ZorbeMacTypes, EveryIdOfTheTableIsItsRowsGenerationAndNoOtherIsTheFamilys) {
  for (const OXL_DEVICE_ID_ROW& row : Global_ZorbeDeviceIds) {
    zorbe_hw hw{};
    hw.vendor_id = OXL_PLATFORM_VENDOR_ID;
    hw.device_id = row.DeviceId;
    EXPECT_EQ(zorbe_set_mac_type(&hw), 0) << std::hex << row.DeviceId;
    EXPECT_EQ(hw.mac.type, row.Type);
    const PCI_DEVICE h = header(OXL_PLATFORM_VENDOR_ID, row.DeviceId);
    // row.Type is the index into kLibraryType, so a new row type of 8 or more needs that array
    // extended first. A row of type 4 must give OXL_MAC_TYPE_ZORBE_QXC, types 3 and 5 share the VF
    // type, and type 7 must give 0, the answer for a device the library does not take.
    EXPECT_EQ(_OxlZorbeGetMacTypeFromPci(&h), kLibraryType[row.Type]) << std::hex << row.DeviceId;
    // Types 3 and 5 alone must answer TRUE; a type 7 row is expected to answer FALSE like the
    // physical ones.
    EXPECT_EQ(_OxlZorbeIsVirtualFunction(row.DeviceId), row.Type == 3 || row.Type == 5 ? TRUE : FALSE);
  }
  struct Case {
    UINT16 vendor;
    UINT16 device;
  };
  // The first two cases pair the right vendor with device ids outside the table. The third pairs a
  // known device id with another vendor, which a lookup by device id alone would wrongly accept.
  const Case others[] = {{OXL_PLATFORM_VENDOR_ID, ZORBE_LAST_DEVICE_ID},
                         {OXL_PLATFORM_VENDOR_ID, 0x7A01},
                         {0x8086, kQxb}};
  for (const Case& c : others) {
    zorbe_hw hw{};
    hw.vendor_id = c.vendor;
    hw.device_id = c.device;
    // The type is preset to a real one because a zeroed field could not show whether the failing
    // call had cleared it.
    hw.mac.type = zorbe_mac_qxc;
    EXPECT_EQ(zorbe_set_mac_type(&hw), ZORBE_ERR_DEVICE_NOT_SUPPORTED);
    EXPECT_EQ(hw.mac.type, zorbe_mac_qxc);  // left as it was
    const PCI_DEVICE h = header(c.vendor, c.device);
    EXPECT_EQ(_OxlZorbeGetMacTypeFromPci(&h), 0u);
  }
  // A null header gets the same 0 as an unknown id, so callers see one answer for both.
  EXPECT_EQ(_OxlZorbeGetMacTypeFromPci(nullptr), 0u);
}

// The media groups of qxa and qxb name each row of their generation once.
TEST(ZorbeMacTypes, TheMediaGroupsCoverTheirGenerationsRowsOnce) {
  struct Generation {
    UINT32 type;
    std::vector<UINT16> ids;
  };
  // Joins the groups and keeps duplicates, which the size comparison further down depends on.
  auto ids = [](std::initializer_list<std::vector<UINT16>> groups) {
    std::vector<UINT16> all;
    for (const auto& g : groups) all.insert(all.end(), g.begin(), g.end());
    return all;
  };
  // Copies an array of any length into a vector, so that groups of different sizes fit into one
  // initializer list.
  auto of = [](const auto& group) { return std::vector<UINT16>(std::begin(group), std::end(group)); };
  // Ids that stand alone are wrapped in braces to pass as groups of one. Of the bypass ids just
  // the first belongs to the count here. An id added to the table for type 1 or 2 must also enter
  // one of these groups, or the comparison below fails.
  const Generation generations[] = {
      {1, ids({of(ZORBE_QXA_BACKPLANE_DEVICE_IDS), of(ZORBE_QXA_FIBER_DEVICE_IDS), of(ZORBE_QXA_COPPER_DEVICE_IDS),
               of(ZORBE_QXA_CX4_DEVICE_IDS)})},
      {2, ids({of(ZORBE_QXB_BACKPLANE_DEVICE_IDS), {ZORBE_QXB_CX4_DEVICE_ID}, of(ZORBE_QXB_COPPER_DEVICE_IDS),
               of(ZORBE_QXB_FIBER_DEVICE_IDS), {ZORBE_QXB_FIBER_LCO_DEVICE_ID, ZORBE_DEV_ID_QXB_QSFP},
               {ZORBE_BYPASS_DEVICE_IDS[0]}})},
  };
  for (const Generation& g : generations) {
    SCOPED_TRACE(g.type);
    std::set<UINT16> expected;
    // The type indexes the row counts, and ZorbeDeviceId turns type and row into the id, so the
    // expected set comes from the id table and not from the groups under test.
    for (UINT32 row = 0; row < ZORBE_ROWS_PER_MAC_TYPE[g.type]; ++row) expected.insert(ZorbeDeviceId(g.type, row));
    // Size and set comparison are both needed. If a generation had rows A and B and the groups
    // listed A, B, A, the sets would be equal, but 3 ids against 2 rows gives the duplicate away.
    // A missing or foreign id shows in the sets.
    EXPECT_EQ(g.ids.size(), expected.size());
    EXPECT_EQ(std::set<UINT16>(g.ids.begin(), g.ids.end()), expected);
  }
}

// An unknown id leaves every table empty: each dispatcher gives its
// empty-slot answer.
TEST(ZorbeMacTypes, AnUnknownIdLeavesTheDispatchersTheirEmptyAnswers) {
  // The structure starts zeroed, so its function pointers are null and remain so when the shared
  // code's initialisation refuses the id. The calls below then go through the dispatchers with
  // nothing behind them.
  zorbe_hw hw{};
  hw.vendor_id = OXL_PLATFORM_VENDOR_ID;
  hw.device_id = ZORBE_LAST_DEVICE_ID;
  EXPECT_EQ(zorbe_init_shared_code(&hw), ZORBE_ERR_DEVICE_NOT_SUPPORTED);
  // A recognisable value, checked after the read, shows that a refused read leaves the caller's
  // word alone.
  UINT16 word = 0x1234;
  EXPECT_EQ(zorbe_init_hw(&hw), ZORBE_NOT_IMPLEMENTED);
  EXPECT_EQ(zorbe_read_eeprom(&hw, 0, &word), ZORBE_NOT_IMPLEMENTED);
  EXPECT_EQ(word, 0x1234);
  EXPECT_EQ(zorbe_get_media_type(&hw), zorbe_media_type_unknown);
  EXPECT_EQ(zorbe_get_supported_physical_layer(&hw), 0u);
  EXPECT_EQ(zorbe_bypass_valid_rd(&hw, 1, 2), 0xFF);
  // These two return nothing, so the check is that they come back at all and do not call through
  // an empty slot.
  zorbe_enable_relaxed_ordering(&hw);
  zorbe_release_swfw_semaphore(&hw, 1);
  // The PHY reset answers with the PHY error here, not with ZORBE_NOT_IMPLEMENTED as the hardware
  // start and the EEPROM read do.
  EXPECT_EQ(zorbe_reset_phy(&hw), ZORBE_ERR_PHY);
}

class ZorbeEntry : public ZorbeTest {};

TEST_F(ZorbeEntry, DispatchFindsTheFamilyAndNamesItsDevices) {
  // Two of the names depend on more than the device id: the subsystem pair set here selects the
  // "(Retail)" name, and revision 0 on the qxa adapter selects the "(first silicon)" one.
  sim::ZorbeSetup retail = setup(kQxb);
  retail.function.subsystemVendorId = OXL_PLATFORM_VENDOR_ID;
  retail.function.subsystemId = 0x0001;
  sim::ZorbeSetup firstSilicon = setup(kQxa);
  firstSilicon.function.revision = 0;
  const sim::ZorbeAdapter qxb = addZorbe(retail);
  const sim::ZorbeAdapter qxa = addZorbe(firstSilicon);
  const sim::ZorbeAdapter qxc = addZorbe(kQxc);
  const sim::ZorbeAdapter qxdVf = addZorbe(ZorbeDeviceId(7, 0));
  ASSERT_EQ(startIn(Mode::Driver), 0u);
  struct Case {
    const sim::ZorbeAdapter* adapter;
    const char* name;  // NULL: not the module's
  };
  // The last adapter has row type 7. Its id is in the family's table, but its library type is 0,
  // so the module must turn it down and no name is expected.
  const Case cases[] = {
      {&qxb, "Platform 10-Gigabit B-Series KX4 Backplane Connection (Retail)"},
      {&qxa, "Platform 10-Gigabit A-Series KX4 Backplane Connection (first silicon)"},
      {&qxc, "Platform 10-Gigabit C-Series Copper Dual Port Adapter"},
      {&qxdVf, nullptr},
  };
  for (const Case& c : cases) {
    const OXL_DEVICE_LOCATION at = location(c.adapter->function);
    UINT32 module = 0;
    EXPECT_EQ(OxlIsSupportedDeviceModule3(&at), c.name != nullptr ? TRUE : FALSE);
    CHAR name[96] = "";
    // The length is passed by address and goes in as the buffer's size, so it is set afresh for
    // every adapter.
    UINT32 length = sizeof name;
    if (c.name == nullptr) {
      // For an unsupported device the refusal has to be the same at each level: no module claims
      // it, the branding call reports kUnsupported, and open gives no handle and puts that same
      // code in status. The status starts at 0, so an open that failed without reporting would be
      // noticed.
      EXPECT_FALSE(OxlDoesAnyModuleSupportDevice(&at, &module));
      EXPECT_EQ(OxlGetDeviceBrandingStringModule3(&at, name, &length), kUnsupported);
      OXL_STATUS status = 0;
      EXPECT_EQ(open(*c.adapter, 0, &status), nullptr);
      EXPECT_EQ(status, kUnsupported);
      continue;
    }
    // This has to hold before the module number is looked at. The number must be 3, so another
    // module claiming the device ahead of this one would fail the test too.
    ASSERT_TRUE(OxlDoesAnyModuleSupportDevice(&at, &module));
    EXPECT_EQ(module, 3u);
    EXPECT_EQ(OxlGetDeviceBrandingString(&at, name, &length), 0u);
    EXPECT_STREQ(name, c.name);
  }
  EXPECT_EQ(OxlIsSupportedDeviceModule3(nullptr), FALSE);
  EXPECT_EQ(OxlModuleGetValidityCode(3), Global_DeviceValidityTable[3]);
  EXPECT_EQ(OxlIsActiveModule3(), TRUE);
  EXPECT_EQ(OxlModuleScanForVirtualDevicesModule3(nullptr, nullptr), 0u);
}

// A library-made virtual-function location is recognised; one whose device
// field names no VF (0 here) gets no record.
TEST_F(ZorbeEntry, AVirtualFunctionLocationIsRecognisedAndAnUnnumberedOneRefused) {
  const sim::ZorbeAdapter parent = addZorbe(kQxc);
  ASSERT_EQ(startIn(Mode::Driver), 0u);
  OXL_DEVICE_LOCATION vf{};
  // The location is put together by hand from the parent's bus, the signature, the module number
  // and the virtual flag. The device field keeps the 0 from the initialisation, which is what the
  // information call below objects to.
  vf.Vf.SlotId.Bus = parent.function.function->address.bus;
  vf.Vf.ReservedForSignature = OXL_DEVICE_SIGNATURE;
  vf.Vf.SupportedModule = 3;
  vf.Vf.IsVirtualDevice = 1;
  // Recognition goes by the marks in the location and does not require a valid VF number, so it
  // succeeds here although the next call refuses the same location.
  EXPECT_EQ(_OxlZorbeVirtIsVirtualDevice(&vf), TRUE);
  OXL_DEVICE record{};
  EXPECT_EQ(OxlModuleGetDeviceInformationModule3(vf, &record), OxlCodeValue(OXL_CODE_INVALID_PCI_SLOT));
  // The record was zeroed beforehand, so a signature of 0 shows that the refused call did not
  // leave a record that looks filled in.
  EXPECT_EQ(record.Signature, 0u);
  // The location of a real adapter, and a null pointer, must both be told apart from a
  // library-made one.
  OXL_DEVICE_LOCATION plain = location(parent.function);
  EXPECT_EQ(_OxlZorbeVirtIsVirtualDevice(&plain), FALSE);
  EXPECT_EQ(_OxlZorbeVirtIsVirtualDevice(nullptr), FALSE);
}

TEST(ZorbeBranding, EveryIdHasItsOwnNameAndTheLastRowIsTheDefault) {
  // The default is found by its position, the last of OXL_MODULE3_BRANDING_ROWS rows, so new rows
  // have to go in front of it.
  const ADAPTER_NAME_LOOKUP_TABLE_ENTRY& last = Global_Module3AdapterLookupTable[OXL_MODULE3_BRANDING_ROWS - 1];
  EXPECT_STREQ(last.AdapterName, "Unknown Device");
  EXPECT_EQ(last.Device, 0xFFFF);
  for (const OXL_DEVICE_ID_ROW& row : Global_ZorbeDeviceIds) {
    // The same made-up subsystem pair goes with every device id, so the name has to be found
    // without a subsystem-specific row.
    const OXL_ADAPTER_VENDOR_INFO ids = {OXL_PLATFORM_VENDOR_ID, row.DeviceId, 0x1234, 0x5678, 1};
    UINT32 length = 0;
    const CHAR* name =
        _OxlLookupBrandingString(&ids, &length, Global_Module3AdapterLookupTable, OXL_MODULE3_BRANDING_ROWS);
    ASSERT_NE(name, nullptr);
    // rfind with start position 0 can match at the front only, which makes this a prefix test. The
    // default name "Unknown Device" lacks the prefix, so an id that fell through to the last row
    // is caught.
    EXPECT_EQ(std::string(name).rfind("Platform 10-Gigabit ", 0), 0u) << std::hex << row.DeviceId << " " << name;
  }
}

// ---- The function-table fill

using Table = OXL_NDI_FUNCTION_TABLE;

class ZorbeFill : public ZorbeTest {};

TEST_F(ZorbeFill, SlotsFollowGenerationModeRevisionAndDevice) {
  struct Adapter {
    UINT16 id;
    UINT8 revision;
    UINT32 flags;
  };
  // The cases below pick adapters by their index in this list, so add new ones at the end. Rows 3
  // and 5 share a device id and revision, as do 2 and 6: what differs between them in the register
  // slots comes from the open flag alone.
  const Adapter adapters[] = {
      {kQxa, 1, 0},                    // 0
      {kQxa, 0, 0},                    // 1 first silicon
      {kQxb, 1, 0},                    // 2
      {kQxc, 1, 0},                    // 3
      {kQxd, 1, 0},                    // 4
      {kQxc, 1, ZORBE_INIT_PCI_CSR},   // 5 window
      {kQxb, 1, ZORBE_INIT_IO_PORTS},  // 6 ports
      {ZORBE_VF_DEVICE_IDS[0], 1, 0},  // 7 a virtual function's id
  };
  std::vector<sim::ZorbeAdapter> models;
  for (const Adapter& a : adapters) {
    sim::ZorbeSetup s = setup(a.id);
    // The revision has to be in the setup before the adapter is added, because the model is built
    // from the setup.
    s.function.revision = a.revision;
    models.push_back(addZorbe(s));
  }
  ASSERT_EQ(startIn(Mode::Driver), 0u);
  std::vector<OXL_ADAPTER_HANDLE> handles;
  for (size_t i = 0; i < models.size(); ++i) {
    handles.push_back(open(models[i], adapters[i].flags));
    ASSERT_NE(handles.back(), nullptr) << i;
  }
  // Reads a slot of one adapter's table through a pointer to member, so a single helper serves
  // slots of different function types.
  auto slot = [&](size_t adapter, auto member) { return handles[adapter]->NdiFunctions.*member; };
  // Slots every adapter gets.
  for (size_t i = 0; i < handles.size(); ++i) {
    // The slots in this loop do not depend on generation, revision or access mode. Adapter 7, with
    // a virtual function's id, has to have them as well.
    EXPECT_EQ(slot(i, &Table::OxlFuncInitializeAdapter), _OxlZorbeInitializeAdapter);
    EXPECT_EQ(slot(i, &Table::OxlFuncReleaseAdapter), _OxlZorbeReleaseAdapter);
    EXPECT_EQ(slot(i, &Table::OxlFuncStartAdapter), _OxlZorbeStartAdapter);
    EXPECT_EQ(slot(i, &Table::OxlFuncInitializeAdapterFunctions), _OxlZorbeInitAdapterFunctions);
    EXPECT_EQ(slot(i, &Table::OxlFuncGetMsiXCapabilities), _OxlGenericGetMsiXCapabilities);
    EXPECT_EQ(slot(i, &Table::OxlFuncReadFlash16), OxlMemReadFlash16);
    EXPECT_EQ(slot(i, &Table::OxlFuncVerifyFlash), _OxlVerifyFlash);
    // Operations of the family's later parts stay empty.
    EXPECT_EQ(slot(i, &Table::OxlFuncResetPhy), _OxlZorbeResetPhy);
    EXPECT_EQ(slot(i, &Table::OxlFuncAllocateTransmitResources), _OxlZorbeAllocateTransmitResources);
    EXPECT_EQ(slot(i, &Table::OxlFuncGetFlashChipIdString), nullptr);
    EXPECT_EQ(slot(i, &Table::OxlFuncReadEeprom16), _OxlZorbeReadEeprom16);
    // This slot sits in the private function table behind the handle, not in the public one that
    // the slot helper reads.
    EXPECT_EQ(handles[i]->Private->NdiFunctions._OxlFuncReadETrackId, _OxlZorbeReadETrackId);
  }
  struct Case {
    size_t adapter;
    const char* what;
    void* expected;
    void* actual;
  };
  // Casting to a plain pointer lets functions with different signatures share one case table. An
  // expected nullptr means that the slot must have been left empty.
  auto p = [](auto f) { return reinterpret_cast<void*>(f); };
  // Read the rows in pairs to see what decides a slot. Adapters 0 and 1 differ in revision only:
  // the transmit count stays the same, while the packet functions change to the Rev0 ones. Adapter
  // 3 takes the qxb round robin function, so qxc shares it and qxa has its own. Adapters 3, 5 and
  // 6 show the memory, window and port register functions, and the window check is filled for the
  // window alone.
  const Case cases[] = {
      {0, "qxa registers", p(_OxlZorbeReadMacRegister32), p(slot(0, &Table::OxlFuncReadMacRegister32))},
      {0, "qxa transmit count", p(_OxlGetTransmitResourceCountOnQueue),
       p(slot(0, &Table::OxlFuncGetTransmitResourceCountOnQueue))},
      {1, "qxa rev 0 transmit count", p(_OxlGetTransmitResourceCountOnQueue),
       p(slot(1, &Table::OxlFuncGetTransmitResourceCountOnQueue))},
      {0, "qxa packets", p(_OxlZorbeTransmitPackets), p(slot(0, &Table::OxlFuncTransmitPackets))},
      {1, "qxa rev 0 packets", p(_OxlZorbeQxaRev0TransmitPackets), p(slot(1, &Table::OxlFuncTransmitPackets))},
      {1, "qxa rev 0 receive", p(_OxlZorbeQxaRev0ReceiveDataAndDescriptorOnQueue),
       p(slot(1, &Table::OxlFuncReceiveDataAndDescriptorOnQueue))},
      {0, "qxa round robin", p(_OxlZorbeQxaEnableRoundRobinTxQueue), p(slot(0, &Table::OxlFuncEnableTxRoundRobinQueue))},
      {3, "qxc round robin", p(_OxlZorbeQxbEnableRoundRobinTxQueue), p(slot(3, &Table::OxlFuncEnableTxRoundRobinQueue))},
      {0, "qxa flash image", p(OxlGenericWriteFlashImage), p(slot(0, &Table::OxlFuncWriteFlashImage))},
      {2, "qxb erase", p(_OxlSerialEraseFlashImage), p(slot(2, &Table::OxlFuncEraseFlashImage))},
      {3, "qxc flash image", p(_OxlQxcWriteProtectedFlashImage), p(slot(3, &Table::OxlFuncWriteFlashImage))},
      {3, "qxc shared image", p(_OxlQxcWriteSharedFlashImage), p(slot(3, &Table::OxlFuncWriteSharedFlashImage))},
      {4, "qxd flash image", p(OxlGenericWriteFlashImage), p(slot(4, &Table::OxlFuncWriteFlashImage))},
      {4, "qxd shared image", p(OxlGenericWriteFlashImage), p(slot(4, &Table::OxlFuncWriteSharedFlashImage))},
      {4, "qxd erase", p(_OxlZorbeRegisterSetEraseFlashImage), p(slot(4, &Table::OxlFuncEraseFlashImage))},
      {3, "memory pair", p(_OxlZorbeWriteMacRegister32), p(slot(3, &Table::OxlFuncWriteMacRegister32))},
      {3, "no window check", nullptr, p(slot(3, &Table::OxlFuncIsPciCsrSupported))},
      {5, "window read", p(_OxlGenericReadMacRegister32Pci), p(slot(5, &Table::OxlFuncReadMacRegister32))},
      {5, "window write", p(_OxlGenericWriteMacRegister32Pci), p(slot(5, &Table::OxlFuncWriteMacRegister32))},
      {5, "window check", p(_OxlZorbeIsPciCsrSupported), p(slot(5, &Table::OxlFuncIsPciCsrSupported))},
      {6, "port read", p(_OxlZorbeReadMacRegisterIo32), p(slot(6, &Table::OxlFuncReadMacRegister32))},
      {6, "port write", p(_OxlZorbeWriteMacRegisterIo32), p(slot(6, &Table::OxlFuncWriteMacRegister32))},
      {2, "reset", p(_OxlZorbeResetAdapter), p(slot(2, &Table::OxlFuncResetAdapter))},
      {7, "virtual function's reset", p(_OxlZorbeVfResetAdapter), p(slot(7, &Table::OxlFuncResetAdapter))},
      {0, "qxa link modes", p(_OxlZorbeSetLinkMode), p(slot(0, &Table::OxlFuncSetLinkMode))},
      {3, "no qxc link modes", nullptr, p(slot(3, &Table::OxlFuncSetLinkMode))},
      {2, "qxb line loopback", p(_OxlZorbeSetLineLoopback), p(slot(2, &Table::OxlFuncSetLineLoopback))},
      {4, "no qxd line loopback", nullptr, p(slot(4, &Table::OxlFuncSetLineLoopback))},
      {0, "no qxa reset veto", nullptr, p(slot(0, &Table::OxlFuncCheckIfPhyResetIsBlocked))},
      {2, "qxb reset veto", p(_OxlZorbeCheckIfPhyResetIsBlocked), p(slot(2, &Table::OxlFuncCheckIfPhyResetIsBlocked))},
      {3, "paged analog", p(_OxlZorbeReadAnalogReg8Ex), p(slot(3, &Table::OxlFuncReadAnalogReg8))},
  };
  // A mismatch does not end the loop, so one run names every wrong slot by its label.
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
}

// The port mode swaps the register pair; a port flash mode is not offered.
TEST_F(ZorbeFill, SetIoModeSwapsTheRegisterPair) {
  const sim::ZorbeAdapter a = addZorbe(kQxb);
  ASSERT_EQ(startIn(Mode::Driver), 0u);
  OXL_ADAPTER_HANDLE handle = open(a);
  ASSERT_NE(handle, nullptr);
  // The call reports kNotImplemented because of the flash mode, yet the register functions have
  // been swapped by then, as the next check shows. A caller must not take this status to mean that
  // nothing changed.
  EXPECT_EQ(OxlSetIoMode(handle, OXL_IO_MODE_PORT, OXL_IO_MODE_PORT), kNotImplemented);
  EXPECT_EQ(handle->NdiFunctions.OxlFuncReadMacRegister32, _OxlZorbeReadMacRegisterIo32);
  // The value is put straight into the model, so reading 0x42 back shows that the port path
  // reaches the same register as the memory path would.
  a.model->registers.set(0x18, 0x42);
  UINT32 value = 0;
  EXPECT_EQ(OxlReadMacRegister32(handle, 0x18, &value), 0u);
  EXPECT_EQ(value, 0x42u);
  // The value alone could have come through mapped memory; the port log proves that ports were
  // used.
  EXPECT_FALSE(a.function.ports->log.empty());
  EXPECT_EQ(OxlSetIoMode(handle, OXL_IO_MODE_MEMORY, OXL_IO_MODE_AUTO), 0u);
  EXPECT_EQ(handle->NdiFunctions.OxlFuncWriteMacRegister32, _OxlZorbeWriteMacRegister32);
  // A null handle is answered with kNotImplemented too, even with the automatic flash mode that
  // succeeded above.
  EXPECT_EQ(_OxlZorbeSetIoMode(nullptr, OXL_IO_MODE_PORT, OXL_IO_MODE_AUTO), kNotImplemented);
}

// The MSI-X table: dwords inside it reach it, the index past it is refused
// by the module itself.
TEST_F(ZorbeFill, TheMsixTableIsBoundedByItsSize) {
  const sim::ZorbeAdapter a = addZorbe(kQxc);
  ASSERT_EQ(startIn(Mode::DirectWithDriver), 0u);
  OXL_ADAPTER_HANDLE handle = open(a);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(OxlGetMsixMemorySize(handle), ZORBE_MSIX_WINDOW);
  EXPECT_EQ(OxlWriteMsixMemory32(handle, 0, 0xFEE00000), 0u);
  // Looks into the simulated table directly, so a write and a read that were wrong in the same way
  // could not hide each other.
  EXPECT_EQ(a.function.msix->value(0), 0xFEE00000u);
  UINT32 value = 0;
  EXPECT_EQ(OxlReadMsixMemory32(handle, 0, &value), 0u);
  EXPECT_EQ(value, 0xFEE00000u);
  // The slots are fetched and called directly, which bypasses the public functions and shows that
  // the refusal is the module's own.
  const auto read = handle->NdiFunctions.OxlFuncReadMsixMemory32;
  const auto write = handle->NdiFunctions.OxlFuncWriteMsixMemory32;
  EXPECT_EQ(read(handle, ZORBE_MSIX_DWORDS, &value), 1u);
  EXPECT_EQ(write(handle, ZORBE_MSIX_DWORDS, 1), 1u);
  // The largest index catches bounds tests that wrap in 32 bits: 0xFFFFFFFF plus 1 is 0, which
  // would pass as small. The index itself has to be compared with the table's size in dwords.
  EXPECT_EQ(write(handle, 0xFFFFFFFF, 1), 1u);
  // Index 0 is valid, so the refusal here is due to the null result pointer.
  EXPECT_EQ(read(handle, 0, nullptr), 1u);
}

// ---- Lifecycle

class ZorbeLifecycle : public ZorbeModeTest {};

// Every generation starts and resets through the public API (without the
// driver flag, so no queues are set up): the reset resets the device and
// ends in a start.
TEST_P(ZorbeLifecycle, StartAndResetWorkOnEveryGeneration) {
  struct Case {
    UINT16 id;
    unsigned resets;  // device resets a reset gives (the module's own first on qxa and qxb)
  };
  const Case cases[] = {{kQxa, 2}, {kQxb, 2}, {kQxc, 1}, {kQxd, 1}};
  std::vector<sim::ZorbeAdapter> adapters;
  for (const Case& c : cases) adapters.push_back(addZorbe(c.id));
  ASSERT_EQ(startInMode(), 0u);
  for (size_t i = 0; i < adapters.size(); ++i) {
    OXL_ADAPTER_HANDLE handle = open(adapters[i]);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(OxlStartAdapter(handle), 0u) << cases[i].id;
    EXPECT_EQ(hw(handle)->adapter_stopped, FALSE);
    // The count is taken after the start, and only its growth is compared, so resets done while
    // opening or starting do not matter. On qxa a count of n must become n + 2, on qxc n + 1.
    const unsigned resets = adapters[i].model->registers.resets();
    EXPECT_EQ(OxlResetAdapter(handle), 0u) << cases[i].id;
    EXPECT_EQ(adapters[i].model->registers.resets(), resets + cases[i].resets) << cases[i].id;
    EXPECT_EQ(hw(handle)->adapter_stopped, FALSE);
    // The reset has to leave exactly the two receive checksum offloads enabled, whatever the
    // generation.
    EXPECT_EQ(handle->OffloadInfo.EnabledOffload, OXL_OFFLOAD_IPV4_RX_CHECKSUM | OXL_OFFLOAD_TCP_RX_CHECKSUM);
    EXPECT_EQ(OxlStopAdapter(handle), 0u);
    EXPECT_EQ(hw(handle)->adapter_stopped, TRUE);
    // After the stop no software-held semaphore bit may remain; one left behind would show as a
    // non-zero value here.
    EXPECT_EQ(adapters[i].model->swFwSync->software(), 0u);
    release(handle);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, ZorbeLifecycle, OXL_ALL_MODES);

TEST_F(ZorbeFill, AStartedAdapterStartsAgainWithoutTouchingAnything) {
  const sim::ZorbeAdapter a = addZorbe(kQxc);
  ASSERT_EQ(startIn(Mode::Driver), 0u);
  OXL_ADAPTER_HANDLE handle = open(a, ZORBE_INIT_DRIVER);
  ASSERT_NE(handle, nullptr);
  // In driver mode the start also allocates and programs the queues.
  ASSERT_EQ(OxlStartAdapter(handle), 0u);
  ASSERT_FALSE(hw(handle)->adapter_stopped);
  // The read count of one register serves as the witness. It is taken after the first start, so an
  // equal count afterwards means that the second start did not read the register again.
  const UINT64 reads = a.model->registers.reads(0x10010);
  EXPECT_EQ(OxlStartAdapter(handle), 0u);
  EXPECT_EQ(a.model->registers.reads(0x10010), reads);
}

// The stop masks interrupts, stops every queue and disables the bus master.
TEST_F(ZorbeFill, TheStopQuietsEveryQueueOfTheGeneration) {
  const sim::ZorbeAdapter qxa = addZorbe(kQxa);
  const sim::ZorbeAdapter qxb = addZorbe(kQxb);
  ASSERT_EQ(startIn(Mode::Driver), 0u);
  struct Case {
    const sim::ZorbeAdapter* adapter;
    UINT32 lastTx;
    UINT32 lastRx;
  };
  // The numbers are the highest queue indexes: qxa has 32 transmit and 64 receive queues, qxb has
  // 128 of each. Checking the last one shows that the stop's loop runs to the end.
  const Case cases[] = {{&qxa, 31, 63}, {&qxb, 127, 127}};
  for (const Case& c : cases) {
    sim::NicRegisters& r = c.adapter->model->registers;
    // Receive queue 3 is made to look enabled, with bit 25 set, before the adapter is opened. The
    // stop must replace that bit by bit 26, so the check further down expects exactly 1 << 26.
    r.set(0x1028 + 0x40 * 3, 1u << 25);
    OXL_ADAPTER_HANDLE handle = open(*c.adapter);
    ASSERT_NE(handle, nullptr);
    // The adapter is stopped without having been started by the test, so the stop cannot rely on a
    // start having run.
    EXPECT_EQ(OxlStopAdapter(handle), 0u);
    EXPECT_EQ(r.value(0x888), 0xFFFFFFFFu);
    EXPECT_EQ(r.value(0x6028 + 0x40 * c.lastTx), 0x04000000u);
    EXPECT_EQ(r.value(0x1028 + 0x40 * 3), 1u << 26);
    // Receive queue registers lie in two blocks. Queue 63 is at 0x1028 + 0x40 * 63 = 0x1FE8, while
    // queue 127 is at 0xC028 + 0x40 * 127 = 0xDFE8.
    const UINT32 lastRx = c.lastRx < 64 ? 0x1028 + 0x40 * c.lastRx : 0xC028 + 0x40 * c.lastRx;
    EXPECT_EQ(r.value(lastRx), 1u << 26);
    // On qxa the register after the last transmit queue, 0x6028 + 0x40 * 32 = 0x6828, must not be
    // written. For qxb there is no queue 128 to look at, so the check is left out.
    if (c.lastTx < 127) {
      EXPECT_EQ(r.writes(0x6028 + 0x40 * (c.lastTx + 1)), 0u);
    }
    EXPECT_EQ(r.value(0), 0x4u);  // master disable
    release(handle);
  }
}

}  // namespace
}  // namespace oxltest
