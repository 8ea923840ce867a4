// The one place that reaches the adapter-access library's OS layer. Until
// that layer is linked in, starting and stopping it has nothing to do.
#include "tools/qorview/tool_init.h"

#include "tools/common/display.h"
#include "tools/qorview/qorview_strings.h"

int OxlInit = 0;

namespace {

int StartLibrary() { return 0; }

int StopLibrary() { return 0; }

}  // namespace

int ToolInit() {
  OxlInit = 1;
  return StartLibrary();
}

void ToolCleanUp() {
  if (OxlInit != 1) return;
  if (StopLibrary() != 0) TextOutput(MSG_WARNING, "%s", GetQorviewString(QS_CLEANUP_FAILED));
}
