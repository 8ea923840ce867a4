/*
 * Turns each service of the helper driver into a typed request record, sends it by ioctl and reads
 * the answer from the same record. Port, register, mapping, memory and timing requests use the
 * OS-services command, bus and configuration requests the PCI command, and device ownership,
 * resources, DMA and reference counts the adapter command. The helpers at the top fill the payload
 * shapes that several calls share, and the public functions add the function code and narrow the
 * result. Records start zeroed, so a reply field that is not preset reads 0 when no driver
 * answers. Status fields are therefore either preset to an error or judged together with the send
 * result by answered().
 */
#include "oxl/os/oxl_driver.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_memory.h"
#include "oxl/os/oxl_os.h"
#include "oxl/os/oxl_status.h"
#include "platform/sys.h"

namespace {

// The records carry pointers as 64-bit numbers; these two convert between the forms without
// touching the memory behind them.
UINT64 addressOf(const void* pointer) { return reinterpret_cast<UINT64>(pointer); }
void* pointerOf(UINT64 address) { return reinterpret_cast<void*>(address); }

// The braces zero the whole record, the reply fields included. payloadSize is the size announced
// to the driver and can be given explicitly where it should not follow sizeof.
template <typename Payload>
OXL_DRIVER_REQUEST<Payload> makeRequest(UINT64 function, UINT32 payloadSize = sizeof(Payload)) {
  OXL_DRIVER_REQUEST<Payload> request{};
  OxlPrepareRequest(&request, function, payloadSize);
  return request;
}

// One 32-bit reply field serves all port widths; the callers cut it to theirs. A read that gets no
// answer yields 0, which cannot be told from a port that really holds 0.
UINT32 readPort(UINT64 function, PORT_ADDR port) {
  auto request = makeRequest<OXL_PORT_READ_PAYLOAD>(function);
  request.Data.Port = port;
  OxlSendRequest(OXL_IOCTL_OS_SERVICES, &request);
  return request.Data.Value;
}

// The value is widened to 32 bits, and the function code alone tells the driver how wide the write
// is. The result stays 0 without an answer.
UINT8 writePort(UINT64 function, PORT_ADDR port, UINT32 value) {
  auto request = makeRequest<OXL_PORT_WRITE_PAYLOAD>(function);
  request.Data.Port = port;
  request.Data.Value = value;
  OxlSendRequest(OXL_IOCTL_OS_SERVICES, &request);
  return request.Data.Result;
}

// The address is only passed on as a number; the access itself happens in the driver.
UINT32 readRegister(UINT64 function, void* address) {
  auto request = makeRequest<OXL_REGISTER_READ_PAYLOAD>(function);
  request.Data.Address = addressOf(address);
  OxlSendRequest(OXL_IOCTL_OS_SERVICES, &request);
  return request.Data.Value;
}

UINT8 writeRegister(UINT64 function, void* address, UINT32 value) {
  auto request = makeRequest<OXL_REGISTER_WRITE_PAYLOAD>(function);
  request.Data.Address = addressOf(address);
  request.Data.Value = value;
  OxlSendRequest(OXL_IOCTL_OS_SERVICES, &request);
  return request.Data.Result;
}

// Serves mapping and unmapping alike: a map request passes 0 as mapped and reads the address from
// the reply, an unmap request passes the address to release. The whole record is returned so that
// each caller can take the fields it needs.
OXL_DRIVER_REQUEST<OXL_MMAP_PAYLOAD> mapRequest(UINT64 function, UINT64 mapped, OXL_PHYSICAL_ADDRESS physical,
                                                UINT32 length, UINT64 context) {
  auto request = makeRequest<OXL_MMAP_PAYLOAD>(function);
  // Preset to an error, so a request that gets no answer is not taken for a success.
  request.Data.Status = OXL_BAD_PARAMETER;
  request.Data.MappedAddress = mapped;
  request.Data.PhysicalAddress = physical;
  request.Data.Length = length;
  request.Data.Context = context;
  OxlSendRequest(OXL_IOCTL_OS_SERVICES, &request);
  return request;
}

void* allocateNonPaged(UINT64 function, UINT32 size, UINT32 alignment, OXL_PHYSICAL_ADDRESS* physical,
                       UINT64 context) {
  auto request = makeRequest<OXL_NON_PAGED_PAYLOAD>(function);
  request.Data.Size = size;
  request.Data.Alignment = alignment;
  request.Data.Context = context;
  OxlSendRequest(OXL_IOCTL_OS_SERVICES, &request);
  // Written on failure too, so the caller then finds 0 here and a null pointer as the result.
  if (physical != nullptr) *physical = request.Data.PhysicalAddress;
  return pointerOf(request.Data.KernelAddress);
}

void freeNonPaged(UINT64 function, void* kernelAddress, UINT64 context) {
  auto request = makeRequest<OXL_FREE_NON_PAGED_PAYLOAD>(function);
  request.Data.KernelAddress = addressOf(kernelAddress);
  request.Data.Context = context;
  OxlSendRequest(OXL_IOCTL_OS_SERVICES, &request);
}

// All three atomic operations share one payload type but announce different sizes, which is why
// the size is a parameter. Operations without operands pass 0 for both.
UINT32 atomic(UINT64 function, UINT32 payloadSize, void* address, UINT32 first, UINT32 second) {
  auto request = makeRequest<OXL_ATOMIC_PAYLOAD>(function, payloadSize);
  request.Data.Address = addressOf(address);
  request.Data.FirstOperand = first;
  request.Data.SecondOperand = second;
  OxlSendRequest(OXL_IOCTL_OS_SERVICES, &request);
  return request.Data.Result;
}

// Like memcpy, returns the destination, and does so whether or not the driver made the copy; a
// failure cannot be seen from the result.
void* copy(UINT64 function, void* destination, const void* source, UINT64 length) {
  auto request = makeRequest<OXL_MEMCPY_PAYLOAD>(function);
  request.Data.Source = addressOf(source);
  request.Data.Destination = addressOf(destination);
  request.Data.Length = length;
  OxlSendRequest(OXL_IOCTL_OS_SERVICES, &request);
  return destination;
}

// The status a request answered. One the connected driver refused answered
// nothing: its status field still holds the 0 it was sent with.
OXL_STATUS answered(bool taken, OXL_STATUS status) {
  return !taken && Global_OxlDeviceFileDescriptor != -1 ? OxlCode(OXL_CODE_IOCTL_FAILED) : status;
}

// Used for reading and for decrementing the count; without an answer the result is 0.
UINT32 referenceCount(UINT64 function) {
  auto request = makeRequest<OXL_REFERENCE_COUNT_PAYLOAD>(function);
  OxlSendRequest(OXL_IOCTL_ADAPTER, &request);
  return request.Data.Count;
}

// Asks the driver for the device's I/O resources and copies them into device and context. The
// order matters to callers: nothing is changed before the status check, the resource list is
// updated next, and the kernel device is stored last.
OXL_STATUS deviceResource(UINT64 function, OXL_OS_DEVICE_CONTEXT* context, const OXL_DEVICE_LOCATION* location,
                          OXL_DEVICE* device) {
  if (device == nullptr) {
    OxlMaskedDebugPrint(OXL_DEBUG_ERROR | OXL_DEBUG_STARTUP, "ERROR: Device is NULL\n");
    return OXL_BAD_PARAMETER;
  }
  if (context == nullptr) {
    OxlMaskedDebugPrint(OXL_DEBUG_ERROR | OXL_DEBUG_STARTUP, "ERROR: DeviceContext is NULL\n");
    return OXL_BAD_PARAMETER;
  }
  auto request = makeRequest<OXL_RESOURCE_PAYLOAD>(function);
  // Preset so that an unanswered request leaves at the status check below with device untouched.
  request.Data.Status = OXL_BAD_PARAMETER;
  // Without a location the request goes out with a zeroed one.
  if (location != nullptr) request.Data.Location = *location;
  OxlSendRequest(OXL_IOCTL_ADAPTER, &request);
  for (const OXL_IO_RESOURCE& resource : request.Data.Resources) {
    OxlMaskedDebugPrint(OXL_DEBUG_STARTUP, "The Ioresource returned %08x'%08x, of type %d\n",
                        static_cast<UINT32>(resource.MemoryAddress >> 32), static_cast<UINT32>(resource.MemoryAddress),
                        static_cast<int>(resource.Type));
    OxlMaskedDebugPrint(OXL_DEBUG_STARTUP, "The Status from the ioctl returned  %d\n",
                        static_cast<int>(request.Data.Status));
  }
  if (request.Data.Status != OXL_SUCCESS) return request.Data.Status;
  UINT32 count = 0;
  for (const OXL_IO_RESOURCE& resource : request.Data.Resources) {
    // Unused entries are skipped and the rest moved together: addresses A, 0, B become
    // IoResource[0] = A and IoResource[1] = B. Entries of device behind the new count keep their
    // old contents.
    if (resource.MemoryAddress == 0) continue;
    device->IoResource[count].Type = resource.Type;
    device->IoResource[count].MemoryAddress = resource.MemoryAddress;
    ++count;
  }
  // The driver's count wins over the one already in device; the difference is only logged.
  if (count != device->ResourceCount) {
    OxlMaskedDebugPrint(OXL_DEBUG_ERROR,
                        "The PCi BAR resource count and the system resource count do not match\n");
    device->ResourceCount = count;
  }
  // By now device already has the new resources, but the context keeps its previous KernelDevice.
  if (request.Data.KernelDevice == 0) {
    OxlMaskedDebugPrint(OXL_DEBUG_ERROR, "Did not received pDev pointer to device in kernel.\n");
    return OxlCode(OXL_CODE_PCI_CONFIG_NOT_AVAILABLE);
  }
  context->KernelDevice = request.Data.KernelDevice;
  return OXL_SUCCESS;
}

}  // namespace

