#include "tools/qorview/feature_info.h"

#include <array>

const unsigned featureListSize = kFeatureListSize;

namespace {

// Parallel to featNames; no row has a short name.
constexpr std::array<const char*, kFeatNameCount> kFeatShortNames = [] {
  std::array<const char*, kFeatNameCount> names{};
  names.fill("");
  return names;
}();

}  // namespace

const char* GetFeatName(unsigned id) { return id < kFeatNameCount ? featNames[id] : ""; }

const char* GetFeatShortName(unsigned id) { return id < kFeatNameCount ? kFeatShortNames[id] : ""; }
