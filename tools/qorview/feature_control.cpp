#include "tools/qorview/feature_control.h"

#include <algorithm>
#include <cstring>

#include "tools/common/display.h"
#include "tools/common/errorlist.h"
#include "tools/common/safe_func_wrapper.h"
#include "tools/common/string_list.h"
#include "tools/qorview/command_line_syntax.h"
#include "tools/qorview/plat_dependencies.h"
#include "tools/qorview/qorview.h"
#include "tools/qorview/qorview_strings.h"

char gPlatformFeatureValue[kFeatureValueSize] = {};

namespace {

constexpr int kStatusNullArgument = 3;
constexpr int kStatusNotFound = 89;
constexpr int kStatusNotAvailable = 90;
constexpr int kStatusMismatch = 91;
constexpr int kStatusGetterFailed = 110;
constexpr int kStatusInternal = 113;

constexpr const char* kNotPresent = "NOT PRESENT";
constexpr const char* kSensorsInfo = "Sensors Info";
constexpr const char* kSensorLuid = "Sensor LUID";
constexpr const char* kFuseColumnMark = "FPF";

const char* RowName(const FEATURE_LIST_ENTRY& row) { return GetFeatName(row.featureId); }

bool StartsWithIgnoringCase(const char* text, const char* prefix) {
  return CompareN(text, prefix, std::strlen(prefix)) == 0;
}

// Every required bit set and no excluded one; else the alternative mask with
// the same exclusions. The platform-codename row needs the hidden option.
int Eligible(const FEATURE_LIST_ENTRY& row, bool* eligible) {
  bool ok = false;
  if (CheckEligibility(row.requiredMask, row.excludedMask, &ok) != 0) {
    SetQorviewError(kStatusInternal, "");
    return kStatusInternal;
  }
  if (!ok && row.altRequiredMask != 0 && CheckEligibility(row.altRequiredMask, row.excludedMask, &ok) != 0) {
    SetQorviewError(kStatusInternal, "");
    return kStatusInternal;
  }
  if (row.featureId == kFenwoldFeatureId && gFenwold == 0) ok = false;
  *eligible = ok;
  return 0;
}

// The first row with the name (ignoring case); null when none.
const FEATURE_LIST_ENTRY* FindByName(const FEATURE_LIST_ENTRY* table, const char* name) {
  for (unsigned i = 0; i < featureListSize; ++i)
    if (Compare(RowName(table[i]), name) == 0) return &table[i];
  return nullptr;
}

const FEATURE_LIST_ENTRY* FindById(const FEATURE_LIST_ENTRY* table, uint32_t id) {
  for (unsigned i = 0; i < featureListSize; ++i)
    if (table[i].featureId == id) return &table[i];
  return nullptr;
}

// Finds the row readable by name and runs its getter into the value text.
//   0; 90 no getter, not applicable or not readable; 110; 113 (all reported).
int FetchNamedRow(const FEATURE_LIST_ENTRY& row, const char* name) {
  if (row.getter == nullptr) {
    SetQorviewError(kStatusNotAvailable, name);
    return kStatusNotAvailable;
  }
  bool eligible = false;
  if (int status = Eligible(row, &eligible); status != 0) return status;
  if (!eligible || row.valueFlag != 1) {
    SetQorviewError(kStatusNotAvailable, name);
    return kStatusNotAvailable;
  }
  std::memset(gPlatformFeatureValue, 0, sizeof gPlatformFeatureValue);
  if (row.getter(gPlatformFeatureValue) != 0) {
    SetQorviewError(kStatusGetterFailed, name);
    return kStatusGetterFailed;
  }
  return 0;
}

// A row's line as its format ("%-45s%s\n" and the like) prints it, put
// together without a format to parse (the full list prints a hundred rows)
// and cut, as every message is, to 4095 characters.
class RowLine {
 public:
  // Not value-initialised: that would clear all 4096 bytes for every line.
  RowLine() { line_[0] = '\0'; }
  RowLine& text(const char* s) { return put(s, std::strlen(s)); }
  // "%-*s": the text, then spaces up to the width.
  RowLine& left(const char* s, size_t width) {
    size_t n = std::strlen(s);
    put(s, n);
    return spaces(width > n ? width - n : 0);
  }
  // "%*s": spaces up to the width, then the text.
  RowLine& right(const char* s, size_t width) {
    size_t n = std::strlen(s);
    spaces(width > n ? width - n : 0);
    return put(s, n);
  }
  void print(unsigned type) const { TextOutput(type, "%s", line_); }

