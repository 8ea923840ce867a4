/*
 * Keeps scheduled actions in a map ordered by time and then by id, so events due at the same
 * moment run in the order they were scheduled.
 */
#include "sim/clock.h"

namespace sim {

Clock::EventId Clock::at(uint64_t time, std::function<void()> action) {
  EventId id = nextId_++;
  events_.emplace(std::make_pair(time < now_ ? now_ : time, id), std::move(action));
  return id;
}

void Clock::cancel(EventId id) {
  for (auto it = events_.begin(); it != events_.end(); ++it) {
    if (it->first.second == id) {
      events_.erase(it);
      return;
    }
  }
}

std::optional<uint64_t> Clock::nextEventTime() const {
  if (events_.empty()) return std::nullopt;
  return events_.begin()->first.first;
}

bool Clock::runNextEvent() {
  if (events_.empty()) return false;
  auto it = events_.begin();
  uint64_t time = it->first.first;
  std::function<void()> action = std::move(it->second);
  // The entry leaves the map before its action runs, because the action may itself schedule or
  // cancel events.
  events_.erase(it);
  if (time > now_) now_ = time;
  action();
  return true;
}

void Clock::advanceTo(uint64_t time) {
  while (!events_.empty() && events_.begin()->first.first <= time) runNextEvent();
  if (time > now_) now_ = time;
}

}  // namespace sim
