/*
 * Saves error text to a log file and reduces a tool's final status to one of three exit codes,
 * keeping no state.
 */
#include "tools/common/utils.h"

#include <cstring>

#include "tools/common/display.h"
#include "tools/common/fileio.h"

int _saveLastKnownErrorToLog(const char* text) {
  if (text == nullptr) text = GetLastKnownError();
  if (text == nullptr) return 0;
  return FileWritePath("error.log", text, std::strlen(text), 1);
}

int SetQorToolErrorEnvironmentVar(int status) {
  if (status == 0) return 0;
  return status == kStatusPassedWithWarnings ? 2 : 1;
}
