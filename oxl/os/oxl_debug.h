// The library's masked debug print: the print mask and its stack, the
// time-stamped line, the debug file, the SDK log and the driver log.
#pragma once

#include "oxl/os/oxl_types.h"

// Debug-mask bits of the OS layer.
inline constexpr UINT32 OXL_DEBUG_PRINT = 0x00000001;
inline constexpr UINT32 OXL_DEBUG_STARTUP = 0x00000200;
inline constexpr UINT32 OXL_DEBUG_SYSTEM_VARIABLE = 0x00004000;
inline constexpr UINT32 OXL_DEBUG_ENTRY = 0x00010000;
inline constexpr UINT32 OXL_DEBUG_MEMORY_MAP = 0x00020000;
inline constexpr UINT32 OXL_DEBUG_PCIEX_BYTE = 0x00100000;
inline constexpr UINT32 OXL_DEBUG_DRIVER_MAP = 0x00200000;
inline constexpr UINT32 OXL_DEBUG_PCI = 0x00400000;
inline constexpr UINT32 OXL_DEBUG_ERROR = 0x00800000;

inline constexpr const char* OXL_DRIVER_LOG = "/var/log/wjlinux.log";
inline constexpr const char* OXL_SDK_LOG = "WJSDK.LOG";
inline constexpr UINT32 OXL_DEBUG_STACK_SIZE = 256;
inline constexpr UINT32 OXL_DEBUG_LINE_SIZE = 560;  // 559 characters and the terminator

// Writes one line when mask shares a bit with the print mask or the SDK
// mask: "%08x:%05d: " (mask, milliseconds since the first line) or "%08x: "
// before the text, at most 559 characters in all; to the debug file when one
// is open, else to the driver log; to the SDK log as well when it is on.
void OxlMaskedDebugPrint(UINT32 mask, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Text (at most 511 characters, no prefix) when bit 0 of the print mask is set.
void OxlDebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The driver-log writer: drops one trailing newline, appends the text and a
// newline to the driver log; a log that cannot be opened loses the text.
void _OxlDebugPrintToDebugger(const char* text);

// Print mask = mask, the stack reset to that single entry.
void OxlEnableDebugPrint(UINT32 mask);
void _OxlEnableSdkDebugPrint(UINT32 mask);
// Writes "--- Enabled Debug Print ---" to the driver log unless a debug file is open.
void _OxlEnableDebugPrint();
UINT32 OxlGetCurrentDebugPrintMask();
// 0, or "Debug Stack Space Is Full" with nothing changed.
OXL_STATUS OxlDebugPrintPushMask(UINT32 mask);
// The print mask before the pop; at index 0 nothing changes.
UINT32 OxlDebugPrintPopMask();
// 1 for a NULL index; 0 with nothing pushed unless the top entry holds every
// one of bits; else the push's status, the stack index after it in *index.
OXL_STATUS OxlDebugPrintCheckAndPushMask(UINT32 bits, UINT32 mask, UINT32* index, BOOLEAN orCurrent);
// Pops once when index is not above the stack index and its entry holds
// every one of bits (the pop's result), else 0.
UINT32 OxlDebugPrintCheckAndPopMask(UINT32 bits, UINT32 index);

// "Resource is unavailable" for NULL, a debug file already open, or a
// failed open (a symbolic link is not followed); else 0 with the opening
// banner written. Closes the SDK log first.
OXL_STATUS OxlDebugPrintOpenFile(const char* path);
// Closing banner and close when a file is open; always 0.
OXL_STATUS OxlDebugPrintCloseFile();
// Opens WJSDK.LOG in the working directory: 0, or "Resource is unavailable"
// when it is already open or cannot be opened.
OXL_STATUS _OxlSdkDebugPrintOpenFile();
OXL_STATUS _OxlSdkDebugPrintCloseFile();
BOOLEAN OxlIsDebugFileOpen();
// Stores 11 into *support when given; 0.
OXL_STATUS OxlDebugPrintSupport(UINT32* support);
// The mask WJ_DEBUG_LOG gives ("0x" and eight hex digits, not all zero):
// TRUE with *mask set; FALSE when unset (silently) or malformed (with a
// complaint in the driver log).
BOOLEAN _OxlCheckSystemVariableForDebugMask(UINT32* mask);

// The low n bits of value in reverse order.
UINT32 _OxlBitSwap(UINT32 value, UINT32 n);
// The library's four-digit release year.
const CHAR* OxlGetReleaseYear();
