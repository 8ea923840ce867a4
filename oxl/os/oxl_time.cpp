/*
 * Reads the clock, waits, and runs the one interval timer of the process. Registering a callback
 * fills a global record, installs a SIGALRM handler and arms the timer; the handler then calls the
 * callback from that record. Unregistering disarms the timer, waits, and only then puts an empty
 * handler in place. The thread calls run their work on the caller's thread, and the spin locks are
 * pthread mutexes.
 */
#include "oxl/os/oxl_time.h"

#include <signal.h>
#include <sys/time.h>

#include <cstring>

#include "oxl/os/oxl_driver.h"
#include "oxl/os/oxl_os.h"
#include "oxl/os/oxl_status.h"
#include "platform/sys.h"

namespace {

OXL_TIMER_OBJECT Global_TimerObjects;
// 0 means not measured yet; the first call pays for the delay and later calls reuse the result.
UINT64 s_ticksPerMillisecond = 0;
UINT64 s_ticksPerMicrosecond = 0;

// SA_RESTART is not set, so a blocking call that the alarm interrupts can fail with EINTR.
int installAlarmHandler(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  return sigaction(SIGALRM, &action, nullptr);
}

}  // namespace

UINT64 OxlGetTimeStamp() {
  timespec now{};
  if (sys::clockGetTime(CLOCK_MONOTONIC, &now) != 0 && sys::clockGetTime(CLOCK_REALTIME, &now) != 0) return 0;
  return static_cast<UINT64>(now.tv_sec) * 1000000000ull + static_cast<UINT64>(now.tv_nsec);
}

UINT64 OxlGetTimeStampsPerMillisecond() {
  if (s_ticksPerMillisecond == 0) {
    UINT64 start = OxlGetTimeStamp();
    OxlDelayMicroseconds(10000);
    // The delay is 10 ms, hence the division by 10. Oversleeping does not distort the rate's unit
    // but does raise the result: 10,050,000 ns elapsed gives 1,005,000.
    s_ticksPerMillisecond = (OxlGetTimeStamp() - start) / 10;
  }
  return s_ticksPerMillisecond;
}

UINT64 OxlGetTimeStampsPerMicrosecond() {
  if (s_ticksPerMicrosecond == 0) {
    UINT64 start = OxlGetTimeStamp();
    OxlDelayMilliseconds(100);
    s_ticksPerMicrosecond = (OxlGetTimeStamp() - start) / 100000;
  }
  return s_ticksPerMicrosecond;
}

void OxlDelayMicroseconds(UINT32 microseconds) {
  if (_OxlDriverDelayMicroseconds(microseconds)) return;
  // Without the driver, or when it refuses the request, the wait happens
  // here: callers count on the time having passed.
  sys::sleepFor({static_cast<time_t>(microseconds / 1000000), static_cast<long>(microseconds % 1000000) * 1000});
}

void OxlDelayMilliseconds(UINT32 milliseconds) {
  for (UINT32 i = 0; i < milliseconds; ++i) sys::sleepFor({0, 1000000});
}

// Runs inside a signal handler, so the callback has to keep to async-signal-safe work.
// Unregistering leaves Callback and Context in the record, so the context must stay valid until
// OxlUnregisterTimerCallback returns.
void _OxlLinuxBeginTimerCallbackLoop(int) {
  if (Global_TimerObjects.Callback != nullptr) Global_TimerObjects.Callback(Global_TimerObjects.Context);
}

void _OxlLinuxDoNothingTimerCallback(int) {}

