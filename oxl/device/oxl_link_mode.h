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
