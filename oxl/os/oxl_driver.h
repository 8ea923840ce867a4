// The helper driver's request protocol: one record layout, four request
// families, and the wrappers that build each request.
//
// Every wrapper pre-sets its outputs and sends nothing while no driver is
// connected (Global_OxlDeviceFileDescriptor is -1); it then returns the
// pre-set outputs. Otherwise the answer is taken from the payload. The
// call's own result counts only where a refused call would pass for an
// answer: the PCI and configuration-byte requests (their pre-set status 0
// then becomes "IOCTL to driver failed"), the user count and its increment
// (which decide an unload), and the delay (which then waits in the process).
#pragma once

#include <cstddef>

#include "oxl/os/oxl_location.h"
#include "oxl/os/oxl_types.h"

// Request numbers: plain values, no size or direction bits.
inline constexpr unsigned long OXL_IOCTL_OS_SERVICES = 0x801;
inline constexpr unsigned long OXL_IOCTL_PCI = 0x802;
inline constexpr unsigned long OXL_IOCTL_INTERRUPTS = 0x803;
inline constexpr unsigned long OXL_IOCTL_ADAPTER = 0x804;

// Function numbers of family 0x801.
enum OXL_OS_FUNCTION : UINT64 {
  OXL_FN_READ_PORT8 = 1,
  OXL_FN_READ_PORT16 = 2,
  OXL_FN_READ_PORT32 = 3,
  OXL_FN_WRITE_PORT8 = 7,
  OXL_FN_WRITE_PORT16 = 8,
  OXL_FN_WRITE_PORT32 = 9,
  OXL_FN_READ_REGISTER8 = 13,
  OXL_FN_READ_REGISTER16 = 14,
  OXL_FN_READ_REGISTER32 = 15,
  OXL_FN_WRITE_REGISTER8 = 19,
  OXL_FN_WRITE_REGISTER16 = 20,
  OXL_FN_WRITE_REGISTER32 = 21,
  OXL_FN_MMAP = 25,
  OXL_FN_UNMAP = 26,
  OXL_FN_GET_TIME_STAMP = 27,
  OXL_FN_DELAY_MICROSECONDS = 36,
  OXL_FN_GET_PHYSICAL_ADDRESS = 37,
  OXL_FN_ALLOCATE_NON_PAGED = 38,
  OXL_FN_FREE_NON_PAGED = 39,
  OXL_FN_ATOMIC_INCREMENT = 40,
  OXL_FN_ATOMIC_DECREMENT = 41,
  OXL_FN_ATOMIC_TEST_SET = 42,
  OXL_FN_DEBUG_PRINT = 47,
  OXL_FN_KMEMSET = 48,
  OXL_FN_KTOU_MEMCPY = 49,
  OXL_FN_KTOK_MEMCPY = 50,
  OXL_FN_UTOK_MEMCPY = 51,
  OXL_FN_ENABLE_DEBUG_PRINT = 54,
  OXL_FN_ALLOCATE_NON_PAGED_EX = 55,
  OXL_FN_FREE_NON_PAGED_EX = 56,
  OXL_FN_MMAP_EX = 57,
  OXL_FN_UNMAP_EX = 58,
  OXL_FN_GET_PHYSICAL_ADDRESS_EX = 59,
};

// Function numbers of family 0x802.
enum OXL_PCI_FUNCTION : UINT64 {
  OXL_FN_PCI_DEVICE_COUNT = 1,
  OXL_FN_PCI_DEVICE_LIST = 2,
  OXL_FN_PCI_FILL_CONFIG = 3,
  OXL_FN_PCI_READ_CONFIG32 = 4,
  OXL_FN_PCI_WRITE_CONFIG32 = 5,
  OXL_FN_PCI_WRITE_CONFIG_VARIABLE = 6,
};

// Function numbers of family 0x803.
enum OXL_INTERRUPT_FUNCTION : UINT64 {
  OXL_FN_CONNECT_INTERRUPT = 1,
  OXL_FN_DISCONNECT_INTERRUPT = 3,
};