// True says only that the ioctl did not fail; whether the operation itself worked is told by the
// payload. Without an open driver nothing is sent. The record must hold the header and the full
// payload, because the reply is written over it.
bool _OxlSendDriverRequest(unsigned long command, void* record) {
  if (Global_OxlDeviceFileDescriptor == -1) return false;
  // The driver answers in the payload; a refused call has answered nothing.
  return sys::ioctl(Global_OxlDeviceFileDescriptor, command, record) != -1;
}

// The narrower reads keep the low 8 or 16 bits of the 32-bit reply.
UINT8 OxlReadPort8Ioctl(PORT_ADDR port) { return static_cast<UINT8>(readPort(OXL_FN_READ_PORT8, port)); }
UINT16 OxlReadPort16Ioctl(PORT_ADDR port) { return static_cast<UINT16>(readPort(OXL_FN_READ_PORT16, port)); }
UINT32 OxlReadPort32Ioctl(PORT_ADDR port) { return readPort(OXL_FN_READ_PORT32, port); }
UINT8 OxlWritePort8Ioctl(PORT_ADDR port, UINT8 value) { return writePort(OXL_FN_WRITE_PORT8, port, value); }
UINT8 OxlWritePort16Ioctl(PORT_ADDR port, UINT16 value) { return writePort(OXL_FN_WRITE_PORT16, port, value); }
UINT8 OxlWritePort32Ioctl(PORT_ADDR port, UINT32 value) { return writePort(OXL_FN_WRITE_PORT32, port, value); }

