#include "oxl/os/oxl_status.h"

namespace {

struct OXL_CODE_ENTRY {
  UINT8 Used;
  OXL_STATUS Code;
  const char* Text;
};

// Filled by OxlMakeCode and never cleared.
OXL_CODE_ENTRY Global_CodeStruct[OXL_MAX_CODE_ENTRIES];

}  // namespace

OXL_STATUS OxlMakeCode(UINT32 type, UINT32 facility, UINT32 number, const char* text) {
  if (type == 0 && number == 0) return 0;
  OXL_STATUS code = (type << 30) | 0x08600000u | (facility << 16) | number;
  // Entries fill from the front and are never cleared, so the first free one
  // ends the search: every forwarder makes a code, and most are made often.
  for (OXL_CODE_ENTRY& entry : Global_CodeStruct) {
    if (!entry.Used) {
      entry = {1, code, text};
      return code;
    }
    if (entry.Code == code) return code;
  }
  return code;
}

const char* OxlGetStatusCodeDescription(OXL_STATUS code) {
  if (code == OXL_SUCCESS) return "Success";
  if (code == OXL_BAD_PARAMETER) return "A parameter was invalid";
  for (const OXL_CODE_ENTRY& entry : Global_CodeStruct) {
    if (!entry.Used) break;
    if (entry.Code == code) return entry.Text;
  }
  return nullptr;
}
