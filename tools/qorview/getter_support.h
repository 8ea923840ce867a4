// What the feature getters share: writing the value text with the bounded
// formatter, the common failure rule, and the tool's texts by row.
#pragma once

#include <cstdint>

#include "tools/common/string_list.h"
#include "tools/qorview/qorview_strings.h"

// Writes the whole value text (4096 bytes, at most 4095 characters).
// 0, or the formatter's status, not reported.
int FormatValue(char* value, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The same; a failure is reported through SetQorviewError.
int SetValue(char* value, const char* format, ...) __attribute__((format(printf, 2, 3)));
// SetValue of a ready text.
int SetText(char* value, const char* text);
// The common failure rule: reports the status (SetQorviewError decides
// whether anything is printed) and returns it.
int Fail(int status);

inline const char* QvText(unsigned row) { return GetQorviewString(row); }
inline const char* EnabledText(bool on) { return QvText(on ? QS_ENABLED : QS_DISABLED); }
inline const char* UnknownText() { return GetCommonString(CS_UNKNOWN); }
