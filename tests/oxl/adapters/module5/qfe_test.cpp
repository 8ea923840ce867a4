#include "tests/oxl/adapters/module5/qfe_test.h"

#include "oxl/os/oxl_debug.h"
#include "sim/files.h"

namespace oxltest {

OXL_STATUS QfeTest::startLogged(Mode mode) {
  OXL_STATUS status = startIn(mode);
  OxlEnableDebugPrint(kQfeMessages);
  return status;
}

void QfeTest::clearLog() {
  if (auto* log = dynamic_cast<sim::MemoryFile*>(machine.files().find("/var/log/wjlinux.log"))) log->contents.clear();
}

}  // namespace oxltest
