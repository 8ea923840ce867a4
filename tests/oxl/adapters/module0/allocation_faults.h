// Allocations of the library's allocator that fail on purpose: the module-0
// test program links the allocator wrapped, and while a size is named every
// allocation of exactly that many bytes answers NULL.
#pragma once

#include "oxl/os/oxl_types.h"

namespace oxltest {

class FailingAllocations {
 public:
  explicit FailingAllocations(UINT32 bytes);
  ~FailingAllocations();
  FailingAllocations(const FailingAllocations&) = delete;
  FailingAllocations& operator=(const FailingAllocations&) = delete;
};

}  // namespace oxltest
