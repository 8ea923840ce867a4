// Holds one of the library's spin locks for the length of a scope.
#pragma once

#include "oxl/os/oxl_time.h"
#include "oxl/os/oxl_types.h"

class OxlLockGuard {
 public:
  explicit OxlLockGuard(OXL_SPIN_LOCK& lock) : lock_(lock) { OxlAcquireSpinLock(&lock_); }
  ~OxlLockGuard() { OxlReleaseSpinLock(&lock_); }
  OxlLockGuard(const OxlLockGuard&) = delete;
  OxlLockGuard& operator=(const OxlLockGuard&) = delete;

 private:
  OXL_SPIN_LOCK& lock_;
};
