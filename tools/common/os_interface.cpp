/*
 * Answers operating-system queries and carries out power changes. Sleep and hibernate share one
 * writer for /sys/power/state, and the support query reads the same file; the writers do not
 * consult it, so a caller wanting to know beforehand asks first. Driver and device queries have
 * fixed answers here.
 */
#include "tools/common/os_interface.h"

#include <fcntl.h>
#include <sys/reboot.h>

#include <cstring>

#include "platform/sys.h"
#include "tools/common/display.h"
#include "tools/common/errorlist.h"
#include "tools/common/safe_func_wrapper.h"

namespace {

constexpr const char* kPowerState = "/sys/power/state";
constexpr int kErrorCannotOpenFile = 362;
constexpr int kErrorSystemStates = 460;

int WritePowerState(const char* state) {
  int fd = sys::open(kPowerState, O_WRONLY);
  if (fd < 0) return kStatusPermissionFailure;
  size_t length = std::strlen(state);
  // The kernel makes the transition inside this write, so a successful call returns only after the
  // machine has resumed.
  ssize_t written = sys::write(fd, state, length);
  sys::close(fd);
  return written == static_cast<ssize_t>(length) ? 0 : kStatusPermissionFailure;
}

}  // namespace

int ReadTargetOsSystem() { return kTargetOsLinux; }

int IsPwrStateSupported(int type) {
  char states[32] = {};
  int fd = sys::open(kPowerState, O_RDONLY);
  if (fd < 0) {
    TextOutput(MSG_ERROR, GetErrorString(kErrorCannotOpenFile), kPowerState);
    return 1;
  }
  // Reading one byte less than the zeroed array leaves a terminator for strstr.
  ssize_t n = sys::read(fd, states, sizeof states - 1);
  sys::close(fd);
  if (n < 0) {
    TextOutput(MSG_ERROR, "%s", GetErrorString(kErrorSystemStates));
    return 1;
  }
  const char* word = nullptr;
  switch (type) {
    case POWER_STANDBY:
      word = "standby";
      break;
    case POWER_SLEEP:
    case POWER_SUSPEND:
      word = "mem";
      break;
    case POWER_HIBERNATE:
      word = "disk";
      break;
    default:
      return 1;
  }
  // With "freeze mem disk" in the file, POWER_HIBERNATE finds "disk" and gives 0, while
  // POWER_STANDBY gives 1.
  return std::strstr(states, word) != nullptr ? 0 : 1;
}

int HibernateSystem() { return WritePowerState("disk"); }

int SleepSystem() { return WritePowerState("mem"); }

int RestartSystem() {
  // reboot does not flush file systems itself, so unsaved data would be lost without this.
  sys::sync();
  return sys::reboot(RB_AUTOBOOT) == 0 ? 0 : kStatusPermissionFailure;
}

int VerifyHollinDriver() { return 0; }

int GetKeltoDeviceIdThroughDriver() { return kStatusNotSupported; }

int RetrieveOmvarVersion() { return kStatusNotSupported; }

int GetHollinInfo(char* name, size_t nameSize, char* version, size_t versionSize) {
  int first = CopyStr(name, nameSize, "Not Available");
  int second = CopyStr(version, versionSize, "Not Available");
  return first != 0 ? first : second;
}
