// The parent physical function of a library-made virtual-function
// location, as the adapter modules that make such locations read it.
#pragma once

#include "oxl/device/oxl_adapter.h"
#include "oxl/os/oxl_location.h"
#include "oxl/os/oxl_types.h"

// The parent's location (from the location's ParentSlotId), its device
// record, and its ids (vendor, device, subsystem, revision) in `header`.
//   0                 found and read
//   another status    the parent lookup's or the parent read's, each logged
//                     under `debugMask`
OXL_STATUS _OxlReadVfParent(OXL_DEVICE_LOCATION vf, UINT32 debugMask, OXL_DEVICE_LOCATION* parentLocation,
                            OXL_DEVICE* parent, PCI_DEVICE* header);

// A VF's device record as far as it follows from its parent: `deviceId`,
// the location and resource count, and the parent's vendor, subsystem and
// revision ids. The family fills the resources.
void _OxlFillVfDeviceRecord(const OXL_DEVICE& parent, OXL_DEVICE_LOCATION vf, UINT16 deviceId, UINT32 resourceCount,
                            OXL_DEVICE* device);

// Opens the parent of the VF location `vf` (init flags 0) into the VF
// adapter's PhysLocation and PhysHandle. A library-made VF location has no
// DMA device of its own, so the VF's DMA memory comes through the parent's:
// its kernel device is lent to the VF's OS context when that has none.
//   0                 the parent is open
//   another status    the parent lookup's or the parent open's
OXL_STATUS _OxlOpenVfParent(OXL_DEVICE_LOCATION vf, OXL_ADAPTER_STRUCTURE* adapter);
// Releases the parent the VF adapter holds open, if any.
void _OxlReleaseVfParent(OXL_ADAPTER_STRUCTURE* adapter);
// The stop both VF adapters share after their own log lines: transmit and
// receive units off, interrupts masked, the adapter marked stopped, then
// 500 ms for the queues to drain. 0.
OXL_STATUS _OxlStopVfAdapter(OXL_ADAPTER_HANDLE handle);