// Function numbers of family 0x804.
enum OXL_ADAPTER_FUNCTION : UINT64 {
  OXL_FN_IS_ADAPTER_IN_USE = 1,
  OXL_FN_MARK_ADAPTER_IN_USE = 2,
  OXL_FN_REQUEST_RESOURCES = 3,
  OXL_FN_RELEASE_RESOURCES = 4,
  OXL_FN_GET_REFERENCE_COUNT = 5,
  OXL_FN_INCREMENT_REFERENCE_COUNT = 6,
  OXL_FN_DECREMENT_REFERENCE_COUNT = 7,
  OXL_FN_FILL_RESOURCES = 8,
  OXL_FN_GET_DRIVER_VERSION = 9,
  OXL_FN_ALLOCATE_DMA = 10,
  OXL_FN_FREE_DMA = 11,
  OXL_FN_READ_PCIEX_BYTE = 12,
  OXL_FN_WRITE_PCIEX_BYTE = 13,
  OXL_FN_GET_RUN_DOMAIN = 14,
};

#pragma pack(push, 1)

// The record of every request: the payload follows the header.
struct OXL_DRIVER_REQUEST_HEADER {
  UINT64 Function;
  UINT32 PayloadSize;  // bytes from offset 16 the driver may read and write
  UINT32 Reserved;
};
static_assert(sizeof(OXL_DRIVER_REQUEST_HEADER) == 16);

template <typename Payload>
struct OXL_DRIVER_REQUEST {
  OXL_DRIVER_REQUEST_HEADER Header;
  Payload Data;
};

// ---- Family 0x801

struct OXL_PORT_READ_PAYLOAD {  // 1-3
  UINT32 Value;  // u8, u16 or u32 by width
  UINT32 Unused;
  UINT16 Port;
  UINT8 Unused2[6];
};
static_assert(sizeof(OXL_PORT_READ_PAYLOAD) == 16 && offsetof(OXL_PORT_READ_PAYLOAD, Port) == 8);

struct OXL_PORT_WRITE_PAYLOAD {  // 7-9
  UINT8 Result;
  UINT8 Unused;
  UINT16 Port;
  UINT32 Unused2;
  UINT32 Value;  // u8, u16 or u32 by width
  UINT32 Unused3;
};
static_assert(sizeof(OXL_PORT_WRITE_PAYLOAD) == 16 && offsetof(OXL_PORT_WRITE_PAYLOAD, Value) == 8);

struct OXL_REGISTER_READ_PAYLOAD {  // 13-15
  UINT32 Value;
  UINT32 Unused;
  UINT64 Address;
};
static_assert(sizeof(OXL_REGISTER_READ_PAYLOAD) == 16);

struct OXL_REGISTER_WRITE_PAYLOAD {  // 19-21
  UINT8 Result;
  UINT8 Unused[7];
  UINT64 Address;
  UINT32 Value;
  UINT32 Unused2;
};
static_assert(sizeof(OXL_REGISTER_WRITE_PAYLOAD) == 24 && offsetof(OXL_REGISTER_WRITE_PAYLOAD, Value) == 16);

struct OXL_MMAP_PAYLOAD {  // 25, 26, 57, 58
  UINT32 Status;
  UINT32 Unused;
  UINT64 MappedAddress;
  UINT64 PhysicalAddress;
  UINT32 Length;
  UINT32 Unused2;
  UINT64 Context;  // 57 and 58 only
};
static_assert(sizeof(OXL_MMAP_PAYLOAD) == 40 && offsetof(OXL_MMAP_PAYLOAD, Length) == 24);

struct OXL_TIME_STAMP_PAYLOAD {  // 27
  UINT64 TimeStamp;
};
static_assert(sizeof(OXL_TIME_STAMP_PAYLOAD) == 8);

struct OXL_DELAY_PAYLOAD {  // 36
  UINT32 Microseconds;
};
static_assert(sizeof(OXL_DELAY_PAYLOAD) == 4);

struct OXL_PHYSICAL_ADDRESS_PAYLOAD {  // 37, 59
  UINT64 PhysicalAddress;
  UINT64 MappedAddress;
  UINT64 Zero;  // 59 only
};
static_assert(sizeof(OXL_PHYSICAL_ADDRESS_PAYLOAD) == 24);