// Same narrowing as for the ports, with a mapped address in place of a port number.
UINT8 OxlReadRegister8Ioctl(void* address) { return static_cast<UINT8>(readRegister(OXL_FN_READ_REGISTER8, address)); }
UINT16 OxlReadRegister16Ioctl(void* address) {
  return static_cast<UINT16>(readRegister(OXL_FN_READ_REGISTER16, address));
}
UINT32 OxlReadRegister32Ioctl(void* address) { return readRegister(OXL_FN_READ_REGISTER32, address); }
UINT8 OxlWriteRegister8Ioctl(void* address, UINT8 value) {
  return writeRegister(OXL_FN_WRITE_REGISTER8, address, value);
}
UINT8 OxlWriteRegister16Ioctl(void* address, UINT16 value) {
  return writeRegister(OXL_FN_WRITE_REGISTER16, address, value);
}
UINT8 OxlWriteRegister32Ioctl(void* address, UINT32 value) {
  return writeRegister(OXL_FN_WRITE_REGISTER32, address, value);
}

// *mapped is set on failure too, to whatever address the reply holds. *length is read but not
// updated; the length the driver reports goes only to the debug output.
OXL_STATUS OxlMmapAddressIoctl(void** mapped, OXL_PHYSICAL_ADDRESS physical, UINT32* length) {
  if (mapped == nullptr || length == nullptr) return OXL_BAD_PARAMETER;
  auto request = mapRequest(OXL_FN_MMAP, 0, physical, *length, 0);
  *mapped = pointerOf(request.Data.MappedAddress);
  OxlMaskedDebugPrint(OXL_DEBUG_DRIVER_MAP,
                      "Mapped VirtualAddress = %08X, PhysAddr = %08X, Req Len: %d, Actual Len: %d\n",
                      static_cast<UINT32>(request.Data.MappedAddress), static_cast<UINT32>(physical),
                      static_cast<int>(*length), static_cast<int>(request.Data.Length));
  return request.Data.Status;
}

