// Operating-system queries and power actions.
#pragma once

#include <cstddef>

// The target operating-system code: 1 on this platform.
inline constexpr int kTargetOsLinux = 1;
// The code of an operating system the tools refuse.
inline constexpr int kTargetOsUnsupported = 4;

enum PowerStateType : int {
  POWER_STANDBY = 1,
  POWER_SLEEP = 2,      // "mem"
  POWER_SUSPEND = 3,    // "mem"
  POWER_HIBERNATE = 4,  // "disk"
};

inline constexpr int kStatusPermissionFailure = 68;
inline constexpr int kStatusNotSupported = 63;

int ReadTargetOsSystem();
// Whether /sys/power/state lists the state. 0 listed; 1 not listed, an
// unknown type, or the file could not be opened or read (both printed as
// errors 362 and 460).
int IsPwrStateSupported(int type);
// Writes "disk" to /sys/power/state. 0, or 68 when it cannot be opened for
// writing or takes fewer bytes.
int HibernateSystem();
// Writes "mem" the same way. 0 or 68.
int SleepSystem();
// Flushes the file systems and restarts the machine; returns only when the
// restart was refused, with 68.
int RestartSystem();
// 0: nothing to verify on this platform.
int VerifyHollinDriver();
// 63: not supported on this platform.
int GetKeltoDeviceIdThroughDriver();
int RetrieveOmvarVersion();
// "Not Available" into both texts: the first copy's failure, else the second's.
int GetHollinInfo(char* name, size_t nameSize, char* version, size_t versionSize);
