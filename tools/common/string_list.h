// Headings, prompts and formats shared by both tools, indexed by row.
#pragma once

#include <array>

inline constexpr unsigned kCommonStringCount = 115;

extern const std::array<const char*, kCommonStringCount> commonStrings;

// Rows the code names instead of bare numbers.
enum CommonStringRow : unsigned {
  CS_NON_SOLV_WIRELESS_FOUND = 0,
  CS_SOLV_WIRELESS_FOUND = 1,
  CS_NO_WIRELESS_FOUND = 2,
  CS_FW_STATUS_REGISTER1 = 3,  // rows 3..8: registers 1..6
  CS_QOR_STATE = 9,            // "Current QOR State ( 0x%X ) : %s \n"
  CS_STATE_ROM = 10,           // rows 10..18: short phase names
  CS_STATE_BRING_UP = 11,
  CS_STATE_MICRO_KERNEL = 12,
  CS_STATE_RBE = 13,
  CS_STATE_LOADING = 14,
  CS_STATE_IDLM = 15,
  CS_STATE_HOST_COMM = 16,
  CS_STATE_FW_UPDATE = 17,
  CS_STATE_TANDOR = 18,
  CS_UNKNOWN = 19,             // "Unknown"
  CS_LPC_DEVICE_COUNT = 20,
  CS_LPC_DEVICE_ID = 21,
  CS_PLATFORM_NAME = 22,
  CS_PLATFORM_NOT_KNOWN = 23,
  CS_PLATFORM_NOT_SUPPORTED = 24,
  CS_EXAMPLES_HEAD = 26,
  CS_EXAMPLES_WITH_PARAMETERS_1 = 27,
  CS_EXAMPLES_WITH_PARAMETERS_2 = 28,
  CS_SEQUENCES_HEAD = 29,
  CS_NO_SEQUENCE = 30,
  CS_EXAMPLES_WITHOUT_PARAMETERS = 31,
  CS_BINARY_DATA = 32,
  CS_PRESS_ANY_KEY = 33,
  CS_FW_RETURNED_STATUS = 56,  // "FW returned status: 0x%X\n"
  CS_SMBIOS_HEAD = 63,         // rows 63..67: the entry-point listing
  CS_SMBIOS_VERSION = 64,
  CS_SMBIOS_ADDRESS = 65,
  CS_SMBIOS_SIZE = 66,
  CS_SMBIOS_ENTRIES = 67,
  CS_SMBIOS_TABLE_TYPE = 68,
  CS_SMBIOS_FORMAT_ERROR = 78,
  CS_SMBIOS_TYPE_FOUND = 79,
  CS_SMBIOS_NOT_FOUND = 80,
  CS_ERROR_HEAD = 85,      // "\nError %d: "
  CS_WARNING_HEAD = 86,    // "\nWarning %d: "
  CS_PROMPT = 88,          // "%s Y/<N> or q to quit : "
  CS_FW_CAPABILITIES = 100,    // "FW Capabilities value is 0x%X\n"
  CS_FEATURE_ENABLEMENT = 101,
  CS_PLATFORM_TYPE = 102,
  CS_DECODED_LINE = 108,       // "  %-44s%s\n"
  CS_DECODED_LINE_NUMBER = 109,  // "  %-44s%s (%lu)\n"
};

// The row at index; 115 and above yield "".
const char* GetCommonString(unsigned index);