// The caller passes the physical address and length again, because nothing about a mapping is
// remembered here.
OXL_STATUS OxlUnmapAddressIoctl(void* mapped, OXL_PHYSICAL_ADDRESS physical, UINT32 length) {
  if (mapped == nullptr) return OXL_BAD_PARAMETER;
  return mapRequest(OXL_FN_UNMAP, addressOf(mapped), physical, length, 0).Data.Status;
}

UINT64 OxlGetTimeStampIoctl() {
  auto request = makeRequest<OXL_TIME_STAMP_PAYLOAD>(OXL_FN_GET_TIME_STAMP);
  OxlSendRequest(OXL_IOCTL_OS_SERVICES, &request);
  return request.Data.TimeStamp;
}

void OxlDelayMicrosecondsIoctl(UINT32 microseconds) { _OxlDriverDelayMicroseconds(microseconds); }

// Tells whether the driver took the request, so a caller can notice that no delay happened;
// OxlDelayMicrosecondsIoctl drops that answer.
bool _OxlDriverDelayMicroseconds(UINT32 microseconds) {
  auto request = makeRequest<OXL_DELAY_PAYLOAD>(OXL_FN_DELAY_MICROSECONDS);
  request.Data.Microseconds = microseconds;
  return OxlSendRequest(OXL_IOCTL_OS_SERVICES, &request);
}

OXL_PHYSICAL_ADDRESS OxlGetPhysicalMemoryAddressIoctl(void* mapped) {
  // The announced size is fixed at 24 here, as with the atomic requests, while the Ex request
  // further down uses the payload type's own size.
  auto request = makeRequest<OXL_PHYSICAL_ADDRESS_PAYLOAD>(OXL_FN_GET_PHYSICAL_ADDRESS, 24);
  request.Data.MappedAddress = addressOf(mapped);
  OxlSendRequest(OXL_IOCTL_OS_SERVICES, &request);
  return request.Data.PhysicalAddress;
}

// The plain allocation uses context 0; the Ex form below differs in its function code and in
// passing the caller's context.
void* _OxlAllocateMemoryNonPagedIoctl(UINT32 size, UINT32 alignment, OXL_PHYSICAL_ADDRESS* physical) {
  return allocateNonPaged(OXL_FN_ALLOCATE_NON_PAGED, size, alignment, physical, 0);
}

void _OxlFreeMemoryNonPagedIoctl(void* kernelAddress) { freeNonPaged(OXL_FN_FREE_NON_PAGED, kernelAddress, 0); }

// Increment and decrement announce 16 payload bytes and test-and-set, which uses the two operands,
// announces 24.
UINT32 OxlAtomicIncrement32Ioctl(void* address) { return atomic(OXL_FN_ATOMIC_INCREMENT, 16, address, 0, 0); }
UINT32 OxlAtomicDecrement32Ioctl(void* address) { return atomic(OXL_FN_ATOMIC_DECREMENT, 16, address, 0, 0); }
UINT32 OxlAtomicTestSet32Ioctl(void* address, UINT32 firstOperand, UINT32 secondOperand) {
  return atomic(OXL_FN_ATOMIC_TEST_SET, 24, address, firstOperand, secondOperand);
}