struct OXL_NON_PAGED_PAYLOAD {  // 38, 55
  UINT64 KernelAddress;
  UINT32 Size;
  UINT32 Alignment;
  UINT64 PhysicalAddress;
  UINT64 Context;  // 55 only
};
static_assert(sizeof(OXL_NON_PAGED_PAYLOAD) == 32 && offsetof(OXL_NON_PAGED_PAYLOAD, PhysicalAddress) == 16);

struct OXL_FREE_NON_PAGED_PAYLOAD {  // 39, 56
  UINT64 KernelAddress;
  UINT64 Context;  // 56 only
};
static_assert(sizeof(OXL_FREE_NON_PAGED_PAYLOAD) == 16);

struct OXL_ATOMIC_PAYLOAD {  // 40-42
  UINT32 Result;
  UINT32 Unused;
  UINT64 Address;
  UINT32 FirstOperand;   // 42 only
  UINT32 SecondOperand;  // 42 only
};
static_assert(sizeof(OXL_ATOMIC_PAYLOAD) == 24 && offsetof(OXL_ATOMIC_PAYLOAD, FirstOperand) == 16);

inline constexpr UINT32 OXL_DEBUG_TEXT_SIZE = 200;
struct OXL_DEBUG_PRINT_PAYLOAD {  // 47
  UINT32 Status;
  CHAR Text[OXL_DEBUG_TEXT_SIZE];
};
static_assert(sizeof(OXL_DEBUG_PRINT_PAYLOAD) == 204);

struct OXL_KMEMSET_PAYLOAD {  // 48
  UINT32 Fill;
  UINT32 Unused;
  UINT64 Destination;
  UINT64 Length;
};
static_assert(sizeof(OXL_KMEMSET_PAYLOAD) == 24);

struct OXL_MEMCPY_PAYLOAD {  // 49-51
  UINT64 Source;
  UINT64 Destination;
  UINT64 Length;
};
static_assert(sizeof(OXL_MEMCPY_PAYLOAD) == 24);

struct OXL_ENABLE_DEBUG_PAYLOAD {  // 54
  UINT8 Enable;
};
static_assert(sizeof(OXL_ENABLE_DEBUG_PAYLOAD) == 1);

// ---- Family 0x802

struct OXL_PCI_COUNT_PAYLOAD {  // 1
  UINT16 Count;
};
static_assert(sizeof(OXL_PCI_COUNT_PAYLOAD) == 2);

// Function 2: status at 0, capacity at 4, the locations from 8; the payload
// is 24 + 16 n bytes.
struct OXL_PCI_LIST_PAYLOAD_HEAD {
  UINT32 Status;
  UINT16 Capacity;
  UINT16 Unused;
};
static_assert(sizeof(OXL_PCI_LIST_PAYLOAD_HEAD) == 8);
constexpr UINT32 OxlPciListPayloadSize(UINT32 n) { return 24 + 16 * n; }

struct OXL_PCI_FILL_CONFIG_PAYLOAD {  // 3
  UINT32 Status;
  UINT32 Unused;
  OXL_DEVICE_LOCATION Location;
  UINT32 Count;
  UINT8 Config[256];
  UINT32 Unused2;
};
static_assert(sizeof(OXL_PCI_FILL_CONFIG_PAYLOAD) == 288 && offsetof(OXL_PCI_FILL_CONFIG_PAYLOAD, Config) == 28);

struct OXL_PCI_CONFIG32_PAYLOAD {  // 4, 5
  UINT32 Status;
  UINT32 Unused;
  OXL_DEVICE_LOCATION Location;
  UINT32 Index;
  UINT32 Value;
};
static_assert(sizeof(OXL_PCI_CONFIG32_PAYLOAD) == 32 && offsetof(OXL_PCI_CONFIG32_PAYLOAD, Value) == 28);

