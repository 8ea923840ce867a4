// Headings, prompts and formats shared by both tools, indexed by row.
#pragma once

#include <array>

inline constexpr unsigned kCommonStringCount = 115;

extern const std::array<const char*, kCommonStringCount> commonStrings;

// Rows the code names instead of bare numbers.
enum CommonStringRow : unsigned {
  CS_FW_STATUS_REGISTER1 = 3,  // rows 3..8: registers 1..6
  CS_EXAMPLES_HEAD = 26,
  CS_EXAMPLES_WITH_PARAMETERS_1 = 27,
  CS_EXAMPLES_WITH_PARAMETERS_2 = 28,
  CS_SEQUENCES_HEAD = 29,
  CS_NO_SEQUENCE = 30,
  CS_EXAMPLES_WITHOUT_PARAMETERS = 31,
  CS_BINARY_DATA = 32,
  CS_PRESS_ANY_KEY = 33,
  CS_ERROR_HEAD = 85,      // "\nError %d: "
  CS_WARNING_HEAD = 86,    // "\nWarning %d: "
  CS_PROMPT = 88,          // "%s Y/<N> or q to quit : "
};

// The row at index; 115 and above yield "".
const char* GetCommonString(unsigned index);
