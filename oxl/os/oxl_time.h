// Time stamps, delays, the interval timer, thread stand-ins and spin locks.
#pragma once

#include "oxl/os/oxl_types.h"

// Nanoseconds of the monotonic clock (the real-time clock when that fails; 0
// when neither answers).
UINT64 OxlGetTimeStamp();
// Time-stamp units per millisecond and per microsecond, measured once over
// a 10 ms and a 100 ms delay.
UINT64 OxlGetTimeStampsPerMillisecond();
UINT64 OxlGetTimeStampsPerMicrosecond();
// Waits n microseconds: through the driver when one is connected, else
// through the platform clock.
void OxlDelayMicroseconds(UINT32 microseconds);
// n sleeps of one millisecond each.
void OxlDelayMilliseconds(UINT32 milliseconds);

using OXL_TIMER_CALLBACK = void (*)(void* context);

struct OXL_TIMER_OBJECT {
  OXL_TIMER_CALLBACK Callback;
  UINT32 Active;
  UINT32 IntervalSeconds;
  UINT32 IntervalMicroseconds;
  UINT32 FirstExpirySeconds;
  UINT32 FirstExpiryMicroseconds;
  void* Context;
};

// The one interval timer of the process. 1 for NULL arguments or when the
// timer cannot be armed; "Timer Callback Failed" while a timer is active;
// else 0 with the timer's id in *timerId.
OXL_STATUS OxlRegisterTimerCallback(OXL_TIMER_CALLBACK callback, UINT32* intervalMs, void* context, UINT32* timerId);
// "Timer Callback Failed" for an id that is not the active timer's or when
// disarming fails; else 0, after the last alarm has had time to pass.
OXL_STATUS OxlUnregisterTimerCallback(UINT32 timerId);
void _OxlLinuxBeginTimerCallbackLoop(int signal);
void _OxlLinuxDoNothingTimerCallback(int signal);
// Empties the timer record (start-up).
void _OxlResetTimer();

using OXL_THREAD_FUNCTION = void (*)(void* context);
// No thread is made: the function runs at once on the caller's thread; 0.
OXL_STATUS OxlCreateThread(OXL_THREAD_FUNCTION function, void* context);
OXL_STATUS OxlTerminateThread();
OXL_STATUS OxlIsThreadRunning();

// The mutex call's result.
int OxlInitializeSpinLock(OXL_SPIN_LOCK* lock);
int OxlFreeSpinLock(OXL_SPIN_LOCK* lock);
int OxlAcquireSpinLock(OXL_SPIN_LOCK* lock);
int OxlReleaseSpinLock(OXL_SPIN_LOCK* lock);
