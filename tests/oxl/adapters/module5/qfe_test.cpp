/*
 * Helpers shared by the module's tests: they start the library with its messages logged, use up
 * the simulated DMA pool except for a few pages, give it back, and empty the driver log.
 */
#include "tests/oxl/adapters/module5/qfe_test.h"

#include "oxl/os/oxl_debug.h"
#include "sim/files.h"

namespace oxltest {

OXL_STATUS QfeTest::startLogged(Mode mode) {
  OXL_STATUS status = startIn(mode);
  OxlEnableDebugPrint(kQfeMessages);
  return status;
}

void QfeTest::leaveDmaPages(unsigned pages) {
  std::vector<UINT64> kept;
  for (unsigned i = 0; i < pages; ++i) kept.push_back(machine.memory().allocateDma(4096, 4096));
  // A zero address ends the inner loop, so each size is exhausted before it is halved, down to
  // single pages.
  for (UINT64 size = sim::kLargeDmaPool; size >= 4096; size /= 2)
    while (UINT64 block = machine.memory().allocateDma(size, 4096)) heldDma.push_back(block);
  for (UINT64 block : kept) machine.memory().freeDma(block);
}

void QfeTest::giveDmaBack() {
  for (UINT64 block : heldDma) machine.memory().freeDma(block);
  heldDma.clear();
}

void QfeTest::clearLog() {
  if (auto* log = dynamic_cast<sim::MemoryFile*>(machine.files().find("/var/log/wjlinux.log"))) log->contents.clear();
}

}  // namespace oxltest