OXL_STATUS OxlDebugPrintIoctl(const char* text) {
  auto request = makeRequest<OXL_DEBUG_PRINT_PAYLOAD>(OXL_FN_DEBUG_PRINT);
  // Preset to a specific error, so a text that was never delivered is reported as a failed print.
  request.Data.Status = OxlCode(OXL_CODE_DEBUG_PRINT_FAILED);
  // Longer text is cut. The last byte is never written and the record was zeroed, so the text
  // stays terminated; a NULL text is sent as an empty one.
  if (text != nullptr) std::strncpy(request.Data.Text, text, OXL_DEBUG_TEXT_SIZE - 1);
  OxlSendRequest(OXL_IOCTL_OS_SERVICES, &request);
  return request.Data.Status;
}

// Returns the destination in every case, so it cannot be used to check that the memory was filled.
void* OxlKMemsetIoctl(void* destination, UINT8 value, UINT64 length) {
  auto request = makeRequest<OXL_KMEMSET_PAYLOAD>(OXL_FN_KMEMSET);
  request.Data.Fill = value;
  request.Data.Destination = addressOf(destination);
  request.Data.Length = length;
  OxlSendRequest(OXL_IOCTL_OS_SERVICES, &request);
  return destination;
}

// The three copies differ only in the function code. It tells the driver on which side the kernel
// address is, so choosing the wrong one makes it treat a pointer as belonging to the wrong address
// space.
void* OxlKtoUMemcpyIoctl(void* destination, const void* source, UINT64 length) {
  return copy(OXL_FN_KTOU_MEMCPY, destination, source, length);
}
void* OxlKtoKMemcpyIoctl(void* destination, const void* source, UINT64 length) {
  return copy(OXL_FN_KTOK_MEMCPY, destination, source, length);
}
void* OxlUtoKMemcpyIoctl(void* destination, const void* source, UINT64 length) {
  return copy(OXL_FN_UTOK_MEMCPY, destination, source, length);
}

void _OxlEnableDebugPrintIoctl(BOOLEAN enable) {
  auto request = makeRequest<OXL_ENABLE_DEBUG_PAYLOAD>(OXL_FN_ENABLE_DEBUG_PRINT);
  request.Data.Enable = enable;
  OxlSendRequest(OXL_IOCTL_OS_SERVICES, &request);
}

void* _OxlAllocateMemoryNonPagedExIoctl(UINT32 size, UINT32 alignment, OXL_PHYSICAL_ADDRESS* physical,
                                        UINT64 context) {
  return allocateNonPaged(OXL_FN_ALLOCATE_NON_PAGED_EX, size, alignment, physical, context);
}

// The context travels with the request, just as it does in the matching allocation.
void _OxlFreeMemoryNonPagedExIoctl(void* kernelAddress, UINT64 context) {
  freeNonPaged(OXL_FN_FREE_NON_PAGED_EX, kernelAddress, context);
}

// Same rules as the plain mapping: *mapped is written on failure as well, and *length stays as the
// caller gave it.
OXL_STATUS OxlMmapAddressExIoctl(void** mapped, OXL_PHYSICAL_ADDRESS physical, UINT32* length, UINT64 context) {
  if (mapped == nullptr || length == nullptr) return OXL_BAD_PARAMETER;
  auto request = mapRequest(OXL_FN_MMAP_EX, 0, physical, *length, context);
  *mapped = pointerOf(request.Data.MappedAddress);
  return request.Data.Status;
}

OXL_STATUS OxlUnmapAddressExIoctl(void* mapped, OXL_PHYSICAL_ADDRESS physical, UINT32 length, UINT64 context) {
  if (mapped == nullptr) return OXL_BAD_PARAMETER;
  return mapRequest(OXL_FN_UNMAP_EX, addressOf(mapped), physical, length, context).Data.Status;
}

OXL_PHYSICAL_ADDRESS OxlGetPhysicalMemoryAddressExIoctl(void* mapped) {
  auto request = makeRequest<OXL_PHYSICAL_ADDRESS_PAYLOAD>(OXL_FN_GET_PHYSICAL_ADDRESS_EX);
  request.Data.MappedAddress = addressOf(mapped);
  OxlSendRequest(OXL_IOCTL_OS_SERVICES, &request);
  return request.Data.PhysicalAddress;
}

