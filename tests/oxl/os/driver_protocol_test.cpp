// The request wrappers: what they send and what they make of the answer,
// with and without a connection.
#include <cstring>
#include <string>

#include "oxl/os/oxl_driver.h"
#include "oxl/os/oxl_location.h"
#include "oxl/os/oxl_memory.h"
#include "oxl/os/oxl_os.h"
#include "oxl/os/oxl_status.h"
#include "tests/oxl/os/oxl_test.h"

namespace {

using oxltest::OxlTest;

const OXL_DEVICE_LOCATION kCard = OxlPciLocation(0, 1, 0, 0);

// EXPECT_EQ takes its arguments by reference, which cannot bind to a field of a packed structure.
// Returning the field by value gives it a copy to compare.
template <typename T>
T v(T field) {
  return field;
}

// The layer is never started here, so no request can be delivered and each wrapper answers what it
// had set beforehand. Those values differ: a configuration read answers 0 with a value of 0, while
// a mapping answers 1.
TEST_F(OxlTest, WithoutAConnectionWrappersAnswerTheirPresets) {
  UINT32 value = 7;
  EXPECT_EQ(_OxlOSReadPciConfig32Ioctl(&kCard, 0, &value), 0u);
  EXPECT_EQ(value, 0u);
  // The pointer starts out non-null so that the check below proves the wrapper cleared it, and a
  // caller cannot go on to use a stale mapping.
  void* mapped = reinterpret_cast<void*>(1);
  UINT32 length = 16;
  EXPECT_EQ(OxlMmapAddressIoctl(&mapped, 0x1000, &length), 1u);
  EXPECT_EQ(mapped, nullptr);
  EXPECT_EQ(OxlUnmapAddressIoctl(nullptr, 0, 0), 1u);
  EXPECT_EQ(OxlDebugPrintIoctl("text"), OxlCodeValue(OXL_CODE_DEBUG_PRINT_FAILED));
  UINT32 domain = 0;
  EXPECT_EQ(OxlGetOsRunDomain(&domain), OxlCodeValue(OXL_CODE_IOCTL_FAILED));
  EXPECT_EQ(_OxlDriverGetReferenceCount(), 0u);
  EXPECT_EQ(OxlReadRegister32Ioctl(reinterpret_cast<void*>(0x1000)), 0u);
  OXL_OS_DEVICE_CONTEXT context{};
  OXL_DEVICE device{};
  EXPECT_EQ(_OxlRequestDeviceResourceIoctl(&context, &kCard, &device), 1u);
  UINT8 byte = 9;
  EXPECT_EQ(_OxlOsReadPciExByteIoctl(&kCard, 4, &byte), 0u);
  EXPECT_EQ(byte, 0);
  // 4096 is one past the last offset of the 4 KiB extended configuration space.
  EXPECT_EQ(_OxlOsWritePciExByteIoctl(&kCard, 4096, 0), 1u);
  // None of the calls above may have reached the driver model.
  EXPECT_EQ(driver.totalRequests(), 0u);
}

TEST_F(OxlTest, ARequestTheDriverRefusesIsNotAnsweredAsSuccess) {
  ASSERT_EQ(startWithDriver(), 0u);
  // The buffer is filled with this value before each call, so a write into it shows.
  constexpr UINT8 kUntouched = 0xEE;
  UINT8 bytes[256];
  // Both bytes must still hold the fill. A successful read has to change only one of them, which
  // lets the same check serve the wrappers that read a single byte.
  auto untouched = [&] { return bytes[0] == kUntouched && bytes[1] == kUntouched; };
  // The family and function name the request to fail, and reads tells whether the call fills the
  // buffer. The lambdas capture nothing, so they convert to plain function pointers and can use
  // only their argument and kCard.
  struct Case {
    unsigned long family;
    UINT64 function;
    OXL_STATUS (*call)(UINT8* bytes);
    bool reads;
  } cases[] = {
      {OXL_IOCTL_PCI, OXL_FN_PCI_DEVICE_LIST,
       [](UINT8* b) {
         UINT16 count = 2;
         return _OxlReadPciDeviceIoctl(reinterpret_cast<OXL_DEVICE_LOCATION*>(b), &count);
       },
       true},
      {OXL_IOCTL_PCI, OXL_FN_PCI_FILL_CONFIG, [](UINT8* b) { return _OxlFillPciConfigSpecIoctl(&kCard, 16, b); }, true},
      {OXL_IOCTL_PCI, OXL_FN_PCI_READ_CONFIG32,
       [](UINT8* b) {
         UINT32 value = 0;
         OXL_STATUS status = _OxlOSReadPciConfig32Ioctl(&kCard, 0, &value);
         if (value != 0xFFFFFFFF) std::memcpy(b, &value, 4);  // a failed read leaves all ones
         return status;
       },
       true},
      {OXL_IOCTL_PCI, OXL_FN_PCI_WRITE_CONFIG32, [](UINT8*) { return _OxlOSWritePciConfig32Ioctl(&kCard, 1, 6); },
       false},
      {OXL_IOCTL_PCI, OXL_FN_PCI_WRITE_CONFIG_VARIABLE,
       [](UINT8*) { return _OxlOSWritePciConfigVariableIoctl(&kCard, 1, 1, 6); }, false},
      {OXL_IOCTL_ADAPTER, OXL_FN_READ_PCIEX_BYTE, [](UINT8* b) { return _OxlOsReadPciExByteIoctl(&kCard, 0, b); },
       true},
      {OXL_IOCTL_ADAPTER, OXL_FN_WRITE_PCIEX_BYTE, [](UINT8*) { return _OxlOsWritePciExByteIoctl(&kCard, 4, 6); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    // Only this one request fails, so the status cannot come from some other request being
    // refused.
    driver.faults.failing = {{c.family, c.function}};
    std::memset(bytes, kUntouched, sizeof bytes);
    // The driver's refusal must come back as an error, never as the value set beforehand, which
    // for some of these wrappers is 0 without a connection.
    EXPECT_EQ(c.call(bytes), OxlCodeValue(OXL_CODE_IOCTL_FAILED));
    if (c.reads) {
      EXPECT_TRUE(untouched());
    }
    // Taken, the same request succeeds.
    driver.faults.failing.clear();
    // The fill is renewed so that any change seen afterwards belongs to the second call.
    std::memset(bytes, kUntouched, sizeof bytes);
    // This half guards against a wrapper that passes the first half by failing whatever the driver
    // does.
    EXPECT_EQ(c.call(bytes), 0u);
    if (c.reads) {
      EXPECT_FALSE(untouched());
    }
  }
}

TEST_F(OxlTest, DebugTextReachesTheDriverCutTo199Characters) {
  ASSERT_EQ(startWithDriver(), 0u);
  // 250 characters are cut rather than refused: the call still succeeds, and 199 characters with
  // their terminator make 200 bytes.
  EXPECT_EQ(OxlDebugPrintIoctl(std::string(250, 'd').c_str()), 0u);
  ASSERT_EQ(driver.debugTexts.size(), 1u);
  EXPECT_EQ(driver.debugTexts[0], std::string(199, 'd'));
  _OxlEnableDebugPrintIoctl(TRUE);
  EXPECT_TRUE(driver.debugPrintEnabled);
}

TEST_F(OxlTest, TheDriverListsDevicesAndConfigurationHeaders) {
  ASSERT_EQ(startWithDriver(), 0u);
  EXPECT_EQ(_OxlReadPciDeviceCountIoctl(), 4u);
  OXL_DEVICE_LOCATION list[3] = {};
  // The driver knows of four devices but the caller has room for three, so the listing must stop
  // at the caller's count.
  UINT16 count = 3;  // a payload of 72 bytes
  ASSERT_EQ(_OxlReadPciDeviceIoctl(list, &count), 0u);
  EXPECT_EQ(count, 3u);
  // The slot number holds the bus in its low byte and the device in the next: device 0x1C on bus 0
  // gives 0x1C00, and device 0 on bus 1 gives 1.
  EXPECT_EQ(OxlSlotIdOf(list[1]), 0x00001C00u);
  EXPECT_EQ(OxlSlotIdOf(list[2]), 0x00000001u);
  EXPECT_EQ(_OxlReadPciDeviceIoctl(nullptr, &count), 1u);
  UINT8 header[256] = {};
  ASSERT_EQ(_OxlFillPciConfigSpecIoctl(&kCard, 16, header), 0u);
  // Bytes 2 and 3 are the device ID, low byte first, so 0x01 and 0x7A read as 0x7A01.
  EXPECT_EQ(header[2], 0x01);
  EXPECT_EQ(header[3], 0x7A);
  // The header is filled again because the call for the absent device must leave the buffer as it
  // was, not merely return an error.
  std::memset(header, 0xEE, sizeof header);
  OXL_DEVICE_LOCATION absent = OxlPciLocation(0, 8, 0, 0);
  EXPECT_EQ(_OxlFillPciConfigSpecIoctl(&absent, 16, header), OxlCodeValue(OXL_CODE_INVALID_PCI_SLOT));
  EXPECT_EQ(header[0], 0xEE);
}

TEST_F(OxlTest, AConfigurationFillCopiesOnlyTheDwordsAskedFor) {
  ASSERT_EQ(startWithDriver(), 0u);
  // All 64 dwords are read once as the reference that the shorter reads are compared with.
  UINT8 whole[256] = {};
  ASSERT_EQ(_OxlFillPciConfigSpecIoctl(&kCard, 64, whole), 0u);
  // The counts take in both ends: 0 must write nothing at all, 63 is one dword short of the header
  // and 64 is all of it.
  for (UINT32 count : {0u, 1u, 16u, 63u, 64u}) {
    // The caller's buffer ends after its count dwords; a guard follows.
    UINT8 buffer[256 + 16];
    std::memset(buffer, 0xEE, sizeof buffer);
    ASSERT_EQ(_OxlFillPciConfigSpecIoctl(&kCard, count, buffer), 0u) << count;
    EXPECT_EQ(std::memcmp(buffer, whole, 4 * count), 0) << count;
    // The check starts at the first byte not asked for. With a count of 63 that is byte 252, so a
    // wrapper that copied the whole header would fail here.
    for (size_t at = 4 * count; at < sizeof buffer; ++at) ASSERT_EQ(buffer[at], 0xEE) << count << " at " << at;
  }
}

TEST_F(OxlTest, ResourcesSkipTheEmptyEntries) {
  sim::PciFunction& f = machine.addPci({0, 2, 0, 0}, 0x1AB4, 0x1F00);
  // Entries 1 and 4 stay empty. The wrapper has to close the gaps, so entries 0, 2, 3 and 5 arrive
  // as resources 0 to 3 in the same order. The flag 0x200 marks memory and 0x100 marks I/O ports,
  // as in Linux.
  f.resources[0] = {0xF0000000, 0xF0000FFF, 0x200};
  f.resources[2] = {0xF1000000, 0xF1000FFF, 0x200};
  f.resources[3] = {0xE000, 0xE01F, 0x100};
  f.resources[5] = {0xF2000000, 0xF2000FFF, 0x200};
  // This has to be set before the layer starts, for the log checks below.
  setenv("WJ_DEBUG_LOG", "0x00800200", 1);
  ASSERT_EQ(startWithDriver(), 0u);
  OXL_OS_DEVICE_CONTEXT context{};
  OXL_DEVICE device{};
  OXL_DEVICE_LOCATION location = OxlPciLocation(0, 2, 0, 0);
  ASSERT_EQ(_OxlRequestDeviceResourceIoctl(&context, &location, &device), 0u);
  EXPECT_EQ(v(device.ResourceCount), 4u);
  const UINT64 addresses[] = {0xF0000000, 0xF1000000, 0xE000, 0xF2000000};
  const UINT32 types[] = {OXL_IO_TYPE_MEM, OXL_IO_TYPE_MEM, OXL_IO_TYPE_IO, OXL_IO_TYPE_MEM};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(v(device.IoResource[i].MemoryAddress), addresses[i]) << i;
    EXPECT_EQ(static_cast<UINT32>(v(device.IoResource[i].Type)), types[i]) << i;
  }
  // The context takes over the driver's handle for this device.
  EXPECT_EQ(context.KernelDevice, driver.kernelDevice({0, 2, 0, 0}));
  EXPECT_TRUE(f.enabled);  // claimed
  std::string log = driverLog();
  EXPECT_NE(log.find("Request pci memory regions.\n"), std::string::npos);
  // The address is logged as two 32-bit halves, and this is the third entry, reported second.
  EXPECT_NE(log.find("The Ioresource returned 00000000'f1000000, of type 2\n"), std::string::npos) << log;
  EXPECT_NE(log.find("The PCi BAR resource count and the system resource count do not match\n"), std::string::npos);

  // Only reporting them leaves the function as it was.
  OXL_OS_DEVICE_CONTEXT other{};
  OXL_DEVICE card{};
  // The call fills the same kind of structure but does not claim the device, so the card must
  // still be disabled afterwards.
  ASSERT_EQ(_OxlFillDeviceResourceIoctl(&other, &kCard, &card), 0u);
  EXPECT_EQ(v(card.ResourceCount), 1u);
  EXPECT_FALSE(machine.pci({0, 1, 0, 0})->enabled);
  // A missing device or a missing context is refused with 1.
  EXPECT_EQ(_OxlFillDeviceResourceIoctl(&other, &kCard, nullptr), 1u);
  EXPECT_EQ(_OxlFillDeviceResourceIoctl(nullptr, &kCard, &card), 1u);
  EXPECT_NE(driverLog().find("ERROR: DeviceContext is NULL\n"), std::string::npos);
}

TEST_F(OxlTest, AnAdapterIsMarkedInUseOnce) {
  ASSERT_EQ(startWithDriver(), 0u);
  OXL_OS_DEVICE_CONTEXT context{};
  EXPECT_EQ(_OxlIsAdapterInUse(&kCard), 0);
  // These two calls do not answer a status: nonzero means the mark was changed and 0 means it was
  // not.
  EXPECT_NE(_OxlMarkAdapterInUse(&context, &kCard, TRUE), 0);
  // The context remembers that it holds the mark, beside the driver's own record of the card.
  EXPECT_EQ(context.MarkedInUse, TRUE);
  EXPECT_EQ(_OxlIsAdapterInUse(&kCard), 1);
  OXL_OS_DEVICE_CONTEXT second{};
  EXPECT_EQ(_OxlMarkAdapterInUse(&second, &kCard, TRUE), 0);  // someone holds it
  // The mark is given up through the context that took it, and both records must then agree.
  EXPECT_NE(_OxlMarkAdapterInUse(&context, &kCard, FALSE), 0);
  EXPECT_EQ(context.MarkedInUse, FALSE);
  EXPECT_FALSE(driver.inUse({0, 1, 0, 0}));
}

TEST_F(OxlTest, TheUserCountFollowsTheRequests) {
  ASSERT_EQ(startWithDriver(), 0u);
  // Starting the layer has already counted this process as one user.
  EXPECT_EQ(_OxlDriverGetReferenceCount(), 1u);
  _OxlDriverIncrementReferenceCount();
  EXPECT_EQ(_OxlDriverGetReferenceCount(), 2u);
  _OxlDriverDecrementReferenceCount();
  // The model's own count is read here, so the result does not rest on another request.
  EXPECT_EQ(driver.users, 1u);
}

// Each request takes a value from the caller that must arrive in the driver unchanged. The model
// keeps it under the request's number, and four different values are used so that a mix-up between
// requests would show.
TEST_F(OxlTest, ExtendedRequestsCarryTheirContextValue) {
  ASSERT_EQ(startWithDriver(), 0u);
  void* mapped = nullptr;
  UINT32 length = 64;
  ASSERT_EQ(OxlMmapAddressExIoctl(&mapped, 0xF0000, &length, 0x77), 0u);
  EXPECT_EQ(driver.contexts[57], 0x77u);
  // The kernel address translates back to the physical address that was mapped.
  EXPECT_EQ(OxlGetPhysicalMemoryAddressExIoctl(mapped), 0xF0000u);
  char signature[5] = {};
  // Four bytes are copied into a zeroed array of five, so the text is still terminated for the
  // comparison.
  OxlKtoUMemcpyIoctl(signature, mapped, 4);
  EXPECT_STREQ(signature, "_SM_");
  EXPECT_EQ(OxlUnmapAddressExIoctl(mapped, 0xF0000, 64, 0x78), 0u);
  EXPECT_EQ(driver.contexts[58], 0x78u);
  // Mapping without a place for the result and unmapping a null address are both refused.
  EXPECT_EQ(OxlMmapAddressExIoctl(nullptr, 0, &length, 0), 1u);
  EXPECT_EQ(OxlUnmapAddressExIoctl(nullptr, 0, 0, 0), 1u);
  OXL_PHYSICAL_ADDRESS physical = 0;
  void* kernel = _OxlAllocateMemoryNonPagedExIoctl(128, 8, &physical, 0x99);
  ASSERT_NE(kernel, nullptr);
  EXPECT_EQ(driver.contexts[55], 0x99u);
  _OxlFreeMemoryNonPagedExIoctl(kernel, 0x9A);
  EXPECT_EQ(driver.contexts[56], 0x9Au);
  // The allocation and the mapping made above must both be gone, so each release has to reach the
  // driver and not just return.
  EXPECT_EQ(driver.liveAllocations(), 0u);
  EXPECT_EQ(driver.liveMappings(), 0u);
}

TEST_F(OxlTest, InterruptRequestsNameAContextBlock) {
  ASSERT_EQ(startWithDriver(), 0u);
  void* block = _OxlAllocateMemoryNonPagedIoctl(24, 8, nullptr);
  ASSERT_NE(block, nullptr);
  // The block says what it is before its interrupt is connected.
  UINT8 contents[24] = {0x5A, 0xBA, 0xBA, 0xA5};
  // The block is kernel memory, so its contents are sent through the driver instead of being
  // written directly.
  OxlUtoKMemcpyIoctl(block, contents, sizeof contents);
  OXL_DRIVER_REQUEST<OXL_INTERRUPT_PAYLOAD> request{};
  OxlPrepareRequest(&request, OXL_FN_CONNECT_INTERRUPT);
  // The status starts as an error, so the 0 checked below can only have been written by the
  // driver.
  request.Data.Status = OXL_BAD_PARAMETER;
  request.Data.KernelModeContext = reinterpret_cast<UINT64>(block);
  // A true result says only that the request was delivered; what the driver made of it is in the
  // status, so both are checked.
  EXPECT_TRUE(OxlSendRequest(OXL_IOCTL_INTERRUPTS, &request));
  EXPECT_EQ(v(request.Data.Status), 0u);
}

TEST_F(OxlTest, TheDriverKeepsTime) {
  ASSERT_EQ(startWithDriver(), 0u);
  // The clock is moved off its present value first, so that a time stamp fixed at its starting
  // point would not match.
  machine.clock().advanceBy(42 * sim::kMillisecond);
  EXPECT_EQ(OxlGetTimeStampIoctl(), machine.clock().now());
  uint64_t before = machine.clock().now();
  OxlDelayMicrosecondsIoctl(1500);
  // The delay must pass on the simulated clock, and for exactly the 1500 microseconds asked for.
  EXPECT_EQ(machine.clock().now() - before, 1500 * sim::kMicrosecond);
}

}  // namespace
