// Virtual functions of the 10-gigabit family. On the physical function: its
// SR-IOV capability turned on and off, the enabled VFs listed as
// library-made locations, and the device record of such a location. And the
// VF adapter, opened on such a location: it maps nothing of its own, holds
// its parent PF open and reaches its registers through the parent's window.
//
// Unless a line says otherwise an operation answers an invalid handle with
// "Adapter handle is invalid".
#pragma once

#include <cstddef>

#include "oxl/adapters/module3/oxl_zorbe_adapter.h"
#include "oxl/device/oxl_adapter.h"
#include "oxl/device/oxl_device_types.h"
#include "oxl/os/oxl_location.h"
#include "oxl/os/oxl_types.h"

// The SR-IOV capability's dwords in the PF's extended configuration space.
inline constexpr UINT32 ZORBE_SRIOV_CONTROL_DWORD = 90;       // bit 0 VF enable, bit 3 VF memory space
inline constexpr UINT32 ZORBE_SRIOV_NUM_VFS_DWORD = 92;       // bits 15:0
inline constexpr UINT32 ZORBE_SRIOV_OFFSET_STRIDE_DWORD = 93;  // first VF offset, stride above
inline constexpr UINT32 ZORBE_MAX_VFS = 64;

// The PF's access to a VF's configuration space: the address (bit 31
// enable, VF index from bit 16, byte offset) and the data.
inline constexpr OXL_REGISTER ZORBE_VF_CONFIG_ADDRESS = 0x11088;
inline constexpr OXL_REGISTER ZORBE_VF_CONFIG_DATA = 0x1108C;

// ---- The physical function's side

// VF enable with `count` VFs (above 64 counts as 64), or off; pools, the
// VFs' receive addresses and bus mastering programmed on the way. 0.
OXL_STATUS _OxlZorbeEnableVirtualDevices(OXL_ADAPTER_HANDLE handle, UINT32 count, BOOLEAN enable);
// The locations of the VFs this PF's last enable turned on. *count holds the
// array's capacity on entry and the number of VFs on return.
//   0                  filled (or no VFs)
//   1                  NULL count
//   "Not enough space" NULL array, or fewer entries than VFs (nothing written)
OXL_STATUS _OxlZorbeScanForEnabledVirtualDevices(OXL_ADAPTER_HANDLE handle, OXL_DEVICE_LOCATION* locations,
                                                 UINT32* count);
// How many VFs the last enable on the PF at `location` turned on (0 after a
// disable or without one).
UINT32 _OxlZorbeVfCountOf(OXL_DEVICE_LOCATION location);

// ---- VF locations

// The location's device number: (device field - 16) / 2, signed.
int32_t _OxlZorbeGetVfNumber(OXL_DEVICE_LOCATION location);
// The VF index the register map takes (device number - 16), and whether it
// names one of the 64 VFs.
int32_t _OxlZorbeVfIndexOf(OXL_DEVICE_LOCATION location);
BOOLEAN _OxlZorbeIsVfIndexValid(int32_t index);

// The record of a VF location, built from its parent: the generation's VF
// id, the parent's ids, revision, subclass and six resources.
//   0                              filled
//   1                              NULL record
//   "Resource allocation failed"   no work memory
//   "Invalid PCI Slot"             not a VF location, a VF number outside 0-63,
//                                  or a parent of another generation than qxb or qxc
//   another status                 the parent could not be found or read
OXL_STATUS _OxlZorbeGetVirtualDeviceInformation(OXL_DEVICE_LOCATION location, OXL_DEVICE* device);

// ---- The virtual-function adapter

// Opens the VF through its parent, which stays open until the release.
//   0                                the VF is open
//   1                                NULL handle pointer or device
//   "Adapter handle is invalid"      no record behind the handle
//   "Resource allocation failed"     the private record or a queue array
//   "Invalid PCI Slot"               a VF number outside 0-63
//   "Adapter initialization failed"  no work record for the MAC type, or the parent did not open
// A failure releases the parent and frees what the open made: no release
// follows it.
OXL_STATUS _OxlZorbeVirtInitializeAdapter(OXL_DEVICE_LOCATION location, void* device, OXL_ADAPTER_HANDLE* handle,
                                          UINT32 initFlags);
// The VF's function table: 61 slots written, four cleared.
void _OxlZorbeVirtInitAdapterFunctions(OXL_ADAPTER_STRUCTURE* adapter, UINT32 mode);
inline constexpr size_t ZORBE_VIRT_TABLE_WRITTEN = 61;
inline constexpr size_t ZORBE_VIRT_TABLE_CLEARED = 4;

OXL_STATUS _OxlZorbeVirtReleaseAdapter(OXL_ADAPTER_HANDLE handle);
// Does nothing until the adapter has been stopped once. With any of flag
// bits 24-30 the hardware is initialised (once per open), with bit 31 the
// rings are allocated and set up: 0, or the allocation's or set-up's status.
OXL_STATUS _OxlZorbeVirtStartAdapter(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlZorbeVirtStopAdapter(OXL_ADAPTER_HANDLE handle);
// Stop, forget the hardware initialisation, start.
OXL_STATUS _OxlZorbeVirtResetAdapter(OXL_ADAPTER_HANDLE handle);
// TRUE.
BOOLEAN _OxlZorbeVirtInitHardware(OXL_ADAPTER_HANDLE handle);
// The function reset and the reset exchange with the PF: 0, or "Invalid MAC
// register" when the PF did not acknowledge (the permanent address kept),
// or "Adapter reset failed" with no exchange when the reset never ended.
OXL_STATUS _OxlZorbeVirtResetHardware(OXL_ADAPTER_HANDLE handle);
// 0 while a reset is in progress or done, else "Adapter handle is invalid".
OXL_STATUS _OxlZorbeVirtCheckForReset(OXL_ADAPTER_HANDLE handle);

// VF-space registers, mapped to the parent's window: the parent's status.
OXL_STATUS _OxlZorbeVirtReadMacRegister32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32* value);
OXL_STATUS _OxlZorbeVirtWriteMacRegister32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32 value);
// The VF's configuration dwords through the parent's access pair. 0.
OXL_STATUS _OxlZorbeVirtReadPciConfig32(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT32* value);
OXL_STATUS _OxlZorbeVirtWritePciConfig32(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT32 value);

