// qorflash's option variables put back as the program starts with them, for
// the tests and fuzz targets that parse one command line after another.
#pragma once

#include <cstring>

#include "tools/qorflash/command_line_syntax.h"
#include "tools/qorflash/fwupdatelib.h"

inline void ResetQorflashOptions() {
  _imageFile = _partId = nullptr;
  _instId[0] = gLogFileName[0] = '\0';
  ForgetPassword();
  std::memset(gOemId, 0, sizeof gOemId);
  _forceReset = _allowsv = gNoPrompt = gVerbose = gVersion = 0;
  g_fwuError = 0;
}
