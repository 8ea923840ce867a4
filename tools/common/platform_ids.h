// Identifiers of the platform the tools run on that are ours to choose: the
// platform vendor's PCI vendor id and the device ids of its host-interface
// function. The simulator's scenarios build their platforms from these too.
#pragma once

#include <cstdint>

// The adapter library keeps the same value (OXL_PLATFORM_VENDOR_ID).
constexpr uint16_t kPlatformPciVendorId = 0x1AB4;

// Device ids of the host-interface function (0000:00:16.0) the update tool
// accepts, compared after masking with kHostInterfaceDeviceIdMask.
constexpr uint16_t kHostInterfaceDeviceIdMask = 0xFF3F;
constexpr uint16_t kHostInterfaceDeviceIds[7] = {0x3A10, 0x3A11, 0x4B12, 0x4B13, 0x5C14, 0x6D15, 0x7E16};
