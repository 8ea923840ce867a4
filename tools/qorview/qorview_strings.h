// The information tool's own texts, indexed by row.
#pragma once

#include <array>

inline constexpr unsigned kQorviewStringCount = 129;

extern const std::array<const char*, kQorviewStringCount> qorviewStrings;

enum QorviewStringRow : unsigned {
  QS_VALUE_MATCHES = 0,            // "%s: Success - Value matches FW value.\n"
  QS_DONE = 2,                     // "done\n"
  QS_NOT_STARTED = 13,
  QS_IN_PROCESS = 14,
  QS_COMPLETED = 15,
  QS_POWER_UP = 16,
  QS_GLOBAL_RESET = 17,
  QS_FIRMWARE_RESET = 18,
  QS_PRE_BOOT = 19,
  QS_POST_BOOT = 21,
  QS_ENABLED = 22,
  QS_DISABLED = 23,
  QS_DEFAULT = 28,
  QS_ENHANCED = 29,
  QS_EXTREME = 30,
  QS_NO_SUPPORTED_WLAN = 31,       // "No supported Korva WLAN card installed"
  QS_NO_WLAN = 32,                 // "No Korva WLAN card installed"
  QS_NOT_AVAILABLE = 33,
  QS_NOT_SET = 34,
  QS_REVOKED = 36,
  QS_NOT_REVOKED = 37,
  QS_LINK_DOWN = 38,
  QS_LINK_UP = 39,
  QS_UNUSED = 40,
  QS_YES = 41,
  QS_NO = 42,
  QS_PASSWORD_PROTECTED = 53,
  QS_PRESENT_ENABLED = 57,
  QS_PRESENT_DISABLED = 58,
  QS_NOT_PRESENT = 59,
  QS_NONE = 60,
  QS_DOTTED_QUAD = 64,             // "%d.%d.%d.%d"
  QS_INTERNAL_BUILD_VERSION = 65,  // "Korva(R) Internal Build Version: %d\n"
  QS_HEX = 66,                     // "%X"
  QS_FW_VERSION_SKU = 67,          // "%i.%i.%i.%i %s"
  QS_SKU_H = 68,
  QS_SKU_LP = 69,
  QS_HEX_TRIPLE = 70,              // "%X.%X.%X"
  QS_HEX_WORD = 71,                // "0x%08X"
  QS_OEM_ID = 72,                  // "%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x"
  QS_UNKNOWN_ID = 73,              // "Unknown (0x%02X)"
  QS_MAC_ADDRESS = 74,             // "%02x-%02x-%02x-%02x-%02x-%02x"
  QS_UNSUPPORTED = 75,
  QS_UUID = 76,                    // "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x"
  QS_PSK = 77,
  QS_PKI = 78,
  QS_HEX_SHORT = 79,               // "0x%04X"
  QS_HEX_PREFIXED = 80,            // "0x%X"
  QS_HEX_BYTE = 81,                // "%02X"
  QS_FIT_VERSION = 82,             // "Korva (R) FIT Version: %s\n"
  QS_CLEANUP_FAILED = 84,
  QS_BANNER_HEAD = 108,            // "Korva(R) qorview Version: "
  QS_SENSOR_NOT_FOUND = 109,
  QS_HID = 110,
  QS_RAW_DATA = 111,
  QS_SPI_17_MHZ = 112,
  QS_SPI_30_MHZ = 113,
  QS_SPI_SINGLE = 114,
  QS_SPI_DUAL = 115,
  QS_SPI_QUAD = 116,
  QS_FLASH_MASTER_ACCESS = 117,    // "Get flash master region access status..."
  QS_EC_ACCESS = 118,              // "Get EC region access status..."
  QS_PROTECTED_RANGE_BASE = 119,   // "Protected Range Register Base #%d 0x%X\n"
  QS_PROTECTED_RANGE_LIMIT = 120,  // "Protected Range Register Limit #%d 0x%X\n"
  QS_PORT_NONE = 121,              // rows 121..126: "None", "A" .. "E"
  QS_PROVISIONED = 127,
  QS_NOT_PROVISIONED = 128,
};

// The row at index; 129 and above yield "".
const char* GetQorviewString(unsigned index);
