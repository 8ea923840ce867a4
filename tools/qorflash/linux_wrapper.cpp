#include "tools/qorflash/linux_wrapper.h"

#include <sys/reboot.h>

#include <cstdio>

#include "platform/sys.h"

void SystemReset(const char* text) {
  std::fputs(text, stderr);
  std::fflush(stderr);
  sys::sync();
  sys::reboot(RB_AUTOBOOT);
}
