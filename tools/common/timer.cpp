/*
 * Takes wall-clock times as whole-second records, subtracts them, and sleeps through the platform
 * layer. A caller fills one record before and one after the work with GetTime and passes both to a
 * difference function, which clamps a backward step to zero.
 */
#include "tools/common/timer.h"

#include "platform/sys.h"

namespace {

constexpr int kNullArgument = 3;

// The records read the real-time clock, which can be stepped back: an end
// before the start counts as no time passed, not as 2^64 - n.
uint64_t NotNegative(int64_t difference) { return difference > 0 ? static_cast<uint64_t>(difference) : 0; }

}  // namespace

int GetTime(TIME_RECORD* record) {
  if (record == nullptr) return kNullArgument;
  timespec now{};
  sys::clockGetTime(CLOCK_REALTIME, &now);
  // The nanoseconds are dropped, so work from 59.9 to 60.1 seconds measures as 1000 milliseconds.
  record->Seconds = now.tv_sec;
  record->Fraction = 0;
  return 0;
}

int GetTimeDiffInMilliseconds(const TIME_RECORD* start, const TIME_RECORD* end, uint64_t* milliseconds) {
  if (start == nullptr || end == nullptr || milliseconds == nullptr) return kNullArgument;
  *milliseconds = NotNegative((end->Seconds - start->Seconds) * 1000 + (end->Fraction - start->Fraction));
  return 0;
}

int GetTimeDiffInSeconds(const TIME_RECORD* start, const TIME_RECORD* end, uint64_t* seconds) {
  if (start == nullptr || end == nullptr || seconds == nullptr) return kNullArgument;
  *seconds = NotNegative(end->Seconds - start->Seconds);
  return 0;
}

void SleepInMilliseconds(unsigned milliseconds) {
  // Split because the nanosecond part must stay below one second: 1500 becomes 1 second and
  // 500000000 nanoseconds.
  sys::sleepFor({static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L});
}

void SleepInSeconds(unsigned seconds) { sys::sleepFor({static_cast<time_t>(seconds), 0}); }

void DelayUsingLoop() {}
