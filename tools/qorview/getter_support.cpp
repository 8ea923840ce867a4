/*
 * Formats a getter's text into its fixed-size value buffer and routes failures to the tool's error
 * state, with FormatValue leaving the report to its caller while SetValue and SetText report
 * through Fail.
 */
#include "tools/qorview/getter_support.h"

#include <cstdarg>

#include "tools/common/safe_func_wrapper.h"
#include "tools/qorview/feature_info.h"
#include "tools/qorview/qorview.h"

namespace {

// As ComposeStr would answer: 51 for a failed or empty result.
int Compose(char* value, const char* format, va_list arguments) {
  // The limit of 4095 characters leaves room for the terminator in the 4096-byte buffer.
  int status = ComposeStrFromList(value, kFeatureValueSize, kFeatureValueSize - 1, format, arguments);
  return status == SAFE_COMPOSE_LIST_FAILED ? SAFE_COMPOSE_FAILED : status;
}

}  // namespace

int FormatValue(char* value, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  int status = Compose(value, format, arguments);
  va_end(arguments);
  return status;
}

int SetValue(char* value, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  int status = Compose(value, format, arguments);
  va_end(arguments);
  return status == 0 ? 0 : Fail(status);
}

// The text goes through "%s" so that a percent sign in it is printed and not taken as a
// conversion.
int SetText(char* value, const char* text) { return SetValue(value, "%s", text); }

int Fail(int status) {
  SetQorviewError(static_cast<unsigned>(status), "");
  return status;
}