struct OXL_PCI_CONFIG_VARIABLE_PAYLOAD {  // 6
  UINT32 Status;
  UINT32 Unused;
  OXL_DEVICE_LOCATION Location;
  UINT32 Index;
  UINT8 Mask;  // bit n selects byte n of the dword
  UINT8 Unused2[3];
  UINT32 Value;
  UINT32 Unused3;
};
static_assert(sizeof(OXL_PCI_CONFIG_VARIABLE_PAYLOAD) == 40 && offsetof(OXL_PCI_CONFIG_VARIABLE_PAYLOAD, Value) == 32);

// ---- Family 0x803

struct OXL_INTERRUPT_PAYLOAD {  // 1, 3
  UINT32 Status;
  UINT32 Unused;
  UINT64 KernelModeContext;
};
static_assert(sizeof(OXL_INTERRUPT_PAYLOAD) == 16);

// ---- Family 0x804

struct OXL_IN_USE_PAYLOAD {  // 1, 2
  OXL_DEVICE_LOCATION Location;
  UINT8 Result;  // 1: in use (out); 2: the mark was accepted (out)
  UINT8 Flag;    // 2: the in-use flag to set
  UINT8 Unused[6];
};
static_assert(sizeof(OXL_IN_USE_PAYLOAD) == 24 && offsetof(OXL_IN_USE_PAYLOAD, Flag) == 17);

struct OXL_RESOURCE_PAYLOAD {  // 3, 4, 8
  UINT32 Status;
  UINT32 Unused;
  OXL_DEVICE_LOCATION Location;
  OXL_IO_RESOURCE Resources[OXL_MAX_IO_RESOURCES];
  UINT64 KernelDevice;
};
static_assert(sizeof(OXL_RESOURCE_PAYLOAD) == 104 && offsetof(OXL_RESOURCE_PAYLOAD, KernelDevice) == 96);

struct OXL_REFERENCE_COUNT_PAYLOAD {  // 5-7
  UINT32 Count;
};
static_assert(sizeof(OXL_REFERENCE_COUNT_PAYLOAD) == 4);

inline constexpr UINT32 OXL_DRIVER_VERSION_SIZE = 32;
struct OXL_VERSION_PAYLOAD {  // 9
  CHAR Version[OXL_DRIVER_VERSION_SIZE];
};
static_assert(sizeof(OXL_VERSION_PAYLOAD) == 32);

struct OXL_DMA_PAYLOAD {  // 10
  UINT64 KernelDevice;
  UINT64 KernelAddress;
  UINT32 Size;
  UINT32 Alignment;
  UINT64 PhysicalAddress;
  UINT64 Unused;
};
static_assert(sizeof(OXL_DMA_PAYLOAD) == 40 && offsetof(OXL_DMA_PAYLOAD, PhysicalAddress) == 24);

struct OXL_DMA_FREE_PAYLOAD {  // 11
  UINT64 KernelDevice;
  UINT64 KernelAddress;
  UINT64 PhysicalAddress;
  UINT32 Size;
  UINT32 Unused;
};
static_assert(sizeof(OXL_DMA_FREE_PAYLOAD) == 32);

struct OXL_PCIEX_BYTE_PAYLOAD {  // 12, 13
  UINT32 Status;
  UINT32 Unused;
  OXL_DEVICE_LOCATION Location;
  UINT32 Offset;
  UINT8 Value;
  UINT8 Unused2[3];
};
static_assert(sizeof(OXL_PCIEX_BYTE_PAYLOAD) == 32 && offsetof(OXL_PCIEX_BYTE_PAYLOAD, Value) == 28);

struct OXL_RUN_DOMAIN_PAYLOAD {  // 14
  UINT32 Status;
  UINT32 Domain;  // 0 bare metal, 1 hypervisor host (Dom0), 2 unprivileged guest (DomU)
};
static_assert(sizeof(OXL_RUN_DOMAIN_PAYLOAD) == 8);

#pragma pack(pop)

// The per-adapter context of the Linux adapter set-up, which the in-use and
// resource requests update.
struct OXL_OS_DEVICE_CONTEXT {
  BOOLEAN DriverTakenDown;
  BOOLEAN MarkedInUse;
  void* KernelModeContext;
  UINT64 KernelDevice;
  // Driverless set-up enabled the function through sysfs; the release
  // disables only what the set-up enabled.
  BOOLEAN EnabledThroughSysfs;
};

