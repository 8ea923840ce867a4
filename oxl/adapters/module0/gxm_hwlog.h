// The hardware layer's log lines (mask 64) let through while one of module
// 0's own areas is being logged: pushed for the length of a scope when that
// area is active, popped again after it.
#pragma once

#include <cstdint>

#include "oxl/os/oxl_debug.h"

class GxmLogAdded {
 public:
  GxmLogAdded(UINT32 area, UINT32 added) : area_(area) {
    OxlDebugPrintCheckAndPushMask(area, added, &index_, TRUE);
  }
  ~GxmLogAdded() { OxlDebugPrintCheckAndPopMask(area_, index_); }
  GxmLogAdded(const GxmLogAdded&) = delete;
  GxmLogAdded& operator=(const GxmLogAdded&) = delete;

 private:
  UINT32 area_;
  UINT32 index_ = UINT32_MAX;  // nothing pushed: no pop
};
