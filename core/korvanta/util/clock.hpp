#pragma once

// The one seam for the current time, so tests can pin it.

#include <chrono>
#include <string>

#include "korvanta/util/rfc3339.hpp"

namespace korvanta::util {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::system_clock::time_point now() const = 0;

  // The current time in the stored form.
  std::string now_rfc3339() const { return format_rfc3339(now()); }
};

// The real clock of the system.
const Clock& system_clock();

}  // namespace korvanta::util
