// One run of the tool. What the platform gives that cannot change while the
// tool runs (the SMBIOS table, the devices on the buses) is read once per
// run: inside a RunScope a PerRun value is worked out at its first use and
// reused after; outside one (a caller of the readers themselves) every use
// reads afresh.
#pragma once

#include <cstdint>

class RunScope {
 public:
  RunScope();
  ~RunScope();
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;

  // The run in progress: a number of its own, 0 outside every run.
  static uint64_t Current();

 private:
  uint64_t outer_;
};

template <typename T>
class PerRun {
 public:
  // The run's value, filled by fill() at its first use in the run.
  template <typename Fill>
  T& Get(Fill fill) {
    uint64_t run = RunScope::Current();
    if (run == 0 || run != run_) {
      value_ = fill();
      run_ = run;
    }
    return value_;
  }

 private:
  T value_{};
  uint64_t run_ = 0;
};
