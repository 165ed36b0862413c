#pragma once

// The desktop notification seam: the shell shows notifications through the platform's
// service, tests record them.

#include <string>
#include <string_view>

#include "korvanta/error.hpp"

namespace korvanta::rank {

class Notifier {
 public:
  virtual ~Notifier() = default;

  // Shows one notification with a title and a plain-text body (lines joined by "\n").
  // A failure carries the platform's own message. Called from the scheduler's thread.
  virtual Result<void, std::string> show(std::string_view title, std::string_view body) = 0;
};

}  // namespace korvanta::rank