// A count of 0 can mean an empty list or a request that got no answer.
UINT16 _OxlReadPciDeviceCountIoctl() {
  auto request = makeRequest<OXL_PCI_COUNT_PAYLOAD>(OXL_FN_PCI_DEVICE_COUNT);
  OxlSendRequest(OXL_IOCTL_PCI, &request);
  return request.Data.Count;
}

// *count gives the capacity of list in entries and is not changed, so list must have room for 16
// bytes times that number. The record is built by hand because its size is known only at run time:
// request header, list head, then the entries.
OXL_STATUS _OxlReadPciDeviceIoctl(OXL_DEVICE_LOCATION* list, UINT16* count) {
  if (list == nullptr || count == nullptr) return OXL_BAD_PARAMETER;
  UINT32 n = *count;
  UINT32 payloadSize = OxlPciListPayloadSize(n);
  auto* record = static_cast<UINT8*>(_OxlAllocateMemory(sizeof(OXL_DRIVER_REQUEST_HEADER) + payloadSize, __FILE__,
                                                         __LINE__));
  // A failed allocation is reported with the same status as a NULL argument.
  if (record == nullptr) return OXL_BAD_PARAMETER;
  OXL_DRIVER_REQUEST_HEADER header{OXL_FN_PCI_DEVICE_LIST, payloadSize, 0};
  OXL_PCI_LIST_PAYLOAD_HEAD head{};
  head.Capacity = static_cast<UINT16>(n);
  UINT8* payload = record + sizeof header;
  // Header and head are copied in as bytes, since the record is a plain byte buffer.
  std::memcpy(record, &header, sizeof header);
  std::memcpy(payload, &head, sizeof head);
  bool taken = _OxlSendDriverRequest(OXL_IOCTL_PCI, record);
  // The driver answers in the record, so the head has to be read back before its status can be
  // judged.
  std::memcpy(&head, payload, sizeof head);
  OXL_STATUS status = answered(taken, head.Status);
  // Copies the whole capacity, not a number of devices found: a capacity of 3 copies 48 bytes. On
  // failure list is left alone.
  if (status == OXL_SUCCESS) std::memcpy(list, payload + sizeof head, 16 * static_cast<size_t>(n));
  _OxlFreeMemory(record, __FILE__, __LINE__);
  return status;
}

OXL_STATUS _OxlFillPciConfigSpecIoctl(const OXL_DEVICE_LOCATION* location, UINT32 count, void* config) {
  auto request = makeRequest<OXL_PCI_FILL_CONFIG_PAYLOAD>(OXL_FN_PCI_FILL_CONFIG);
  if (location != nullptr) request.Data.Location = *location;
  request.Data.Count = count;
  bool taken = OxlSendRequest(OXL_IOCTL_PCI, &request);
  OXL_STATUS status = answered(taken, request.Data.Status);
  // The caller's buffer holds the dwords it asked for, and the reply no more
  // than its 256 bytes.
  size_t bytes = std::min<size_t>(4 * static_cast<size_t>(count), sizeof request.Data.Config);
  if (status == OXL_SUCCESS && config != nullptr) std::memcpy(config, request.Data.Config, bytes);
  return status;
}

OXL_STATUS _OxlOSReadPciConfig32Ioctl(const OXL_DEVICE_LOCATION* location, UINT32 index, UINT32* value) {
  auto request = makeRequest<OXL_PCI_CONFIG32_PAYLOAD>(OXL_FN_PCI_READ_CONFIG32);
  if (location != nullptr) request.Data.Location = *location;
  request.Data.Index = index;
  bool taken = OxlSendRequest(OXL_IOCTL_PCI, &request);
  OXL_STATUS status = answered(taken, request.Data.Status);
  // All ones is also what a PCI configuration read gives when no device responds, so callers that
  // look only at the value still see a failure.
  if (value != nullptr) *value = status == OXL_SUCCESS ? request.Data.Value : 0xFFFFFFFFu;
  return status;
}

