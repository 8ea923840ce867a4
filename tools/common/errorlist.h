// The text of every status code of the suite, indexed by the code.
#pragma once

#include <array>

inline constexpr unsigned kErrorStringCount = 565;

// Row 0 is "\n" (success), row 1 is "". Codes of the suite's other tools keep
// their numbering and share one placeholder text.
extern const std::array<const char*, kErrorStringCount> errorStrings;

// The row at code; codes above 564 read as row 2. Never null.
const char* GetErrorString(unsigned code);