OXL_STATUS OxlRegisterTimerCallback(OXL_TIMER_CALLBACK callback, UINT32* intervalMs, void* context, UINT32* timerId) {
  if (callback == nullptr || intervalMs == nullptr || timerId == nullptr) return OXL_BAD_PARAMETER;
  if (Global_TimerObjects.Active) return OxlCode(OXL_CODE_TIMER_CALLBACK_FAILED);
  Global_TimerObjects.Callback = callback;
  Global_TimerObjects.Context = context;
  // Split because setitimer wants microseconds below 1,000,000: 1500 ms becomes 1 s and 500,000
  // us.
  Global_TimerObjects.IntervalSeconds = *intervalMs / 1000;
  Global_TimerObjects.IntervalMicroseconds = (*intervalMs % 1000) * 1000;
  Global_TimerObjects.FirstExpirySeconds = Global_TimerObjects.IntervalSeconds;
  Global_TimerObjects.FirstExpiryMicroseconds = Global_TimerObjects.IntervalMicroseconds;
  // Serves as both the busy flag and the id handed to the caller.
  Global_TimerObjects.Active = 1;
  // The handler goes in before the timer is armed, so no alarm can find the
  // default action (which ends the process).
  installAlarmHandler(_OxlLinuxBeginTimerCallbackLoop);
  itimerval timer{};
  timer.it_interval = {static_cast<time_t>(Global_TimerObjects.IntervalSeconds),
                       static_cast<suseconds_t>(Global_TimerObjects.IntervalMicroseconds)};
  timer.it_value = {static_cast<time_t>(Global_TimerObjects.FirstExpirySeconds),
                    static_cast<suseconds_t>(Global_TimerObjects.FirstExpiryMicroseconds)};
  if (sys::setitimer(ITIMER_REAL, &timer, nullptr) != 0) return OXL_BAD_PARAMETER;
  *timerId = Global_TimerObjects.Active;
  return OXL_SUCCESS;
}

OXL_STATUS OxlUnregisterTimerCallback(UINT32 timerId) {
  if (Global_TimerObjects.Active == 0 || timerId != Global_TimerObjects.Active)
    return OxlCode(OXL_CODE_TIMER_CALLBACK_FAILED);
  // Saved first, because the record is zeroed before the wait below needs it.
  UINT32 microseconds = Global_TimerObjects.IntervalMicroseconds;
  Global_TimerObjects.IntervalSeconds = 0;
  Global_TimerObjects.IntervalMicroseconds = 0;
  Global_TimerObjects.FirstExpirySeconds = 0;
  Global_TimerObjects.FirstExpiryMicroseconds = 0;
  Global_TimerObjects.Active = 0;
  itimerval off{};
  OXL_STATUS status =
      sys::setitimer(ITIMER_REAL, &off, nullptr) != 0 ? OxlCode(OXL_CODE_TIMER_CALLBACK_FAILED) : OXL_SUCCESS;
  // With a 250 ms interval this waits 250 + 11 = 261 ms, during which a pending alarm still
  // reaches the callback.
  OxlDelayMilliseconds(microseconds / 1000 + 11);
  installAlarmHandler(_OxlLinuxDoNothingTimerCallback);
  return status;
}

void _OxlResetTimer() { std::memset(&Global_TimerObjects, 0, sizeof Global_TimerObjects); }

// The function has finished by the time this returns, so it must not wait for anything its caller
// does afterwards.
OXL_STATUS OxlCreateThread(OXL_THREAD_FUNCTION function, void* context) {
  if (function != nullptr) function(context);
  return OXL_SUCCESS;
}

OXL_STATUS OxlTerminateThread() { return OXL_SUCCESS; }
OXL_STATUS OxlIsThreadRunning() { return OXL_SUCCESS; }

// Default attributes do not promise a recursive mutex, so a thread must not take a lock it already
// holds.
int OxlInitializeSpinLock(OXL_SPIN_LOCK* lock) { return pthread_mutex_init(lock, nullptr); }
int OxlFreeSpinLock(OXL_SPIN_LOCK* lock) { return pthread_mutex_destroy(lock); }
int OxlAcquireSpinLock(OXL_SPIN_LOCK* lock) { return pthread_mutex_lock(lock); }
int OxlReleaseSpinLock(OXL_SPIN_LOCK* lock) { return pthread_mutex_unlock(lock); }