 private:
  static constexpr size_t kLast = kOutputBufferSize - 1;
  RowLine& put(const char* s, size_t n) {
    n = std::min(n, kLast - at_);
    std::memcpy(line_ + at_, s, n);
    at_ += n;
    line_[at_] = '\0';
    return *this;
  }
  RowLine& spaces(size_t n) {
    n = std::min(n, kLast - at_);
    std::memset(line_ + at_, ' ', n);
    at_ += n;
    line_[at_] = '\0';
    return *this;
  }
  char line_[kOutputBufferSize];
  size_t at_ = 0;
};

// The sensor listing: one value line per piece, the info heading dropped and
// a blank line before each sensor.
void DisplaySensors(const char* value, const char* name) {
  RowLine().left(name, 55).text("\n").print(MSG_NORMAL);  // "%-55s\n"
  static char pieces[kFeatureValueSize];
  if (CopyStr(pieces, sizeof pieces, value) != 0) return;
  char* context = nullptr;
  char* piece = nullptr;
  for (TokenStr(&piece, pieces, "\n", &context); piece != nullptr; TokenStr(&piece, nullptr, "\n", &context)) {
    if (StartsWithIgnoringCase(piece, kSensorsInfo)) continue;
    if (StartsWithIgnoringCase(piece, kSensorLuid)) TextOutput(MSG_NORMAL, "\n");
    RowLine().left(" ", 55).text(piece).text("\n").print(MSG_NORMAL);  // "%-55s%s\n"
  }
}

}  // namespace

int CheckFeatEligibility(int* eligible, const FEATURE_LIST_ENTRY& row) {
  if (eligible == nullptr) return kStatusNullArgument;
  bool ok = false;
  if (int status = Eligible(row, &ok); status != 0) return status;
  *eligible = ok ? 1 : 0;
  return 0;
}

int DisplayFeature(const char* value, const FEATURE_LIST_ENTRY& row) {
  const char* name = RowName(row);
  switch (row.displayFormat) {
    case FEATURE_FORMAT_COLUMN_HEAD:
      RowLine().left(" ", 45).text(name).text("\n").print(MSG_NORMAL);  // "%-45s%s\n"
      return 0;
    case FEATURE_FORMAT_INDENTED:
      // "\t%s%s\n"
      RowLine().text("\t").text(name).text(value).text("\n").print(Compare(value, kNotPresent) == 0 ? MSG_VERBOSE
                                                                                                 : MSG_NORMAL);
      return 0;
    case FEATURE_FORMAT_PAIR_FIRST: {
      // The fuse column: the name without its "FPF" and no line end, so the
      // firmware's column follows on the same line. The copy's bound is the
      // name's own length where that is shorter than the buffer, as the
      // library clears the whole rest of its destination.
      static char cut[kFeatureValueSize];
      int status = CopyStr(cut, std::min(sizeof cut, std::strlen(name) + 1), name);
      if (char* mark = std::strstr(cut, kFuseColumnMark); mark != nullptr) *mark = '\0';
      RowLine().left(cut, 45).left(value, 15).print(MSG_NORMAL);  // "%-45s%-15s"
      return status;
    }
    case FEATURE_FORMAT_PAIR_SECOND:
      RowLine().right(" ", 10).text(value).text("\n").print(MSG_NORMAL);  // "%10s%s\n"
      return 0;
    case FEATURE_FORMAT_SENSORS:
      DisplaySensors(value, name);
      return 0;
    case FEATURE_FORMAT_WIDE:
      RowLine().left(name, 55).text(value).text("\n").print(MSG_NORMAL);  // "%-55s%s\n"
      return 0;
    case FEATURE_FORMAT_HIDDEN:
      return 0;
    default:
      RowLine().left(name, 45).text(value).text("\n").print(MSG_NORMAL);  // "%-45s%s\n"
      return 0;
  }
}