OXL_STATUS _OxlOSWritePciConfig32Ioctl(const OXL_DEVICE_LOCATION* location, UINT32 index, UINT32 value) {
  auto request = makeRequest<OXL_PCI_CONFIG32_PAYLOAD>(OXL_FN_PCI_WRITE_CONFIG32);
  if (location != nullptr) request.Data.Location = *location;
  request.Data.Index = index;
  request.Data.Value = value;
  bool taken = OxlSendRequest(OXL_IOCTL_PCI, &request);
  // Without answered(), a write refused by the driver would look successful, because the status
  // was sent as 0.
  return answered(taken, request.Data.Status);
}

OXL_STATUS _OxlOSWritePciConfigVariableIoctl(const OXL_DEVICE_LOCATION* location, UINT32 index, UINT8 mask,
                                             UINT32 value) {
  auto request = makeRequest<OXL_PCI_CONFIG_VARIABLE_PAYLOAD>(OXL_FN_PCI_WRITE_CONFIG_VARIABLE);
  if (location != nullptr) request.Data.Location = *location;
  request.Data.Index = index;
  // The mask is handed on as given; no check is made here that it fits the value or the index.
  request.Data.Mask = mask;
  request.Data.Value = value;
  bool taken = OxlSendRequest(OXL_IOCTL_PCI, &request);
  return answered(taken, request.Data.Status);
}

// 0 is also the result when the request gets no answer.
UINT8 _OxlIsAdapterInUse(const OXL_DEVICE_LOCATION* location) {
  auto request = makeRequest<OXL_IN_USE_PAYLOAD>(OXL_FN_IS_ADAPTER_IN_USE);
  if (location != nullptr) request.Data.Location = *location;
  OxlSendRequest(OXL_IOCTL_ADAPTER, &request);
  return request.Data.Result;
}

UINT8 _OxlMarkAdapterInUse(OXL_OS_DEVICE_CONTEXT* context, const OXL_DEVICE_LOCATION* location, BOOLEAN inUse) {
  // The context records the wish before the driver is asked and keeps it whatever the driver
  // answers; the returned result tells what the driver said.
  if (context != nullptr) context->MarkedInUse = inUse;
  auto request = makeRequest<OXL_IN_USE_PAYLOAD>(OXL_FN_MARK_ADAPTER_IN_USE);
  if (location != nullptr) request.Data.Location = *location;
  request.Data.Flag = inUse;
  OxlSendRequest(OXL_IOCTL_ADAPTER, &request);
  return request.Data.Result;
}

// Shares deviceResource with the fill call below; only the function code tells the driver whether
// the regions are to be requested or just reported.
OXL_STATUS _OxlRequestDeviceResourceIoctl(OXL_OS_DEVICE_CONTEXT* context, const OXL_DEVICE_LOCATION* location,
                                          OXL_DEVICE* device) {
  OxlMaskedDebugPrint(OXL_DEBUG_STARTUP, "Request pci memory regions.\n");
  return deviceResource(OXL_FN_REQUEST_RESOURCES, context, location, device);
}

OXL_STATUS _OxlFillDeviceResourceIoctl(OXL_OS_DEVICE_CONTEXT* context, const OXL_DEVICE_LOCATION* location,
                                       OXL_DEVICE* device) {
  OxlMaskedDebugPrint(OXL_DEBUG_STARTUP, "Get pci memory regions.\n");
  return deviceResource(OXL_FN_FILL_RESOURCES, context, location, device);
}

UINT32 _OxlDriverGetReferenceCount() { return referenceCount(OXL_FN_GET_REFERENCE_COUNT); }

// Unlike _OxlDriverGetReferenceCount, this separates a count of 0 from a missing answer: on false,
// *count is untouched.
bool _OxlDriverReadReferenceCount(UINT32* count) {
  if (count == nullptr) return false;
  auto request = makeRequest<OXL_REFERENCE_COUNT_PAYLOAD>(OXL_FN_GET_REFERENCE_COUNT);
  if (!OxlSendRequest(OXL_IOCTL_ADAPTER, &request)) return false;
  *count = request.Data.Count;
  return true;
}

