// The information tool's own texts, indexed by row.
#pragma once

#include <array>

inline constexpr unsigned kQorviewStringCount = 129;

extern const std::array<const char*, kQorviewStringCount> qorviewStrings;

enum QorviewStringRow : unsigned {
  QS_INTERNAL_BUILD_VERSION = 65,  // "Korva(R) Internal Build Version: %d\n"
  QS_FIT_VERSION = 82,             // "Korva (R) FIT Version: %s\n"
  QS_CLEANUP_FAILED = 84,
  QS_BANNER_HEAD = 108,            // "Korva(R) qorview Version: "
};

// The row at index; 129 and above yield "".
const char* GetQorviewString(unsigned index);
