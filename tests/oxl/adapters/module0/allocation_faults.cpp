#include "tests/oxl/adapters/module0/allocation_faults.h"

namespace {

UINT32 g_failingSize = 0;
UINT32 g_attempts = 0;

}  // namespace

// The linker sends the library's calls of _OxlAllocateMemory here (see the
// program's link options) and keeps the real one under the second name.
extern "C" void* __real__Z18_OxlAllocateMemoryjPKci(UINT32 size, const char* file, int line);
extern "C" void* __wrap__Z18_OxlAllocateMemoryjPKci(UINT32 size, const char* file, int line) {
  if (g_failingSize != 0 && size == g_failingSize) {
    ++g_attempts;
    return nullptr;
  }
  return __real__Z18_OxlAllocateMemoryjPKci(size, file, line);
}

namespace oxltest {

FailingAllocations::FailingAllocations(UINT32 bytes) {
  g_failingSize = bytes;
  g_attempts = 0;
}
FailingAllocations::~FailingAllocations() { g_failingSize = 0; }
UINT32 FailingAllocations::attempts() const { return g_attempts; }

}  // namespace oxltest
