// The 40-gigabit family's branding rows.
#include "oxl/adapters/module5/oxl_module5.h"
#include "oxl/adapters/module5/qfe_device_ids.h"
#include "oxl/os/oxl_ids.h"

namespace {

// Shared by the five named rows below. The physical-function rows pick their IDs by position, so
// reordering QFE_PF_DEVICE_IDS moves names to other devices. The array bound is fixed at
// OXL_MODULE5_BRANDING_ROWS: a row too many fails to compile, a row too few leaves an empty one at
// the end.
constexpr UINT16 kVendor = OXL_PLATFORM_VENDOR_ID;

}  // namespace

// clang-format off
const ADAPTER_NAME_LOOKUP_TABLE_ENTRY Global_Module5AdapterLookupTable[OXL_MODULE5_BRANDING_ROWS] = {
    {kVendor, QFE_PF_DEVICE_IDS[0], 0xFFFF, 0xFFFF, 0xFF, 0x00, 0, "Platform 40 Gigabit Network Adapter", "qfe_qfv"},
    {kVendor, QFE_PF_DEVICE_IDS[1], 0xFFFF, 0xFFFF, 0xFF, 0x00, 0, "Platform 40 Gigabit Dual Port Network Adapter", "qfe_qfv"},
    {kVendor, QFE_PF_DEVICE_IDS[4], 0xFFFF, 0xFFFF, 0xFF, 0x00, 0, "Platform 40 Gigabit Backplane Connection", "qfe_qfv"},
    {kVendor, QFE_PF_DEVICE_IDS[11], 0xFFFF, 0xFFFF, 0xFF, 0x00, 0, "Platform 40 Gigabit Converged Network Adapter", "qfe_qfv"},
    {kVendor, QFE_DEV_ID_VF, 0xFFFF, 0xFFFF, 0xFF, 0x00, 0, "Platform 40 Gigabit Virtual Function", "qfe_vf"},
    {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFF, 0xFF, 0, "Unknown Device", ""},
};
// clang-format on