int CheckAndDisplayFeature(const FEATURE_LIST_ENTRY* row) {
  if (row == nullptr) return kStatusNullArgument;
  bool eligible = false;
  if (int status = Eligible(*row, &eligible); status != 0) return status;
  if (!eligible) return 0;
  std::memset(gPlatformFeatureValue, 0, sizeof gPlatformFeatureValue);
  if (row->getter == nullptr) {
    DisplayFeature(gPlatformFeatureValue, *row);
    return 0;
  }
  if (row->getter(gPlatformFeatureValue) != 0) {
    DisplayFeature(GetCommonString(CS_UNKNOWN), *row);
    return kStatusGetterFailed;
  }
  DisplayFeature(gPlatformFeatureValue, *row);
  return 0;
}

int DisplayAllFeature(const FEATURE_LIST_ENTRY* table) {
  if (table == nullptr) {
    SetQorviewError(kStatusNullArgument, "");
    return kStatusNullArgument;
  }
  int status = 0;
  for (unsigned i = 0; i < featureListSize; ++i) status = CheckAndDisplayFeature(&table[i]);
  return status;
}

int GetFeatureValue(const FEATURE_LIST_ENTRY* table, const char* name) {
  if (table == nullptr || name == nullptr) {
    SetQorviewError(kStatusNullArgument, "");
    return kStatusNullArgument;
  }
  const FEATURE_LIST_ENTRY* row = FindByName(table, name);
  if (row == nullptr) return kStatusNotFound;
  if (int status = FetchNamedRow(*row, name); status != 0) return status;
  TextOutput(MSG_NORMAL, "%s: %s\n", RowName(*row), gPlatformFeatureValue);
  TextOutput(MSG_NORMAL, "\n");
  for (const FEATURE_SUB_LIST_ENTRY& pair : subFeatures) {
    if (pair.parentId != row->featureId) continue;
    const FEATURE_LIST_ENTRY* child = FindById(table, pair.childId);
    if (child != nullptr && CheckAndDisplayFeature(child) != 0) break;
  }
  return 0;
}

int CompareFeatureValue(const FEATURE_LIST_ENTRY* table, const char* name, const char* expected) {
  if (table == nullptr || name == nullptr || expected == nullptr) {
    SetQorviewError(kStatusNullArgument, "");
    return kStatusNullArgument;
  }
  const FEATURE_LIST_ENTRY* row = FindByName(table, name);
  if (row == nullptr) {
    // The flow adds nothing here, so the name is reported as not found.
    SetQorviewError(kStatusNotFound, name);
    return kStatusNotAvailable;
  }
  if (int status = FetchNamedRow(*row, name); status != 0) return status;
  if (row->compare != nullptr) {
    if (row->compare(expected, gPlatformFeatureValue) == 0) return 0;
  } else if (Compare(expected, gPlatformFeatureValue) == 0) {
    TextOutput(MSG_SUCCESS, GetQorviewString(QS_VALUE_MATCHES), RowName(*row));
    return 0;
  }
  SetQorviewError(kStatusMismatch, "");
  TextOutput(MSG_ERROR, GetErrorString(kStatusMismatch), RowName(*row), gPlatformFeatureValue);
  return kStatusMismatch;
}

int PrintSubFeatures(const FEATURE_LIST_ENTRY* table, unsigned parentId) {
  if (table == nullptr) return kStatusNullArgument;
  TextOutput(MSG_NORMAL, "\n");
  for (const FEATURE_SUB_LIST_ENTRY& pair : subFeatures) {
    if (pair.parentId != parentId) continue;
    const FEATURE_LIST_ENTRY* child = FindById(table, pair.childId);
    if (child == nullptr) continue;
    if (int status = CheckAndDisplayFeature(child); status != 0) return status;
  }
  return 0;
}
