// Allocations of the library's allocator that fail on purpose: the test
// programs of modules 0, 3, 4 and 5 link the allocator wrapped, and while a
// size is named every allocation of exactly that many bytes answers NULL
// and is counted.
#pragma once

#include "oxl/os/oxl_types.h"

namespace oxltest {

class FailingAllocations {
 public:
  explicit FailingAllocations(UINT32 bytes);
  ~FailingAllocations();
  FailingAllocations(const FailingAllocations&) = delete;
  FailingAllocations& operator=(const FailingAllocations&) = delete;
  // The allocations of the named size asked for so far.
  UINT32 attempts() const;
};

}  // namespace oxltest
