// The first 10-gigabit family's branding rows: a board with a subsystem id
// of its own first, then each device id's general name, then the default.
#include "oxl/adapters/module2/oxl_module2.h"
#include "oxl/adapters/module2/zorb/zorb_device_ids.h"
#include "oxl/os/oxl_ids.h"

namespace {

// Serves both as the PCI vendor and as the subsystem vendor of the rows for particular boards.
constexpr UINT16 kVendor = OXL_PLATFORM_VENDOR_ID;
constexpr UINT16 kAny = OXL_BRANDING_ANY_ID;
// Stands in all twelve rows, so the revision never tells two boards of this family apart.
constexpr UINT8 kAnyRevision = OXL_BRANDING_ANY_REVISION;
// The first id has no constant of its own and is taken by position, so ZORB_DEVICE_IDS must keep
// 0x81C0 in front or the fiber names move to another device.
constexpr UINT16 kFiber = ZORB_DEVICE_IDS[0];
// A further device id needs rows in the table and a larger OXL_MODULE2_BRANDING_ROWS: now 3 fiber,
// 2 CORRIN, 3 XPAK and 3 ELVUN rows plus the default make 12. A count set too high would leave
// zeroed rows after the default.
constexpr UINT16 kCorrin = ZORB_DEV_ID_CORRIN;
constexpr UINT16 kXpak = ZORB_DEV_ID_XPAK;
constexpr UINT16 kElvun = ZORB_DEV_ID_ELVUN;
// Shared by the family's rows; the default row has an empty string in its place.
constexpr const CHAR* kMac = "zorb_qzma";

}  // namespace

// clang-format off
const ADAPTER_NAME_LOOKUP_TABLE_ENTRY Global_Module2AdapterLookupTable[OXL_MODULE2_BRANDING_ROWS] = {
    {kVendor, kFiber,  kVendor, 0x0001, kAnyRevision, 0x00, 0, "Platform 10 Gigabit Fiber Server Adapter", kMac},
    {kVendor, kFiber,  kVendor, 0x0002, kAnyRevision, 0x00, 0, "Platform 10 Gigabit Fiber Adapter, Low Profile", kMac},
    {kVendor, kFiber,  kAny,    kAny,   kAnyRevision, 0x00, 0, "Platform 10 Gigabit Fiber Adapter", kMac},
    {kVendor, kCorrin, kVendor, 0x0001, kAnyRevision, 0x00, 0, "Platform 10 Gigabit CORRIN Server Adapter", kMac},
    {kVendor, kCorrin, kAny,    kAny,   kAnyRevision, 0x00, 0, "Platform 10 Gigabit CORRIN Adapter", kMac},
    {kVendor, kXpak,   kVendor, 0x0001, kAnyRevision, 0x00, 0, "Platform 10 Gigabit XPAK Server Adapter", kMac},
    {kVendor, kXpak,   kVendor, 0x0002, kAnyRevision, 0x00, 0, "Platform 10 Gigabit XPAK Adapter, Long Reach", kMac},
    {kVendor, kXpak,   kAny,    kAny,   kAnyRevision, 0x00, 0, "Platform 10 Gigabit XPAK Adapter", kMac},
    {kVendor, kElvun,  kVendor, 0x0001, kAnyRevision, 0x00, 0, "Platform 10 Gigabit ELVUN Server Adapter", kMac},
    {kVendor, kElvun,  kVendor, 0x0002, kAnyRevision, 0x00, 0, "Platform 10 Gigabit ELVUN Adapter, Low Profile", kMac},
    {kVendor, kElvun,  kAny,    kAny,   kAnyRevision, 0x00, 0, "Platform 10 Gigabit ELVUN Adapter", kMac},
    {kAny,    kAny,    kAny,    kAny,   kAnyRevision, 0xFF, 0, OXL_UNKNOWN_DEVICE_NAME, ""},
};
// clang-format on
