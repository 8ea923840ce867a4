// The switch controller's branding rows.
#include "oxl/adapters/module6/oxl_module6.h"
#include "oxl/adapters/module6/swz_hw.h"
#include "oxl/os/oxl_ids.h"

namespace {

// Ties the family's two device ids to their display names, with the default row last. The row
// count is fixed in the header at 3, so a new row needs that constant raised too.
constexpr UINT16 kVendor = OXL_PLATFORM_VENDOR_ID;

}  // namespace

// clang-format off
const ADAPTER_NAME_LOOKUP_TABLE_ENTRY Global_Module6AdapterLookupTable[OXL_MODULE6_BRANDING_ROWS] = {
    {kVendor, SWZ_DEV_ID_PF, 0xFFFF, 0xFFFF, 0xFF, 0x00, 0, "Platform Switch Controller", "swz_pf"},
    {kVendor, SWZ_DEV_ID_VF, 0xFFFF, 0xFFFF, 0xFF, 0x00, 0, "Platform Switch Controller Virtual Function", "swz_vf"},
    {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFF, 0xFF, 0, "Unknown Device", ""},
};
// clang-format on