// Fills the header of a request for `function` with the payload's size.
template <typename Payload>
void OxlPrepareRequest(OXL_DRIVER_REQUEST<Payload>* request, UINT64 function, UINT32 payloadSize = sizeof(Payload)) {
  request->Header = {function, payloadSize, 0};
}

// Sends one request record (header and payload) to the driver; nothing is
// sent while no driver is connected. Returns whether the driver took it:
// false when nothing was sent or the call was refused, the payload then
// still as it was sent. The answer itself is only in the payload.
bool _OxlSendDriverRequest(unsigned long command, void* record);

template <typename Payload>
bool OxlSendRequest(unsigned long command, OXL_DRIVER_REQUEST<Payload>* request) {
  return _OxlSendDriverRequest(command, request);
}

// ---- Wrappers, family 0x801 (results as the driver wrote them)

UINT8 OxlReadPort8Ioctl(PORT_ADDR port);
UINT16 OxlReadPort16Ioctl(PORT_ADDR port);
UINT32 OxlReadPort32Ioctl(PORT_ADDR port);
UINT8 OxlWritePort8Ioctl(PORT_ADDR port, UINT8 value);
UINT8 OxlWritePort16Ioctl(PORT_ADDR port, UINT16 value);
UINT8 OxlWritePort32Ioctl(PORT_ADDR port, UINT32 value);
UINT8 OxlReadRegister8Ioctl(void* address);
UINT16 OxlReadRegister16Ioctl(void* address);
UINT32 OxlReadRegister32Ioctl(void* address);
UINT8 OxlWriteRegister8Ioctl(void* address, UINT8 value);
UINT8 OxlWriteRegister16Ioctl(void* address, UINT16 value);
UINT8 OxlWriteRegister32Ioctl(void* address, UINT32 value);
// 1 for NULL pointers; else the driver's status (1 when nothing answered).
// *mapped receives the driver's address; *length stays as requested.
OXL_STATUS OxlMmapAddressIoctl(void** mapped, OXL_PHYSICAL_ADDRESS physical, UINT32* length);
// 1 for a NULL address (nothing sent); else the driver's status (1 when
// nothing answered).
OXL_STATUS OxlUnmapAddressIoctl(void* mapped, OXL_PHYSICAL_ADDRESS physical, UINT32 length);
UINT64 OxlGetTimeStampIoctl();
void OxlDelayMicrosecondsIoctl(UINT32 microseconds);
// The same; false when the driver did not take the request, so nothing waited.
bool _OxlDriverDelayMicroseconds(UINT32 microseconds);
OXL_PHYSICAL_ADDRESS OxlGetPhysicalMemoryAddressIoctl(void* mapped);
// The kernel address (NULL when none); the physical address into *physical when given.
void* _OxlAllocateMemoryNonPagedIoctl(UINT32 size, UINT32 alignment, OXL_PHYSICAL_ADDRESS* physical);
void _OxlFreeMemoryNonPagedIoctl(void* kernelAddress);
UINT32 OxlAtomicIncrement32Ioctl(void* address);
UINT32 OxlAtomicDecrement32Ioctl(void* address);
UINT32 OxlAtomicTestSet32Ioctl(void* address, UINT32 firstOperand, UINT32 secondOperand);
// The driver's status ("Debug Print Failed" when nothing answered); the
// text is cut to 199 characters.
OXL_STATUS OxlDebugPrintIoctl(const char* text);
void* OxlKMemsetIoctl(void* destination, UINT8 value, UINT64 length);
void* OxlKtoUMemcpyIoctl(void* destination, const void* source, UINT64 length);
void* OxlKtoKMemcpyIoctl(void* destination, const void* source, UINT64 length);
void* OxlUtoKMemcpyIoctl(void* destination, const void* source, UINT64 length);
void _OxlEnableDebugPrintIoctl(BOOLEAN enable);
void* _OxlAllocateMemoryNonPagedExIoctl(UINT32 size, UINT32 alignment, OXL_PHYSICAL_ADDRESS* physical, UINT64 context);
void _OxlFreeMemoryNonPagedExIoctl(void* kernelAddress, UINT64 context);
// 1 for NULL pointers; else the driver's status; the mapped address is stored.
OXL_STATUS OxlMmapAddressExIoctl(void** mapped, OXL_PHYSICAL_ADDRESS physical, UINT32* length, UINT64 context);
// 1 for a NULL address; else the driver's status.
OXL_STATUS OxlUnmapAddressExIoctl(void* mapped, OXL_PHYSICAL_ADDRESS physical, UINT32 length, UINT64 context);
OXL_PHYSICAL_ADDRESS OxlGetPhysicalMemoryAddressExIoctl(void* mapped);