// Units and queues.
OXL_STATUS _OxlZorbeVirtSetTransmitUnit(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
OXL_STATUS _OxlZorbeVirtSetReceiveUnit(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
OXL_STATUS _OxlZorbeVirtSetInterrupts(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
BOOLEAN _OxlZorbeVirtIsQueueEnabled(OXL_ADAPTER_HANDLE handle, UINT32 queue, BOOLEAN transmit);
// "Adapter handle is invalid" for a receive queue out of range or no queue
// records; 1 for a transmit one (and for a transmit queue that had its ring).
OXL_STATUS _OxlZorbeVirtSetCurrentRxQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue);
OXL_STATUS _OxlZorbeVirtSetCurrentTxQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue);
OXL_STATUS _OxlZorbeVirtSetupRxDefaultsOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue);
OXL_STATUS _OxlZorbeVirtSetupReceiveStructuresPerQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue);
OXL_STATUS _OxlZorbeVirtWriteTransmitRegisterDefaults(OXL_ADAPTER_HANDLE handle, ZORBE_TX_CONTROL_STRUCT* tx,
                                                      UINT32 queue);
// The queue's next tail index.
UINT32 _OxlZorbeVirtGiveRxDescToHardware(OXL_ADAPTER_HANDLE handle, UINT32 queue, UINT32 index);
OXL_STATUS _OxlZorbeVirtSetupTxRxResources(OXL_ADAPTER_HANDLE handle);
// Advanced descriptors whatever is asked. 0.
OXL_STATUS _OxlZorbeVirtSetRxDescriptorType(OXL_ADAPTER_HANDLE handle, OXL_DESCRIPTOR_TYPE type);
OXL_STATUS _OxlZorbeVirtSetTxDescriptorType(OXL_ADAPTER_HANDLE handle, OXL_DESCRIPTOR_TYPE type);

// Link: the VF's link status; the parent's capabilities and medium.
OXL_STATUS _OxlZorbeVirtCheckMacLink(OXL_ADAPTER_HANDLE handle, OXL_SPEED_DUPLEX* speed, BOOLEAN* linkUp);
OXL_STATUS _OxlZorbeVirtGetLinkState(OXL_ADAPTER_HANDLE handle, OXL_LINK_STATE* state);
OXL_STATUS _OxlZorbeVirtResetLink(OXL_ADAPTER_HANDLE handle, OXL_LINK_SETTINGS* settings, OXL_LINK_STATE* state);
OXL_STATUS _OxlZorbeVirtGetLinkCapabilities(OXL_ADAPTER_HANDLE handle, OXL_SPEED_DUPLEX* capabilities);
OXL_MEDIA_TYPE _OxlZorbeVirtGetMediaType(OXL_ADAPTER_HANDLE handle);
// TRUE at the first call in the process (for all VF adapters together),
// FALSE after.
BOOLEAN _OxlZorbeVirtHasLinkChanged(OXL_ADAPTER_HANDLE handle);

// 64-bit counts from the VF's 32-bit wrapping counters.
void _OxlZorbeVirtUpdateStat(UINT64* accumulator, UINT32 value, UINT32* rollovers);
OXL_STATUS _OxlZorbeVirtUpdateTxRxStatistics(OXL_ADAPTER_HANDLE handle, BOOLEAN transmit, BOOLEAN receive);
// "Not enough space" below the 1600-byte record, else 0 with it copied.
OXL_STATUS _OxlZorbeVirtGetAdapterStatistics(OXL_ADAPTER_HANDLE handle, void* buffer, UINT32 size);

// Mail with the PF through the VF's mailbox: the send waits up to 1000 x
// 5 ms for the acknowledgement, the receive up to 5001 x 1 ms for a
// message. 0, or "Timeout Error"; 1 for NULL.
OXL_STATUS _OxlZorbeSendVirtualFunctionMail(OXL_ADAPTER_HANDLE handle, OXL_VIRTUAL_MAIL_MSG* message);
OXL_STATUS _OxlZorbeRcvVirtualFunctionMail(OXL_ADAPTER_HANDLE handle, OXL_VIRTUAL_MAIL_MSG* message);

// Fixed answers and the parent's receive address of the VF.
OXL_STATUS _OxlZorbeVirtInitializeOffloadCapabilities(OXL_ADAPTER_HANDLE handle);
OXL_DEVICE_FAMILY _OxlZorbeVirtGetAdapterFamily(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlZorbeVirtReadAdapterMacAddress(OXL_ADAPTER_HANDLE handle, UINT8* address);
UINT32 _OxlZorbeVirtGetAdapterMsiXInterruptMask();
