// The feature table of the information tool: every row the default run can
// show, in display order, with the getter that produces its value, the
// masks over the platform dependency vector that decide whether it applies,
// whether it may be read by name, and its display format; the display names
// by feature id; and the pairs of rows shown under another row.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr size_t kFeatureValueSize = 4096;

// A getter writes the row's value (at most 4095 characters, terminated) into
// the cleared 4096-byte value text and returns 0, or a failure status it has
// already reported where it has a report.
using FeatureGetter = int (*)(char* value);
// 0 when the expected text matches the value.
using FeatureCompare = int (*)(const char* expected, const char* value);

// How DisplayFeature prints a row.
enum FeatureDisplayFormat : uint32_t {
  FEATURE_FORMAT_LINE = 0,        // name in 45 columns, value
  FEATURE_FORMAT_HEADING = 1,     // as 0
  FEATURE_FORMAT_COLUMN_HEAD = 2,  // the name in the value column
  FEATURE_FORMAT_INDENTED = 3,    // tab, name, value; "NOT PRESENT" only in verbose runs
  FEATURE_FORMAT_PAIR_FIRST = 4,  // name before "FPF", value in 15 columns, no line end
  FEATURE_FORMAT_PAIR_SECOND = 5,  // ten columns, value, line end
  FEATURE_FORMAT_SENSORS = 6,     // name, then the value's lines indented
  FEATURE_FORMAT_WIDE = 7,        // name in 55 columns, value
  FEATURE_FORMAT_HIDDEN = 8,      // nothing: the row is read by name only
};

struct FEATURE_LIST_ENTRY {
  uint32_t featureId;  // index into featNames; key of the sub-feature pairs
  FeatureGetter getter;     // none for headings and spacers
  FeatureCompare compare;   // none in this tool: values compare ignoring case
  uint64_t excludedMask;
  uint64_t requiredMask;
  uint64_t altRequiredMask;  // tried with the excluded mask when the required one fails
  uint32_t valueFlag;        // 1: may be read or compared by name
  uint32_t displayFormat;
};

struct FEATURE_SUB_LIST_ENTRY {
  uint32_t parentId;
  uint32_t childId;
};

inline constexpr unsigned kFeatNameCount = 123;
inline constexpr unsigned kFeatureListSize = 125;
inline constexpr unsigned subFeaturesCount = 13;
// The platform-codename row, shown only with the hidden option.
inline constexpr uint32_t kFenwoldFeatureId = 109;

extern const char* const featNames[kFeatNameCount];
extern const FEATURE_LIST_ENTRY featureList[kFeatureListSize];
extern const unsigned featureListSize;
extern const FEATURE_SUB_LIST_ENTRY subFeatures[subFeaturesCount];

// The display name of a feature id; "" for an id outside the table.
const char* GetFeatName(unsigned id);
// The short name of a feature id; the short-name table holds no names, so "".
const char* GetFeatShortName(unsigned id);
