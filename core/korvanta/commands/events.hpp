#pragma once

// The events that the native half sends to the page. The page subscribes by name; an
// emit reaches every live subscription to that name. Emitting is allowed from any thread.

#include <string_view>

namespace korvanta::commands {

// The page reloads its rank tables, summary and charts when it receives this event.
inline constexpr std::string_view kRanksUpdated = "ranks-updated";

class EventSink {
 public:
  virtual ~EventSink() = default;

  // Sends `event` with no payload to every live subscription to that name.
  virtual void emit(std::string_view event) = 0;
};

}  // namespace korvanta::commands
