// Virtual functions of the gigabit family: on the physical function its
// SR-IOV capability (enable, list, count), the VF locations it makes and the
// device record the library keeps for one, and mail with each VF; and a VF
// opened as an adapter of its own.
//
// Unless a line says otherwise an operation answers an invalid handle with
// "Adapter handle is invalid".
#pragma once

#include <cstddef>

#include "oxl/device/oxl_adapter.h"
#include "oxl/device/oxl_device_types.h"
#include "oxl/os/oxl_location.h"
#include "oxl/os/oxl_types.h"

// The SR-IOV capability, taken to start at this offset of the physical
// function's configuration space (no list is walked), and its registers.
inline constexpr UINT32 GXM_SRIOV_CAPABILITY = 0x160;
inline constexpr UINT32 GXM_SRIOV_ID = 0x0010;
inline constexpr UINT32 GXM_SRIOV_CONTROL = 0x168;
inline constexpr UINT32 GXM_SRIOV_TOTAL_VFS = 0x16C;
inline constexpr UINT32 GXM_SRIOV_NUM_VFS = 0x170;
inline constexpr UINT32 GXM_SRIOV_OFFSET_STRIDE = 0x174;
inline constexpr UINT32 GXM_SRIOV_PAGE_SIZE = 0x180;
inline constexpr UINT32 GXM_SRIOV_VF_BAR0 = 0x184;
inline constexpr UINT32 GXM_SRIOV_VF_BAR3 = 0x190;

// A library-made location (signed) marked as a virtual function.
BOOLEAN _OxlGxmVirtIsVirtualDevice(const OXL_DEVICE_LOCATION* location);
// The VF number: the location's device field halved, minus 8. Only a device
// field of 16 and up names a VF (_OxlGxmIsVfLocationNumbered).
UINT32 _OxlGxmGetVfNumber(OXL_DEVICE_LOCATION location);
BOOLEAN _OxlGxmIsVfLocationNumbered(OXL_DEVICE_LOCATION location);
// The VF's record from its physical function: the family's VF id, the
// parent's vendor, subsystem, revision and subclass, and its two memory
// resources (entries 0 and 3) from the capability's VF BARs.
//   0                              filled
//   1                              NULL record
//   "Invalid PCI Slot"             not a VF location, a device field below 16 (no
//                                  VF number), or a parent of another MAC type
//   "Resource allocation failed"   no work memory
//   another status                 the parent could not be found or read
OXL_STATUS _OxlGxmGetVirtualDeviceInformation(OXL_DEVICE_LOCATION location, OXL_DEVICE* device);

// ---- The physical function's side (type 62)

// VF Enable with `count` VFs, or off. With a count other than the current
// one the capability is rewritten: VF Enable off first, the VF BARs from the
// PF's BAR1 (kept while BAR1 is 0), the count in bits 0-3, then VF Memory
// and VF Enable 5 ms apart. Enabling also programs the pools and the VFs'
// receive addresses. Off gives BAR1 back from VF BAR0 while BAR1 is 0.
//   0                              done
//   1                              `count` above the total VFs
//   "PCI Capability not found"     no SR-IOV capability at 0x160
//   "Resource allocation failed"   no buffer for the configuration space
OXL_STATUS _OxlGxmEnableVirtualDevices(OXL_ADAPTER_HANDLE handle, UINT32 count, BOOLEAN enable);
// The enabled VFs' locations; *count holds the array's capacity on entry
// and the number of VFs on return.
//   0                  filled
//   1                  NULL count
//   "Not enough space" NULL array, or fewer entries than VFs
//   another status     the capability could not be read
OXL_STATUS _OxlGxmScanForEnabledVirtualDevices(OXL_ADAPTER_HANDLE handle, OXL_DEVICE_LOCATION* locations,
                                               UINT32* count);
// The whole NumVFs dword: the read's status; 1 for NULL or another type.
OXL_STATUS _OxlGxmGetVfDeviceCount(OXL_ADAPTER_HANDLE handle, UINT32* count);
// The smaller of the total VFs and the NVM flash size's upper half; 0 for
// another type.
UINT32 _OxlGxmGetNumOfSupportedVfs(OXL_ADAPTER_HANDLE handle);
// Mail to and from VF `VfNumber`: 0, or "Timeout Error"; the receive waits
// up to 1000 x 1 ms for the VF's message. 1 for NULL.
OXL_STATUS _OxlGxmSendPhysicalFunctionMail(OXL_ADAPTER_HANDLE handle, OXL_VIRTUAL_MAIL_MSG* message);
OXL_STATUS _OxlGxmRcvPhysicalFunctionMail(OXL_ADAPTER_HANDLE handle, OXL_VIRTUAL_MAIL_MSG* message);
// Whether the device's ids name a family above the first server MAC.
BOOLEAN _OxlGxmVirtIsSupportedVendorDevice(const OXL_DEVICE* device);

// ---- The virtual-function adapter (a library-made VF location)

// Opens the VF: its 16 KiB register window and MSI-X table mapped, its own
// function table, two queues each way, and its PF opened as a second
// adapter with init flags 0.
//   0                                the VF is open
//   1                                NULL handle pointer or device
//   "Adapter handle is invalid"      no record behind the handle
//   "Resource allocation failed"     the private block or a queue array
//   "Adapter initialization failed"  not a gigabit VF, or no register window
//   another status                   the PF could not be found or opened
// A failure leaves nothing behind: no release follows it.
OXL_STATUS _OxlGxmVirtInitializeAdapter(OXL_DEVICE_LOCATION location, void* deviceRecord,
                                        OXL_ADAPTER_HANDLE* handle, UINT32 initFlags);
