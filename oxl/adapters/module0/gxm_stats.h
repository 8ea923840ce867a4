// Module 0's statistics, LEDs, thermal state and firmware answers.
// An invalid handle gives "Adapter handle is invalid" where a line says so.
#pragma once

#include "oxl/device/oxl_adapter.h"
#include "oxl/device/oxl_device_types.h"

// The counters swept into the private block's record (clear-on-read, so it
// accumulates): 0 with the 672 bytes copied, "Not enough space" for a
// smaller buffer (the sweep still counted). Handle checked.
OXL_STATUS OxlGxmGetAdapterStatistics(OXL_ADAPTER_HANDLE handle, void* statisticsBuffer, UINT32 bufferSizeInBytes);
// The hardware counters read to clear and the record zeroed: 0. Handle checked.
OXL_STATUS OxlGxmClearAdapterStatistics(OXL_ADAPTER_HANDLE handle);
// The two's complement of the 8-bit sum of the first `size` bytes.
UINT8 _OxlGxmUpdateHostInterfaceChecksum(UINT8* buffer, UINT16 size);

// The LED on or off: 0. Handle checked.
OXL_STATUS OxlGxmToggleAdapterLed(OXL_ADAPTER_HANDLE handle, BOOLEAN ledOn);
// Blinks for timeInterval seconds at blinkInterval ms: 0; 1 (nothing blinks)
// when either is 0. The LED control register is put back.
OXL_STATUS _OxlGxmBlinkAdapterLed(OXL_ADAPTER_HANDLE handle, UINT32 timeInterval, UINT32 blinkInterval);
// The qebd/qebe generation's four LEDs counting through their patterns: 0.
OXL_STATUS _OxlQebdBlinkAdapterLeds(OXL_ADAPTER_HANDLE handle, UINT32 timeInterval, UINT32 blinkInterval);

// The layer's sensors refreshed and copied into *thermalData: 0, or "Not
// Implemented" (nothing copied) when the layer cannot read them.
OXL_STATUS _OxlQebdReadThermalData(OXL_ADAPTER_HANDLE handle, OXL_THERMAL_DATA* thermalData);
// NOT_SUPPORTED on other media; else from the thermal status under the
// hardware semaphore: 0, or "Resource is unavailable" without it.
OXL_STATUS _OxlQebdGetOverheatingMitigation(OXL_ADAPTER_HANDLE handle, OXL_OVH_MITIGATION_TYPES* type);
OXL_STATUS _OxlQebdCheckOverheating(OXL_ADAPTER_HANDLE handle, BOOLEAN* adapterOverheated);

// 0x05B54 bit 15: the read's status; 1 for a NULL pointer.
OXL_STATUS _OxlQebfGetFirmwareStatus(OXL_ADAPTER_HANDLE handle, OXL_FIRMWARE_STATUS* firmwareStatus);
// "REV:h.l" (at most 12 bytes): 0, "Flash does not exist", or the failing read's status.
OXL_STATUS _OxlQebfGetFirmwareVersion(OXL_ADAPTER_HANDLE handle, CHAR* buffer);
// "DATE:..." (at most 29 bytes) from the loader patch module: 0 or the failing read's status.
OXL_STATUS _OxlQebdGetFirmwareVersion(OXL_ADAPTER_HANDLE handle, CHAR* buffer);
// With a valid firmware subsystem, its reset through 0x08F00.
void _OxlGxmResetFirmware(OXL_ADAPTER_HANDLE handle);

inline constexpr size_t GXM_QEBF_FIRMWARE_VERSION_SIZE = sizeof("REV:255.255");
inline constexpr size_t GXM_QEBD_FIRMWARE_VERSION_SIZE = sizeof("DATE:255-255-255 REV:255.255");
