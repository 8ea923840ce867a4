// The parallel flash chips the library knows: id, size, erase method,
// programming method and page size (0 where the method has no pages). The
// two parts of the platform vendor close the table.
#include "oxl/device/oxl_parallel_flash.h"

namespace {

constexpr OXL_PARALLEL_ERASE kTwoByte = OXL_PARALLEL_ERASE_TWO_BYTE;
constexpr OXL_PARALLEL_ERASE kSixByte = OXL_PARALLEL_ERASE_SIX_BYTE;
constexpr OXL_PARALLEL_PROGRAM kNonPolling = OXL_PARALLEL_PROGRAM_NON_POLLING;
constexpr OXL_PARALLEL_PROGRAM kPolling = OXL_PARALLEL_PROGRAM_POLLING;
constexpr OXL_PARALLEL_PROGRAM kPage = OXL_PARALLEL_PROGRAM_PAGE;
constexpr UINT16 kVendor = static_cast<UINT16>(OXL_PLATFORM_FLASH_MANUFACTURER << 8);

}  // namespace

// clang-format off
const OXL_PARALLEL_FLASH_CHIP Global_ParallelFlashChipTable[OXL_PARALLEL_FLASH_CHIP_COUNT] = {
    {0x012A, 0x40000, kTwoByte, kNonPolling, 0},
    {0x1F03, 0x10000, kSixByte, kPolling, 0},
    {0x1F05, 0x20000, kSixByte, kPolling, 0},
    {0x1F07, 0x40000, kSixByte, kPolling, 0},
    {0x1F13, 0x80000, kSixByte, kPolling, 0},
    {0x1F17, 0x20000, kSixByte, kPolling, 0},
    {0x1F35, 0x20000, kSixByte, kPage, 128},
    {0x1F3D, 0x10000, kSixByte, kPolling, 0},
    {0x1FBA, 0x40000, kSixByte, kPage, 256},
    {0x1FDC, 0x8000, kSixByte, kPage, 64},
    {0x2002, 0x10000, kTwoByte, kNonPolling, 0},
    {0x2027, 0x10000, kSixByte, kPolling, 0},
    {0x31B4, 0x20000, kTwoByte, kNonPolling, 0},
    {0x31B8, 0x10000, kTwoByte, kNonPolling, 0},
    {0x31B9, 0x8000, kTwoByte, kNonPolling, 0},
    {0x31BD, 0x40000, kTwoByte, kNonPolling, 0},
    {0xBF3D, 0x10000, kSixByte, kPage, 128},
    {0xBFB4, 0x10000, kSixByte, kPolling, 0},
    {0xBFD4, 0x10000, kSixByte, kPolling, 0},
    {0xBFD5, 0x20000, kSixByte, kPolling, 0},
    {0xBFD6, 0x40000, kSixByte, kPolling, 0},
    {0xBFD7, 0x80000, kSixByte, kPolling, 0},
    {kVendor | 0xA2, 0x20000, kTwoByte, kNonPolling, 0},
    {kVendor | 0xA4, 0x40000, kTwoByte, kNonPolling, 0},
};
// clang-format on
