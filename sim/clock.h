// Virtual time. Nothing in the simulator waits for real: sleeps and time-outs
// move this clock forward, running the events models have scheduled on the way.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>

namespace sim {

constexpr uint64_t kMicrosecond = 1000;
constexpr uint64_t kMillisecond = 1000 * kMicrosecond;
constexpr uint64_t kSecond = 1000 * kMillisecond;

class Clock {
 public:
  using EventId = uint64_t;

  // Nanoseconds since the machine started.
  uint64_t now() const { return now_; }
  // The real-time clock reads this many nanoseconds since the epoch at start.
  uint64_t epochAtStart() const { return epochAtStart_; }
  void setEpochAtStart(uint64_t ns) { epochAtStart_ = ns; }

  EventId at(uint64_t time, std::function<void()> action);
  EventId after(uint64_t delay, std::function<void()> action) { return at(now_ + delay, std::move(action)); }
  void cancel(EventId id);
  std::optional<uint64_t> nextEventTime() const;

  // Moves to `time`, running every event due on the way in time order (an
  // event may schedule more). Time never goes backwards.
  void advanceTo(uint64_t time);
  void advanceBy(uint64_t delay) { advanceTo(now_ + delay); }
  // Runs the earliest pending event (moving time to it); false when none.
  bool runNextEvent();

  // Total virtual time spent waiting in sleeps and time-outs.
  uint64_t waited() const { return waited_; }
  void addWaited(uint64_t ns) { waited_ += ns; }

 private:
  uint64_t now_ = 0;
  uint64_t epochAtStart_ = 1780272000ull * kSecond;  // 2026-06-01 00:00:00 UTC
  uint64_t waited_ = 0;
  EventId nextId_ = 1;
  std::map<std::pair<uint64_t, EventId>, std::function<void()>> events_;
};

}  // namespace sim
