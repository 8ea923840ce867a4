// The one place that starts and stops the adapter-access library.
#include "tools/qorview/tool_init.h"

#include "oxl/adapters/oxl_module_table.h"
#include "oxl/os/oxl_ids.h"
#include "oxl/os/oxl_os.h"
#include "tools/common/platform_ids.h"

#include "tools/common/display.h"
#include "tools/qorview/qorview_strings.h"

int OxlInit = 0;

namespace {

static_assert(kPlatformPciVendorId == OXL_PLATFORM_VENDOR_ID, "the tools and the library name one platform vendor");

// The tool carries the whole library, its adapter modules installed, though
// none of its flows opens an adapter.
int StartLibrary() {
  OxlInstallAdapterModules();
  return static_cast<int>(OxlInitializeOs());
}

int StopLibrary() { return static_cast<int>(OxlExitOs()); }

}  // namespace

int ToolInit() {
  OxlInit = 1;
  return StartLibrary();
}

void ToolCleanUp() {
  if (OxlInit != 1) return;
  if (StopLibrary() != 0) TextOutput(MSG_WARNING, "%s", GetQorviewString(QS_CLEANUP_FAILED));
}
