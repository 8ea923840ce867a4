// Module 0's commands to the controller's manageability firmware through the
// host interface, and the firmware load of the flash-less parts.
#pragma once

#include "oxl/device/oxl_adapter.h"

// One header-only command (the low byte of `command`, its checksum set):
// 0; "Host interface command failure" when the firmware subsystem is not
// valid (nothing sent) or the layer's command fails.
OXL_STATUS _OxlGxmHostInterfaceCommand(OXL_ADAPTER_STRUCTURE* adapter, UINT32 command);
// Command 0, then, when it went through, command 0x2F straight to the layer.
void _OxlGxmHostInterfaceClockOff(OXL_ADAPTER_STRUCTURE* adapter);
// The image through the layer's firmware load (whole dwords, at most 64 KiB):
//   0                                  loaded and started
//   1                                  NULL, empty, not whole dwords or too long
//   "Feature not enabled in HW"        a part or host interface that loads none
//   "Host interface command failure"   the firmware did not reset, get ready or start
OXL_STATUS _OxlQebgLoadFirmware(OXL_ADAPTER_HANDLE handle, UINT8* buffer, UINT32 bufferSize);
