// The record's accessors and the small operations beside them: each tests
// the handle first and reads or writes only the record.
#include "oxl/device/oxl_forwarders.h"
#include "tests/oxl/device/device_test.h"

namespace oxltest {
namespace {

// Some accessors answer this status for a record that is not open, others plain 1, and those that
// return a value or pointer answer 0, FALSE or NULL. The tests pin which one does which.
constexpr OXL_STATUS kInvalid = OxlCodeValue(OXL_CODE_INVALID_ADAPTER_HANDLE);

// Every test starts with port 1 opened through the test module and its record filled with known
// values, so that each expected result can be traced to a line of SetUp. The second record was
// never opened and shows what the handle test does.
class Accessors : public DeviceTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(startDriverless(), 0u);
    // The hook has to be in place before open(), because it is the open that has the module fill
    // the record.
    cardModule().fill = [](OXL_ADAPTER_STRUCTURE& record) {
      record.OxlMacType = 0x30007;
      record.AdapterInterface = &record;
      // The first mask is what the adapter can do, the second what is switched on. They differ so
      // that the capability and mode accessors cannot be mistaken for each other.
      record.OffloadInfo = {OXL_OFFLOAD_TSO | OXL_OFFLOAD_RSC | OXL_OFFLOAD_IPSEC, OXL_OFFLOAD_TSO};
      // The two directions get different methods, so a mix-up of transmit and receive would show.
      record.TxResourceMethod = OXL_RESOURCE_HEAD_WRITEBACK;
      record.RxResourceMethod = OXL_RESOURCE_WRITEBACK;
      // The module sizes its EEPROM into the record when asked.
      record.NdiFunctions.OxlFuncGetEepromSize = [](OXL_ADAPTER_HANDLE adapter, UINT32* words) -> OXL_STATUS {
        adapter->EepromInfo.SizeInWords = *words = 0x800;
        return OXL_SUCCESS;
      };
      // The upper half, 0x0141, is what the PHY vendor accessor has to return.
      record.NdiFunctions.OxlFuncGetPhyId = [](OXL_ADAPTER_HANDLE, UINT32* id) -> OXL_STATUS {
        *id = 0x01410CC2;
        return OXL_SUCCESS;
      };
      // These slots only record their calls and return a known answer, which lets a test check the
      // order and arguments of what the library calls.
      fillSlot(record.NdiFunctions, 86);
      fillSlot(record.NdiFunctions, 89);
    };
    // The flags 3 are read back by the first test.
    handle = open(1, 0x00000003);
    ASSERT_NE(handle, nullptr);
  }
  void TearDown() override {
    // The adapter is closed first, while the base fixture is still whole.
    EXPECT_EQ(OxlReleaseAdapter(handle), 0u);
    DeviceTest::TearDown();
  }
  OXL_ADAPTER_HANDLE handle = nullptr;
  OXL_ADAPTER_STRUCTURE stray{};  // a record that is not open
};

