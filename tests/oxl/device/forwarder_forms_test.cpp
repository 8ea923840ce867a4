// The forwarders' own forms: queue checks, fallbacks for an empty slot,
// outputs set before the slot runs, the argument rules of single rows and
// their debug lines.
#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/os/oxl_debug.h"
#include "tests/oxl/device/device_test.h"

namespace oxltest {
namespace {

// Opens an adapter whose module fills a chosen few slots with recorders, then calls the public
// forwarders on it with good and bad arguments. A status equal to slotAnswer(n) shows that the
// call reached the recorder in slot n; 1, kInvalid or kNotImplemented shows that the forwarder
// answered by itself. The tests set the module's fill callback before they open the adapter,
// mostly through openWith, and release the handle at the end. The fixture's value and data only
// lend the calls an output and a buffer.
constexpr OXL_STATUS kInvalid = OxlCodeValue(OXL_CODE_INVALID_ADAPTER_HANDLE);
constexpr OXL_STATUS kNotImplemented = OxlCodeValue(OXL_CODE_NOT_IMPLEMENTED);

class Forms : public DeviceTest {
 protected:
  // An adapter whose module fills the given slots with recorders.
  OXL_ADAPTER_HANDLE openWith(std::vector<UINT32> slots, UINT32 maxPacketSize = 0) {
    // A failed start gives a null handle, so callers assert on the handle before using it.
    if (startDriverless() != 0) return nullptr;
    // Must be set before open(), which has the module fill the record. The captures are copies
    // because the callback stays stored in the module after this function has returned.
    cardModule().fill = [slots, maxPacketSize](OXL_ADAPTER_STRUCTURE& record) {
      for (UINT32 slot : slots) fillSlot(record.NdiFunctions, slot);
      record.MaxPacketSize = maxPacketSize;
    };
    return open(0);
  }
  UINT32 value = 0;
  UINT8 data[64] = {};
};

TEST_F(Forms, AnAdapterWithoutQueueCountsHasOneQueue) {
  OXL_ADAPTER_HANDLE handle = openWith({54, 61, 152, 167});
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(OxlGetTxQueueCount(handle), 1u);
  EXPECT_EQ(OxlGetRxQueueCount(handle), 1u);
  // The default of one queue needs a valid handle; a null one counts zero queues.
  EXPECT_EQ(OxlGetTxQueueCount(nullptr), 0u);
  EXPECT_EQ(OxlTransmitDataOnQueue(handle, 0, data, 4, &value), slotAnswer(54));
  // With one queue, index 1 is out of range, and the forwarder refuses it although slot 54 is
  // filled. The two calls below refuse the same index with 1 instead of kInvalid, so the code
  // depends on the operation.
  EXPECT_EQ(OxlTransmitDataOnQueue(handle, 1, data, 4, &value), kInvalid);
  EXPECT_EQ(OxlTransmitPackets(handle, 1, data, 4, 1, &value), 1u);
  EXPECT_EQ(OxlGetReceiveResourceCountOnQueue(handle, 1, &value), 1u);
  EXPECT_EQ(OxlGetReceiveResourceCountOnQueue(handle, 0, &value), slotAnswer(61));
  // Queue 0 may be selected where the module has no selection; no other queue.
  EXPECT_EQ(OxlSetCurrentRxQueue(handle, 0), 0u);
  EXPECT_EQ(OxlSetCurrentRxQueue(handle, 1), kNotImplemented);
  // No range check here: queue 1 is passed to slot 152 although the adapter reports a single
  // queue.
  EXPECT_EQ(OxlSetCurrentTxQueue(handle, 1), slotAnswer(152));
  EXPECT_EQ(OxlReleaseAdapter(handle), 0u);
}

TEST_F(Forms, QueueZeroFallsBackToTheWholeControlStructure) {
  OXL_ADAPTER_HANDLE handle = openWith({147});
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(OxlGetTxControlStructureForQueue(handle, 0, data), slotAnswer(147));
  // The fallback to slot 147 holds for queue 0 alone; another queue must not be given the whole
  // structure as if it were its own.
  EXPECT_EQ(OxlGetTxControlStructureForQueue(handle, 1, data), kNotImplemented);
  EXPECT_EQ(OxlGetTxControlStructureForQueue(handle, 0, nullptr), 1u);
  EXPECT_EQ(OxlGetRxControlStructureForQueue(handle, 0, data), kNotImplemented);
  EXPECT_EQ(OxlReleaseAdapter(handle), 0u);
}

TEST_F(Forms, PacketsAreLoadedOnlyInWholePacketsThatFit) {
  OXL_ADAPTER_HANDLE handle = openWith({165, 180}, 1000);
  ASSERT_NE(handle, nullptr);
  struct Case {
    UINT32 total, packet;
    bool forwarded;
  };
  // A load needs a nonzero total that is a multiple of the packet size: 3000 / 700 leaves 200, and
  // 999 holds no whole packet of 1000. 1500 divides 3000 evenly, so just the limit of 1000 set at
  // open refuses it. A total of 0 also leaves no remainder and needs its own test, as does a
  // packet size of 0, which cannot be divided by.
  const Case cases[] = {
      {3000, 1000, true}, {3000, 700, false}, {1000, 1000, true}, {999, 1000, false},
      {3000, 1500, false},  // larger than the adapter's packets
      {0, 1000, false},   {3000, 0, false},
  };
  for (const Case& c : cases) {
    OXL_STATUS status = OxlLoadPackets(handle, 0, data, c.total, c.packet, &value);
    EXPECT_EQ(status, c.forwarded ? slotAnswer(165) : 1u) << c.total << "/" << c.packet;
  }
  EXPECT_EQ(OxlLoadPackets(handle, 1, data, 3000, 1000, &value), 1u);
  EXPECT_EQ(OxlLoadPackets(handle, 0, nullptr, 3000, 1000, &value), 1u);
  EXPECT_NE(lastCallOf(180), nullptr);  // the size was recomputed first

  UINT32 size = 0;
  EXPECT_EQ(OxlGetMaxPacketSize(handle, &size), 0u);
  EXPECT_EQ(size, 1000u);
  // A null output is answered with kInvalid here, where OxlLoadPackets answers a null buffer with
  // 1.
  EXPECT_EQ(OxlGetMaxPacketSize(handle, nullptr), kInvalid);
  EXPECT_EQ(OxlReleaseAdapter(handle), 0u);
}

TEST_F(Forms, WithoutAModuleAnswerTheCapabilityOutputsAreCleared) {
  OXL_ADAPTER_HANDLE handle = openWith({});
  ASSERT_NE(handle, nullptr);
  // Nonzero start values make the clearing visible.
  UINT32 offset = 9, mask = 9, tableOffset = 9;
  OXL_PHYSICAL_ADDRESS bar = 9;
  BOOLEAN present = TRUE;
  EXPECT_EQ(OxlGetMsiCapabilities(handle, &offset, &present), kNotImplemented);
  EXPECT_EQ(offset, 0u);
  EXPECT_EQ(present, FALSE);
  present = TRUE;
  EXPECT_EQ(OxlGetMsiXCapabilities(handle, &mask, &bar, &tableOffset, &offset, &present), kNotImplemented);
  EXPECT_EQ(mask + bar + tableOffset + offset + present, 0u);
  // NULL outputs come first; an invalid handle after them.
  EXPECT_EQ(OxlGetMsiCapabilities(nullptr, nullptr, &present), 1u);
  EXPECT_EQ(OxlGetMsiCapabilities(nullptr, &offset, &present), kInvalid);
  // Unlike the MSI call above, the MSI-X form answers a null handle with 1.
  EXPECT_EQ(OxlGetMsiXCapabilities(nullptr, &mask, &bar, &tableOffset, &offset, &present), 1u);

  UINT32 pools = 0, queues = 0;
  BOOLEAN enabled = FALSE;
  EXPECT_EQ(OxlGetNoOfVmdqPoolsSupported(handle, &pools, &queues, &enabled), 0u);
  // The defaults are one pool, one queue and TRUE, which add up to 3.
  EXPECT_EQ(pools + queues + enabled, 3u);
  pools = queues = 0;
  // Pools and queues get their defaults even when the call fails: 1 + 1 = 2.
  EXPECT_EQ(OxlGetNoOfVmdqPoolsSupported(nullptr, &pools, &queues, nullptr), kInvalid);
  EXPECT_EQ(pools + queues, 2u);
  EXPECT_EQ(OxlReleaseAdapter(handle), 0u);
}

TEST_F(Forms, SingleRowsKeepTheirArgumentRules) {
  OXL_ADAPTER_HANDLE handle = openWith({10, 21, 23, 187, 212});
  ASSERT_NE(handle, nullptr);
  UINT8 descriptor[32] = {};
  EXPECT_EQ(OxlSendAdminQCmd(handle, descriptor, sizeof descriptor, nullptr, 0, FALSE), slotAnswer(10));
  // Buffer and length must agree: a buffer of length 0 and a null buffer of length 8 are both
  // refused, as is an empty descriptor.
  EXPECT_EQ(OxlSendAdminQCmd(handle, descriptor, sizeof descriptor, data, 0, FALSE), 1u);
  EXPECT_EQ(OxlSendAdminQCmd(handle, descriptor, sizeof descriptor, nullptr, 8, FALSE), 1u);
  EXPECT_EQ(OxlSendAdminQCmd(handle, descriptor, 0, data, 8, FALSE), 1u);

  // A table of 0x7018 bytes: dword 0x1C05 is its last; 4 x 0x40000001 wraps to 4 in 32 bits.
  EXPECT_EQ(OxlReadMsixMemory32(handle, 0x1C05, &value), slotAnswer(21));
  EXPECT_EQ(OxlReadMsixMemory32(handle, 0x1C06, &value), 1u);
  EXPECT_EQ(OxlReadMsixMemory32(handle, 0x40000001, &value), 1u);

  OXL_ULT_DATA ult;
  std::memset(&ult, 0xEE, sizeof ult);
  EXPECT_EQ(OxlGetUltData(handle, &ult), slotAnswer(187));
  EXPECT_EQ(ult.Raw, 0u);  // zeroed before the module filled it

  EXPECT_EQ(OxlReadDescriptorCache32(handle, 0, nullptr), 1u);  // a NULL output is no success
  EXPECT_EQ(OxlReadDescriptorCache32(nullptr, 0, &value), kInvalid);
  EXPECT_EQ(OxlReleaseAdapter(handle), 0u);
}

TEST_F(Forms, AltRamAddressesAreCheckedAgainstItsSize) {
  ASSERT_EQ(startDriverless(), 0u);
  cardModule().fill = [](OXL_ADAPTER_STRUCTURE& record) {
    fillSlot(record.NdiFunctions, 288);
    // Replaces the recorder for the size query, since the range checks need a real size in the
    // output.
    record.NdiFunctions.OxlFuncGetAltRamSize = [](OXL_ADAPTER_HANDLE, UINT32* size) -> OXL_STATUS {
      *size = 0x100;
      return OXL_SUCCESS;
    };
  };
  OXL_ADAPTER_HANDLE handle = open(0);
  ASSERT_NE(handle, nullptr);
  UINT32 buffer[4] = {};
  // 0xFC + 4 = 0x100 just reaches the end. Below, 0xFC + 0xFFFFFFFF would wrap to 0xFB in 32 bits
  // and look valid, so the sum must not be formed that way.
  EXPECT_EQ(OxlReadAltRam(handle, 0xFC, 4, buffer), slotAnswer(288));
  EXPECT_EQ(OxlReadAltRam(handle, 0xFD, 4, buffer), 1u);  // the count runs past the end
  EXPECT_EQ(OxlReadAltRam(handle, 0x100, 4, buffer), 1u);
  EXPECT_EQ(OxlReadAltRam(handle, 0xFC, 0xFFFFFFFF, buffer), 1u);  // no wrap back into range
  EXPECT_EQ(OxlReadAltRam(handle, 0, 4, nullptr), 1u);
  EXPECT_EQ(OxlWriteAltRam(handle, 0, 4, buffer), kNotImplemented);
  EXPECT_EQ(OxlReleaseAdapter(handle), 0u);
}

TEST_F(Forms, RegisterAndEepromAccessesAreLogged) {
  OXL_ADAPTER_HANDLE handle = openWith({14, 17});
  ASSERT_NE(handle, nullptr);
  // The read has to succeed for its value to be logged.
  setSlotAnswer(14, 0);
  setSlotAnswer(17, 0x1234);  // a failing write is not logged
  OxlEnableDebugPrint(OXL_DEBUG_MAC_READ | OXL_DEBUG_MAC_WRITE | OXL_DEBUG_EEPROM | OXL_DEBUG_ENTRY);
  // The recorder leaves the output alone, so this preset value is what the log line shows.
  value = 0xCAFE;
  EXPECT_EQ(OxlReadMacRegister32(handle, 0x5B00, &value), 0u);
  EXPECT_EQ(OxlWriteMacRegister32(handle, 0x10, 1), 0x1234u);
  UINT16 word = 0;
  // The EEPROM slot is empty, and this failure is logged, unlike that of the register write.
  EXPECT_EQ(OxlReadEeprom16(handle, 7, &word), kNotImplemented);
  EXPECT_EQ(OxlSetMphyGbeMode(nullptr), 1u);
  std::string log = driverLog();
  EXPECT_NE(log.find("Read MAC Register offset 0x00005b00 = 0x0000cafe"), std::string::npos) << log;
  EXPECT_EQ(log.find("Write MAC Register"), std::string::npos) << log;
  EXPECT_NE(log.find("Read from word 7 failed code c86a0003 Not Implemented"), std::string::npos) << log;
  EXPECT_NE(log.find("Enter OxlSetMphyGbeMode function"), std::string::npos) << log;  // before the handle test
  EXPECT_EQ(OxlReleaseAdapter(handle), 0u);
}

}  // namespace
}  // namespace oxltest