// ---- Family 0x802

UINT16 _OxlReadPciDeviceCountIoctl();
// 1 for NULL pointers or when the request cannot be allocated; else the
// driver's status; on 0 the *count locations are copied into the list.
OXL_STATUS _OxlReadPciDeviceIoctl(OXL_DEVICE_LOCATION* list, UINT16* count);
// The driver's status; on 0 the first count dwords (at most the reply's 64) are
// copied into config.
OXL_STATUS _OxlFillPciConfigSpecIoctl(const OXL_DEVICE_LOCATION* location, UINT32 count, void* config);
// The driver's status; *value becomes 0xFFFFFFFF unless it is 0.
OXL_STATUS _OxlOSReadPciConfig32Ioctl(const OXL_DEVICE_LOCATION* location, UINT32 index, UINT32* value);
OXL_STATUS _OxlOSWritePciConfig32Ioctl(const OXL_DEVICE_LOCATION* location, UINT32 index, UINT32 value);
OXL_STATUS _OxlOSWritePciConfigVariableIoctl(const OXL_DEVICE_LOCATION* location, UINT32 index, UINT8 mask,
                                             UINT32 value);

// ---- Family 0x804

UINT8 _OxlIsAdapterInUse(const OXL_DEVICE_LOCATION* location);
// Records the flag in the device context (when given), then asks the driver;
// nonzero: the mark was accepted.
UINT8 _OxlMarkAdapterInUse(OXL_OS_DEVICE_CONTEXT* context, const OXL_DEVICE_LOCATION* location, BOOLEAN inUse);
// Claim (3) or only report (8) the device's resources into the record: 1 for
// a NULL record or context; a nonzero driver status unchanged; "PCI Config
// is not available" when the driver gave no kernel device pointer; else 0
// with the pointer kept in the context.
OXL_STATUS _OxlRequestDeviceResourceIoctl(OXL_OS_DEVICE_CONTEXT* context, const OXL_DEVICE_LOCATION* location,
                                          OXL_DEVICE* device);
OXL_STATUS _OxlFillDeviceResourceIoctl(OXL_OS_DEVICE_CONTEXT* context, const OXL_DEVICE_LOCATION* location,
                                       OXL_DEVICE* device);
UINT32 _OxlDriverGetReferenceCount();
// The driver's user count into *count; false, *count untouched, when the
// driver gave none (no connection, or the request refused).
bool _OxlDriverReadReferenceCount(UINT32* count);
// Whether the driver took the increment (and so counts this process).
bool _OxlDriverIncrementReferenceCount();
void _OxlDriverDecrementReferenceCount();
void* _OxlAllocateMemoryNonPagedPciIoctl(UINT64 kernelDevice, UINT32 size, UINT32 alignment,
                                         OXL_PHYSICAL_ADDRESS* physical);
void _OxlFreeMemoryNonPagedPciIoctl(UINT64 kernelDevice, void* kernelAddress, OXL_PHYSICAL_ADDRESS physical,
                                    UINT32 size);
// 1 for a NULL out; else the driver's status; on 0 the byte is stored.
OXL_STATUS _OxlOsReadPciExByteIoctl(const OXL_DEVICE_LOCATION* location, UINT32 offset, UINT8* value);
// 1 for an offset above 4095 (nothing sent); else the driver's status.
OXL_STATUS _OxlOsWritePciExByteIoctl(const OXL_DEVICE_LOCATION* location, UINT32 offset, UINT8 value);