TEST_F(Accessors, ReadTheRecordOfAnOpenAdapterOnly) {
  EXPECT_EQ(OxlGetMacType(handle), 0x30007u);
  EXPECT_EQ(OxlGetMacType(&stray), 0u);
  // The fill hook made the interface point at the record itself, hence the comparison with the
  // handle.
  EXPECT_EQ(OxlGetAdapterInterface(handle), handle);
  EXPECT_EQ(OxlGetAdapterInterface(&stray), nullptr);
  UINT32 flags = 0;
  EXPECT_EQ(OxlGetOxlInitFlags(handle, &flags), 0u);
  EXPECT_EQ(flags, 3u);
  // A missing result pointer and a record that is not open give the same status here, while the
  // location accessor below tells them apart.
  EXPECT_EQ(OxlGetOxlInitFlags(handle, nullptr), 1u);
  EXPECT_EQ(OxlGetOxlInitFlags(&stray, &flags), 1u);
  OXL_DEVICE_LOCATION location{};
  EXPECT_EQ(OxlGetAdapterLocation(handle, &location), 0u);
  EXPECT_EQ(OxlSlotIdOf(location), OxlSlotIdOf(port(1)));
  EXPECT_EQ(OxlGetAdapterLocation(handle, nullptr), 1u);
  EXPECT_EQ(OxlGetAdapterLocation(&stray, &location), kInvalid);
  OXL_ADAPTER_VENDOR_INFO info{};
  EXPECT_EQ(OxlGetVendorInformation(handle, &info), 0u);
  EXPECT_EQ(info.Device, 0x7A01);
  EXPECT_EQ(OxlGetVendorInformation(&stray, &info), kInvalid);
  EXPECT_EQ(OxlGetGenericTxControlPointer(handle), &handle->TxControl);
  EXPECT_EQ(OxlGetGenericTxControlPointer(&stray), nullptr);
  EXPECT_EQ(OxlGetCurrentResourceMethod(handle, TRUE), OXL_RESOURCE_HEAD_WRITEBACK);
  EXPECT_EQ(OxlGetCurrentResourceMethod(handle, FALSE), OXL_RESOURCE_WRITEBACK);
  // The return value is the method itself, so a bad handle can only be answered with the default
  // one.
  EXPECT_EQ(OxlGetCurrentResourceMethod(&stray, TRUE), OXL_RESOURCE_DEFAULT);
}

// A mask passes only when all its bits are set. TSO alone is enabled, so TSO | RSC fails as a mode
// but passes as a capability, and a mask of 0 asks for nothing and passes.
TEST_F(Accessors, OffloadsAreTestedBitForBit) {
  EXPECT_TRUE(OxlIsOffloadEnabled(handle, OXL_OFFLOAD_TSO));
  EXPECT_FALSE(OxlIsOffloadEnabled(handle, OXL_OFFLOAD_TSO | OXL_OFFLOAD_RSC));
  EXPECT_TRUE(OxlIsOffloadEnabled(handle, 0));
  EXPECT_TRUE(OxlIsOffloadCapable(handle, OXL_OFFLOAD_TSO | OXL_OFFLOAD_RSC));
  EXPECT_FALSE(OxlIsOffloadCapable(handle, OXL_OFFLOAD_MACSEC));
  // The mask 0 would pass on an open adapter, so this FALSE comes from the handle test.
  EXPECT_FALSE(OxlIsOffloadCapable(&stray, 0));
  EXPECT_EQ(OxlGetOffloadMode(handle), OXL_OFFLOAD_TSO);
  EXPECT_EQ(OxlGetOffloadCapabilities(handle), OXL_OFFLOAD_TSO | OXL_OFFLOAD_RSC | OXL_OFFLOAD_IPSEC);
  EXPECT_EQ(OxlGetOffloadCapabilities(&stray), 0u);
}

TEST_F(Accessors, TheEepromIsSizedOnceAndThePhyVendorIsTheIdsUpperHalf) {
  OXL_EEPROM_INFORMATION* eeprom = OxlGetEepromInfo(handle);
  // The pointer leads into the record, not to a copy.
  ASSERT_EQ(eeprom, &handle->EepromInfo);
  EXPECT_EQ(eeprom->SizeInWords, 0x800u);
  EXPECT_EQ(OxlGetEepromInfo(&stray), nullptr);
  UINT16 vendor = 0;
  EXPECT_EQ(OxlGetPhyVendor(handle, &vendor), 0u);
  EXPECT_EQ(vendor, 0x0141);
  EXPECT_EQ(OxlGetPhyVendor(handle, nullptr), 1u);
  EXPECT_EQ(OxlGetPhyVendor(&stray, &vendor), 1u);
}

// Slot 89 must be called before slot 86, and the result of the whole operation is the answer of
// slot 86.
TEST_F(Accessors, TheChecksumUpdateFollowsTheManageabilityCrcs) {
  EXPECT_EQ(OxlUpdateEepromChecksumAndCrc(handle), slotAnswer(86));
  ASSERT_EQ(slotCalls().size(), 2u);
  EXPECT_EQ(slotCalls()[0].slot, 89u);
  EXPECT_EQ(slotCalls()[0].arguments, (std::vector<UINT64>{word(handle), 0, 0, 1}));  // no image: the device's
  EXPECT_EQ(slotCalls()[1].slot, 86u);
}

