/*
 * Prints an error number and its catalogue text, passing the text as data so percent signs stay
 * literal.
 */
#include "tools/qorview/error_report.h"

#include "tools/common/display.h"
#include "tools/common/errorlist.h"
#include "tools/common/string_list.h"

void ReportStandardError(unsigned code) {
  TextOutput(MSG_ERROR, GetCommonString(CS_ERROR_HEAD), static_cast<int>(code));
  TextOutput(MSG_ERROR, "%s\n", GetErrorString(code));
}
