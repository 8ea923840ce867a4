// The branding rows of the device layer itself: platform-vendor functions
// that no adapter module drives, and the override name of one board.
#include "oxl/device/oxl_branding.h"
#include "oxl/os/oxl_ids.h"

namespace {

constexpr UINT16 kVendor = OXL_PLATFORM_VENDOR_ID;

}  // namespace

// clang-format off
const ADAPTER_NAME_LOOKUP_TABLE_ENTRY Global_GenericAdapterLookupTable[OXL_GENERIC_BRANDING_ROWS] = {
    {kVendor, 0x7B00, 0xFFFF, 0xFFFF, 0xFF, 0xFF, 0, "Platform Host Interface Controller", nullptr},
    {kVendor, 0x7B01, 0xFFFF, 0xFFFF, 0xFF, 0xFF, 0, "Platform Serial Redirection Controller", nullptr},
    {kVendor, 0x7B02, 0xFFFF, 0xFFFF, 0xFF, 0xFF, 0, "Platform Storage Redirection Controller", nullptr},
    {kVendor, 0x7B03, 0xFFFF, 0xFFFF, 0xFF, 0xFF, 0, "Platform Sensor Hub", nullptr},
    {kVendor, 0x7B04, 0xFFFF, 0xFFFF, 0xFF, 0xFF, 0, "Platform Keyboard and Video Redirection Controller", nullptr},
    {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFF, 0xFF, 0, "Unknown Device", nullptr},
};
// clang-format on

const CHAR* const OXL_BOARD_OVERRIDE_NAME = "Platform Dual Port Server Adapter";