TEST_F(Accessors, PoolBuffersAreFoundOnlyWithinThePool) {
  // The pool is still empty, so even index 0 lies outside it.
  EXPECT_EQ(OxlGetTxBuffer(handle, 0), nullptr);
  OXL_TX_BUFFER buffers[2] = {};
  handle->TxControl.Buffers = buffers;
  handle->TxControl.Count = 2;
  EXPECT_EQ(OxlGetTxBuffer(handle, 1), &buffers[1]);
  EXPECT_EQ(OxlGetTxBuffer(handle, 2), nullptr);
  EXPECT_EQ(OxlGetTxBuffer(&stray, 0), nullptr);
  // The pool points at an array on this test's stack, which is gone when TearDown releases the
  // adapter, so the record must let go of it here.
  handle->TxControl = OXL_TX_CONTROL{};
}

TEST_F(Accessors, TheUsersContextAndTheResetFlagNeedAnOpenAdapter) {
  int context = 0;
  EXPECT_EQ(OxlSetAdapterAppContext(handle, &context), 0u);
  EXPECT_EQ(OxlGetAdapterAppContext(handle), &context);
  EXPECT_EQ(OxlSetAdapterAppContext(&stray, &context), kInvalid);
  // A refused call must leave the record as it was.
  EXPECT_EQ(stray.AppContext, nullptr);
  EXPECT_EQ(OxlGetAdapterAppContext(&stray), nullptr);
  EXPECT_EQ(OxlSetSkipFifoPartitionOnReset(handle, TRUE), 0u);
  EXPECT_EQ(handle->SkipFifoPartitionReset, TRUE);
  EXPECT_EQ(OxlSetSkipFifoPartitionOnReset(&stray, TRUE), kInvalid);
  EXPECT_EQ(stray.SkipFifoPartitionReset, FALSE);
}

TEST_F(Accessors, SmallOperationsBesideTheRecord) {
  EXPECT_TRUE(OxlIsDriverlessMode());
  EXPECT_EQ(OxlGetMultipleReceiveQueueConfig(), 0u);
  EXPECT_EQ(OxlConfigureMultipleReceiveQueues(), 0u);
  EXPECT_FALSE(OxlIsAsfDevice());
  // The vendor 0x9999 plays no part, only the device ID is looked up in the list.
  OXL_ADAPTER_VENDOR_INFO embedded{0x9999, OXL_EMBEDDED_DEVICE_IDS[3], 0, 0, 0};  // any vendor
  EXPECT_TRUE(OxlIsEmbeddedDevice(&embedded));
  PCI_DEVICE header{};
  header.DeviceId = 0x7A01;
  EXPECT_FALSE(OxlIsEmbeddedDevice(&header));
  EXPECT_FALSE(OxlIsEmbeddedDevice(nullptr));

  header.VendorId = 0x1111;
  header.SubsystemId = 0x2222;
  header.RevisionId = 3;
  // A field with all bits set means keep what the header holds. Vendor, subsystem and revision
  // therefore stay 0x1111, 0x2222 and 3, while device and subsystem vendor become 0x7A02 and
  // 0xABCD.
  OXL_ADAPTER_VENDOR_INFO ids{0xFFFF, 0x7A02, 0xABCD, 0xFFFF, 0xFF};
  EXPECT_EQ(OxlModifyPciDeviceStructure(&header, &ids), 0u);
  EXPECT_EQ(header.VendorId, 0x1111);
  EXPECT_EQ(header.DeviceId, 0x7A02);
  EXPECT_EQ(header.SubsystemVendorId, 0xABCD);
  EXPECT_EQ(header.SubsystemId, 0x2222);
  EXPECT_EQ(header.RevisionId, 3);
  EXPECT_EQ(OxlModifyPciDeviceStructure(nullptr, &ids), 1u);
  EXPECT_EQ(OxlModifyPciDeviceStructure(&header, nullptr), 1u);
}

}  // namespace
}  // namespace oxltest
