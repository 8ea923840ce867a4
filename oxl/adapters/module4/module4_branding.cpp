// The queue-pair 10-gigabit family's boards: both devices under the
// family's vendor, each board named by its subsystem ids. No default row:
// a board not listed takes the last row's name.
#include "oxl/adapters/module4/module4.h"
#include "oxl/adapters/module4/pvx_device_ids.h"

namespace {

constexpr UINT16 kVendor = OXL_PVX_VENDOR_ID;
constexpr UINT16 kDual = PVX_DEVICE_IDS[0];
constexpr UINT16 kSingle = PVX_DEVICE_IDS[1];

}  // namespace

// clang-format off
const ADAPTER_NAME_LOOKUP_TABLE_ENTRY Global_Module4AdapterLookupTable[OXL_MODULE4_BRANDING_ROWS] = {
    {kVendor, kDual,   kVendor, 0x0001, 0xFF, 0x00, 0, "Queue-Pair 10 Gigabit CX4 Dual Port Adapter", "pvx_rv880"},
    {kVendor, kDual,   kVendor, 0x0002, 0xFF, 0x00, 0, "Queue-Pair 10 Gigabit SR Dual Port Adapter", "pvx_rv880"},
    {kVendor, kDual,   kVendor, 0x0003, 0xFF, 0x00, 0, "Queue-Pair 10 Gigabit KR Dual Port Adapter", "pvx_rv880"},
    {kVendor, kSingle, kVendor, 0x0011, 0xFF, 0x00, 0, "Queue-Pair 10 Gigabit CX4 Adapter", "pvx_rv880"},
    {kVendor, kSingle, kVendor, 0x0012, 0xFF, 0x00, 0, "Queue-Pair 10 Gigabit SR Adapter", "pvx_rv880"},
    {kVendor, kSingle, kVendor, 0x0013, 0xFF, 0x00, 0, "Queue-Pair 10 Gigabit 1000BASE-T Adapter", "pvx_rv880"},
};
// clang-format on
