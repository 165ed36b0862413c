#pragma once

// The page's event subscriptions and the native emit path. A subscription names an event
// and the page callback that receives it; emitting an event calls every live
// subscription's callback with {event, id, payload: null}.

#include <webkit2/webkit2.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "korvanta/commands/events.hpp"

namespace korvanta::shell {

// Runs `window.__KORVANTA__.runCallback(callback, <value_json>)` in the page.
void run_page_callback(WebKitWebView* view, std::uint64_t callback, std::string_view value_json);

class EventHub final : public commands::EventSink {
 public:
  explicit EventHub(WebKitWebView* view) : view_(view) {}
  EventHub(const EventHub&) = delete;
  EventHub& operator=(const EventHub&) = delete;

  // Main thread only. Adds a subscription and returns its event id.
  std::int64_t listen(std::string event, std::uint64_t handler);
  // Main thread only. Ends the subscription; an unknown one is no failure.
  void unlisten(std::string_view event, std::int64_t event_id);

  // Any thread: the callbacks run on the main thread.
  void emit(std::string_view event) override;

 private:
  struct Subscription {
    std::string event;
    std::int64_t id;
    std::uint64_t handler;
  };

  void deliver(const std::string& event);

  WebKitWebView* view_;
  std::vector<Subscription> subscriptions_;
  std::int64_t next_id_ = 1;
};

}  // namespace korvanta::shell