// The VF's function table: the 72 slots it offers (four of them emptied).
void _OxlGxmVirtInitAdapterFunctions(OXL_ADAPTER_STRUCTURE* adapter);
inline constexpr size_t GXM_VIRT_TABLE_ROWS = 72;

OXL_STATUS _OxlGxmVirtReleaseAdapter(OXL_ADAPTER_HANDLE handle);
// With any of flag bits 24-30 the hardware is initialised, with bit 31 the
// rings are allocated and set up: 0, or the allocation's or set-up's status.
OXL_STATUS _OxlGxmVirtStartAdapter(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlGxmVirtStopAdapter(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlGxmVirtResetAdapter(OXL_ADAPTER_HANDLE handle);
BOOLEAN _OxlGxmVirtInitHardware(OXL_ADAPTER_STRUCTURE* adapter);

// A dword of the VF's window: "Invalid MAC register" above 0x3FFC (nothing
// accessed); offsets outside the VF's registers are logged and accessed.
OXL_STATUS _OxlGxmVirtReadMacRegister32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32* value);
OXL_STATUS _OxlGxmVirtWriteMacRegister32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32 value);
BOOLEAN _OxlGxmVirtDoesRegisterExist(OXL_REGISTER reg);
// The VF's configuration dwords through the PF's window registers. 0.
OXL_STATUS _OxlGxmVirtReadPciConfig32(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT32* value);
OXL_STATUS _OxlGxmVirtWritePciConfig32(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT32 value);

// Units and queues: 0.
OXL_STATUS _OxlGxmVirtSetTransmitUnit(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
OXL_STATUS _OxlGxmVirtSetReceiveUnit(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
OXL_STATUS _OxlGxmVirtSetInterrupts(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
BOOLEAN _OxlGxmVirtIsQueueEnabled(OXL_ADAPTER_HANDLE handle, UINT32 queue, BOOLEAN transmit);
// SRRCTL of the queue, then the per-queue register 0x05AD0 (outside the
// VF's window, so refused by its own register access). 0.
OXL_STATUS _OxlGxmVirtSetupRxDefaultsOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue);
// Advanced descriptors whatever is asked. 0.
OXL_STATUS _OxlGxmVirtSetRxDescriptorType(OXL_ADAPTER_HANDLE handle, OXL_DESCRIPTOR_TYPE type);
OXL_STATUS _OxlGxmVirtSetTxDescriptorType(OXL_ADAPTER_HANDLE handle, OXL_DESCRIPTOR_TYPE type);

// 64-bit counts from the VF's 32-bit wrapping counters.
void _OxlGxmVirtUpdateStat(UINT64* accumulator, UINT32 value, UINT32* rollovers);
OXL_STATUS _OxlGxmVirtUpdateTxRxStatistics(OXL_ADAPTER_HANDLE handle, BOOLEAN transmit, BOOLEAN receive);
// "Not enough space" below the 672-byte record, else 0 with it copied.
OXL_STATUS _OxlGxmVirtGetAdapterStatistics(OXL_ADAPTER_HANDLE handle, void* buffer, UINT32 size);

// Link state, capabilities and medium are the PF's.
OXL_STATUS _OxlGxmVirtGetLinkState(OXL_ADAPTER_HANDLE handle, OXL_LINK_STATE* state);
OXL_STATUS _OxlGxmVirtGetLinkCapabilities(OXL_ADAPTER_HANDLE handle, OXL_SPEED_DUPLEX* capabilities);
OXL_MEDIA_TYPE _OxlGxmVirtGetMediaType(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlGxmVirtResetLink(OXL_ADAPTER_HANDLE handle, OXL_LINK_SETTINGS* settings, OXL_LINK_STATE* state);
// TRUE at the first call of each VF adapter, FALSE after.
BOOLEAN _OxlGxmVirtHasLinkChanged(OXL_ADAPTER_HANDLE handle);
// The PF's receive address of the VF's number. 0.
OXL_STATUS _OxlGxmVirtReadAdapterMacAddress(OXL_ADAPTER_HANDLE handle, UINT8* address);

// Fixed answers.
UINT32 _OxlGxmVirtGetMsixMemorySize(OXL_ADAPTER_HANDLE handle);
UINT32 _OxlGxmVirtGetAdapterMsiXInterruptMask(OXL_ADAPTER_HANDLE handle);
OXL_DEVICE_FAMILY _OxlGxmVirtGetAdapterFamily(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlGxmVirtInitializeOffloadCapabilities(OXL_ADAPTER_HANDLE handle);
UINT32 _OxlGxmVirtCalculateMaxPacketSize(OXL_ADAPTER_HANDLE handle);

// Mail with the PF through mailbox 0: the receive checks up to 501 times,
// 1 ms apart; the send waits up to 500 x 5 ms for the PF's acknowledgement
// (the message stays posted without it). 0, or "Timeout Error"; 1 for NULL.
OXL_STATUS _OxlGxmRcvVirtualFunctionMail(OXL_ADAPTER_HANDLE handle, OXL_VIRTUAL_MAIL_MSG* message);
OXL_STATUS _OxlGxmSendVirtualFunctionMail(OXL_ADAPTER_HANDLE handle, OXL_VIRTUAL_MAIL_MSG* message);
