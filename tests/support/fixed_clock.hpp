#pragma once

#include <chrono>
#include <string_view>

#include "korvanta/util/clock.hpp"

namespace korvanta::support {

// A clock that stands still at the time it is set to.
class FixedClock final : public util::Clock {
 public:
  explicit FixedClock(std::chrono::system_clock::time_point time) : time_(time) {}
  // From a UTC date and time: FixedClock::at(2026y / 12 / 31, 23h + 59min).
  static FixedClock at(std::chrono::year_month_day date,
                       std::chrono::system_clock::duration time_of_day = {}) {
    return FixedClock(std::chrono::sys_days(date) + time_of_day);
  }

  std::chrono::system_clock::time_point now() const override { return time_; }
  void set(std::chrono::system_clock::time_point time) { time_ = time; }

 private:
  std::chrono::system_clock::time_point time_;
};

}  // namespace korvanta::support
