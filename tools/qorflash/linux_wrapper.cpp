/*
 * A restart loses unwritten data, so the text and file systems are flushed first.
 */
#include "tools/qorflash/linux_wrapper.h"

#include <sys/reboot.h>

#include <cerrno>
#include <cstdio>

#include "platform/sys.h"

int SystemReset(const char* text) {
  std::fputs(text, stderr);
  std::fflush(stderr);
  sys::sync();
  if (sys::reboot(RB_AUTOBOOT) != 0) return errno != 0 ? errno : EPERM;
  return 0;
}