bool _OxlDriverIncrementReferenceCount() {
  auto request = makeRequest<OXL_REFERENCE_COUNT_PAYLOAD>(OXL_FN_INCREMENT_REFERENCE_COUNT);
  // Shows 0 from the fresh record; the second print after the send shows the count the driver
  // returned.
  OxlDebugPrint("Return Value in function struct = %d", static_cast<int>(request.Data.Count));
  bool taken = OxlSendRequest(OXL_IOCTL_ADAPTER, &request);
  OxlDebugPrint("Return Value in function struct = %d", static_cast<int>(request.Data.Count));
  return taken;
}

// The new count is dropped, so a decrement that did not take place goes unnoticed here.
void _OxlDriverDecrementReferenceCount() { referenceCount(OXL_FN_DECREMENT_REFERENCE_COUNT); }

// kernelDevice names the device the memory is for. The result is null when the reply holds no
// kernel address, and *physical is then whatever the reply holds, 0 if there was no answer.
void* _OxlAllocateMemoryNonPagedPciIoctl(UINT64 kernelDevice, UINT32 size, UINT32 alignment,
                                         OXL_PHYSICAL_ADDRESS* physical) {
  auto request = makeRequest<OXL_DMA_PAYLOAD>(OXL_FN_ALLOCATE_DMA);
  request.Data.KernelDevice = kernelDevice;
  request.Data.Size = size;
  request.Data.Alignment = alignment;
  OxlSendRequest(OXL_IOCTL_ADAPTER, &request);
  if (physical != nullptr) *physical = request.Data.PhysicalAddress;
  return pointerOf(request.Data.KernelAddress);
}

// The driver is told everything about the block again, so the caller has to keep its device, both
// addresses and its size from the allocation on.
void _OxlFreeMemoryNonPagedPciIoctl(UINT64 kernelDevice, void* kernelAddress, OXL_PHYSICAL_ADDRESS physical,
                                    UINT32 size) {
  auto request = makeRequest<OXL_DMA_FREE_PAYLOAD>(OXL_FN_FREE_DMA);
  request.Data.KernelDevice = kernelDevice;
  request.Data.KernelAddress = addressOf(kernelAddress);
  request.Data.PhysicalAddress = physical;
  request.Data.Size = size;
  OxlSendRequest(OXL_IOCTL_ADAPTER, &request);
}

OXL_STATUS _OxlOsReadPciExByteIoctl(const OXL_DEVICE_LOCATION* location, UINT32 offset, UINT8* value) {
  if (value == nullptr) return OXL_BAD_PARAMETER;
  auto request = makeRequest<OXL_PCIEX_BYTE_PAYLOAD>(OXL_FN_READ_PCIEX_BYTE);
  if (location != nullptr) request.Data.Location = *location;
  request.Data.Offset = offset;
  OxlMaskedDebugPrint(OXL_DEBUG_PCIEX_BYTE, "calling the Ioctl for Config space\n");
  bool taken = OxlSendRequest(OXL_IOCTL_ADAPTER, &request);
  OxlMaskedDebugPrint(OXL_DEBUG_PCIEX_BYTE, "back from the Ioctl for Config space 1\n");
  OxlMaskedDebugPrint(OXL_DEBUG_PCIEX_BYTE, "bact from the Ioctl for Config space\n");
  OXL_STATUS status = answered(taken, request.Data.Status);
  // *value changes only on success, unlike the 32-bit configuration read, which stores all ones on
  // failure.
  if (status == OXL_SUCCESS) *value = request.Data.Value;
  return status;
}

OXL_STATUS _OxlOsWritePciExByteIoctl(const OXL_DEVICE_LOCATION* location, UINT32 offset, UINT8 value) {
  // PCI Express configuration space has 4096 bytes per function, so 4095 is the last valid offset;
  // anything above is turned down before a request is built.
  if (offset > 4095) return OXL_BAD_PARAMETER;
  auto request = makeRequest<OXL_PCIEX_BYTE_PAYLOAD>(OXL_FN_WRITE_PCIEX_BYTE);
  if (location != nullptr) request.Data.Location = *location;
  request.Data.Offset = offset;
  request.Data.Value = value;
  bool taken = OxlSendRequest(OXL_IOCTL_ADAPTER, &request);
  return answered(taken, request.Data.Status);
}
