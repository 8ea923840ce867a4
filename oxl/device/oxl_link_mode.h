// The process-wide table of link modes: a mode number and its description,
// registered by whoever first names the mode.
#pragma once

#include "oxl/device/oxl_device_types.h"
#include "oxl/os/oxl_types.h"

inline constexpr UINT32 OXL_LINK_MODE_ROWS = 128;
inline constexpr UINT32 OXL_LINK_MODE_DESCRIPTION_SIZE = 128;

struct OXL_LINK_MODE_ENTRY {
  UINT8 Used;
  OXL_LINK_MODE LinkMode;
  CHAR Description[OXL_LINK_MODE_DESCRIPTION_SIZE];
};

// Registers the mode with its description (up to 127 characters) unless it is
// registered already (the first description stays) or the table is full;
// returns the mode in every case.
OXL_LINK_MODE _OxlMakeLinkMode(UINT32 mode, const CHAR* description);
// The mode's description; NULL when it is not registered.
const CHAR* OxlGetLinkModeString(UINT32 mode);

// The adapter's link mode: the module's answer when it gives one other than
// 0, else the mode of its media type (copper 2, fiber 1, internal SerDes 4,
// any other 0), registered on the way. 0 for an invalid handle.
OXL_LINK_MODE OxlGetLinkMode(OXL_ADAPTER_HANDLE handle);
// The modes the module supports. *count is the capacity of `modes` in and
// the number of modes out: the slot's status when it equals the capacity
// (the modes copied); "Not enough space" when it differs or `modes` is NULL
// (so a first call with NULL learns the number); "Not Implemented" with a
// count of 0 for an empty slot. "Not enough space" for a NULL count (before
// the handle test), else "Adapter handle is invalid" for an invalid handle.
OXL_STATUS OxlGetSupportedLinkModes(OXL_ADAPTER_HANDLE handle, OXL_LINK_MODE* modes, UINT32* count);
// 0 when the adapter is in the mode already; the module's answer for a mode
// it lists; "The adapter does not support this feature" for one it does not
// list; the list's failure; "Adapter handle is invalid".
OXL_STATUS OxlSetLinkMode(OXL_ADAPTER_HANDLE handle, OXL_LINK_MODE mode);
