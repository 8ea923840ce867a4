// Time helpers shared by both tools. One-second resolution records; sleeps
// go through the platform clock.
#pragma once

#include <cstdint>

// {seconds since the epoch, second word}; the second word is always 0.
struct TIME_RECORD {
  int64_t Seconds;
  int64_t Fraction;
};

// 3 for a null record; else the current time and 0.
int GetTime(TIME_RECORD* record);
// 3 for a null argument; else (end - start) in milliseconds (whole seconds
// times 1000 plus the difference of the second words) and 0. An end before
// the start (the clock was set back) gives 0.
int GetTimeDiffInMilliseconds(const TIME_RECORD* start, const TIME_RECORD* end, uint64_t* milliseconds);
// 3 for a null argument; else the difference in whole seconds (0 for an end
// before the start) and 0.
int GetTimeDiffInSeconds(const TIME_RECORD* start, const TIME_RECORD* end, uint64_t* seconds);
void SleepInMilliseconds(unsigned milliseconds);
void SleepInSeconds(unsigned seconds);
// Does nothing on this platform.
void DelayUsingLoop();
