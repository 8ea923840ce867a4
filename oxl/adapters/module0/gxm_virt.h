// Virtual functions of the gigabit family as the physical function's
// SR-IOV capability describes them: recognising a library-made VF location,
// its VF number, and the device record the library keeps for it.
#pragma once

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
