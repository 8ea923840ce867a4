#include "oxl/device/oxl_link_mode.h"

#include <cstdio>

namespace {

// Rows are taken in order and never freed, so the used rows come first.
OXL_LINK_MODE_ENTRY Global_LinkModeStruct[OXL_LINK_MODE_ROWS];

}  // namespace

OXL_LINK_MODE _OxlMakeLinkMode(UINT32 mode, const CHAR* description) {
  for (OXL_LINK_MODE_ENTRY& row : Global_LinkModeStruct) {
    if (row.Used && row.LinkMode == mode) return mode;
    if (row.Used) continue;
    row.Used = 1;
    row.LinkMode = mode;
    std::snprintf(row.Description, sizeof row.Description, "%s", description != nullptr ? description : "");
    return mode;
  }
  return mode;
}

const CHAR* OxlGetLinkModeString(UINT32 mode) {
  for (const OXL_LINK_MODE_ENTRY& row : Global_LinkModeStruct) {
    if (!row.Used) break;
    if (row.LinkMode == mode) return row.Description;
  }
  return nullptr;
}
