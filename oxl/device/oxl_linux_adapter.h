// The Linux side of an open adapter: the device context, the in-use mark,
// the network interface that belongs to the device (found through the ethtool
// driver information of every interface under /sys/class/net) taken down
// while the adapter is open, the device's resources, the kernel-mode context
// block through which the helper driver reports interrupts, DMA memory, and
// the iSCSI boot test.
#pragma once

#include <cstddef>

#include "oxl/device/oxl_adapter.h"
#include "oxl/os/oxl_driver.h"
#include "oxl/os/oxl_location.h"
#include "oxl/os/oxl_types.h"

// The block the helper driver reads by address and marks when the device
// interrupts.
#pragma pack(push, 1)
struct OXL_KERNEL_MODE_CONTEXT {
  UINT32 Signature;  // OXL_KERNEL_MODE_SIGNATURE
  UINT8 InterruptOccurred;
  UINT8 Reserved[3];
  UINT64 RegisterSet;  // the record's mapped register base
  UINT32 InterruptLine;
  UINT32 MacType;  // low 32 bits of the record's MAC type
};
#pragma pack(pop)
static_assert(sizeof(OXL_KERNEL_MODE_CONTEXT) == 24 && offsetof(OXL_KERNEL_MODE_CONTEXT, InterruptLine) == 16);
inline constexpr UINT32 OXL_KERNEL_MODE_SIGNATURE = 0xA5BABA5A;

// Interface names, as the kernel bounds them.
inline constexpr UINT32 OXL_INTERFACE_NAME_SIZE = 16;
// ifconfig, run only when the flags requests fail.
inline constexpr const char* OXL_IFCONFIG_PATH = "/sbin/ifconfig";

// Set-up before the module runs: the in-use check and mark (flag bits 31 and
// 28), the device context, the kernel-mode block (with a driver), the
// interface taken down (bit 28), and the device's resources in *device.
//   0                                  done; OsDeviceDetails holds the context
//   "Adapter is already in use"        marked by someone else, or the mark refused
//   "Initialization Failed"            a context could not be allocated
//   "IOCTL to driver failed"           the interface could not be taken down
//   another status                     the resources could not be had
// A failure leaves nothing behind.
OXL_STATUS _OxlInitializeAdapterOs(OXL_DEVICE_LOCATION location, OXL_DEVICE* device, OXL_ADAPTER_STRUCTURE* record,
                                   UINT32 initFlags);
// Hands the kernel-mode block to the helper driver (nothing in driverless
// mode); 0.
OXL_STATUS _OxlPostInitializeAdapterOs(OXL_ADAPTER_STRUCTURE* record);
// Writes the block: signature, interrupt line (configuration dword 15),
// register base, MAC type; 0.
OXL_STATUS _OxlFillDeviceContext(OXL_ADAPTER_STRUCTURE* record, OXL_DEVICE_LOCATION location,
                                 OXL_OS_DEVICE_CONTEXT* context);
// Undoes the set-up: resources released, the mark dropped, the interface
// brought back, the contexts freed. 0; a no-op for NULL or a record without
// a context.
OXL_STATUS _OxlReleaseAdapterOs(OXL_ADAPTER_STRUCTURE* record);

// Takes the device's interface down when it is up (DriverTakenDown then
// TRUE): 0 also when there is no interface or it was down; 1 for NULL; the
// bring-down's status.
OXL_STATUS _OxlUnloadDeviceDriverOs(OXL_ADAPTER_STRUCTURE* record);
// Brings an interface the unload took down up again: 0; 1 for NULL, while
// nothing was taken down, or when the interface is gone.
OXL_STATUS _OxlReloadDeviceDriverOs(OXL_ADAPTER_STRUCTURE* record);

// The interface whose driver information names the location's segment, bus,
// device and function: 0 with its name in `name` (16 bytes, when given);
// "Invalid PCI Slot" for no socket, no such interface, or none at all.
OXL_STATUS _OxlScanDevicesForMatchingLocation(OXL_DEVICE_LOCATION location, CHAR* name);
// The location an interface's bus text names (segment only in the long
// form), into a location the caller zeroed: 0; "Invalid PCI Slot" when the
// interface gives no driver information or its bus text is no PCI address.
OXL_STATUS _OxlGetDeviceFromName(const CHAR* name, int socket, OXL_DEVICE_LOCATION* location);
// The value of a hexadecimal text of up to 16 digits (other characters add
// nothing but keep their place); 0 for NULL or "".
UINT32 _OxlLinuxAsciiToHex(const CHAR* text);
// The location's interface name into the buffer, zero-filled to *length:
// 0; 1 for a NULL pointer or a length of 0; "Invalid PCI Slot" when there is
// none; "Not enough space" with *length the size the name needs.
OXL_STATUS OxlGetDeviceConnectionName(const OXL_DEVICE_LOCATION* location, CHAR* buffer, UINT32* length);

// The interface's IFF_UP flag; TRUE when the flags cannot be read (the
// driver is there), FALSE without a socket.
BOOLEAN _OxlIsLinuxDriverUp(const CHAR* name);
// Bring the interface up (IFF_UP and IFF_RUNNING) or down (IFF_UP cleared)
// through the flags requests, or through ifconfig when the flags cannot be
// read: 0; "IOCTL to driver failed" without a socket, when the write-back
// fails, for a name ifconfig may not be given, or when ifconfig fails.
OXL_STATUS _OxlUpLinuxDriver(const CHAR* name);
OXL_STATUS _OxlDownLinuxDriver(const CHAR* name);

// Connect and disconnect the adapter's interrupt: the helper driver's status;
// 1 without a driver or a kernel-mode block.
OXL_STATUS _OxlInitializeInterruptsOs(OXL_ADAPTER_STRUCTURE* record);
OXL_STATUS _OxlUninitializeInterruptsOs(OXL_ADAPTER_STRUCTURE* record);
// The block's interrupt byte (reading does not clear it); FALSE without a
// block.
BOOLEAN _OxlHasInterruptOccurredOs(OXL_ADAPTER_STRUCTURE* record);

// DMA memory for the record's device; NULL when none (or in driverless mode).
void* _OxlAllocateMemoryNonPagedOs(OXL_ADAPTER_STRUCTURE* record, UINT32 size, UINT32 alignment,
                                   OXL_PHYSICAL_ADDRESS* physical);
void _OxlFreeMemoryNonPagedOs(OXL_ADAPTER_STRUCTURE* record, void* address);

BOOLEAN _OxlIsDriverlessModeOs();

// TRUE when an iBFT in low memory (0xA0000-0xFFFFF, read through /dev/mem)
// names the location's bus, device and function as one of its two NICs.
BOOLEAN _LinuxOxlIsAdapterIscsiBoot(const OXL_DEVICE_LOCATION* location);
