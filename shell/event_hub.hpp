#pragma once

// The native emit path: an event emitted on any thread runs, on the main thread, the page
// callback of every live subscription to it.

#include <webkit2/webkit2.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "korvanta/commands/events.hpp"
#include "plugins/subscriptions.hpp"

namespace korvanta::shell {

// Runs `window.__KORVANTA__.runCallback(callback, <value_json>)` in the page.
void run_page_callback(WebKitWebView* view, std::uint64_t callback, std::string_view value_json);

class EventHub final : public commands::EventSink {
 public:
  // Follows `view` without owning it: once the view is gone, events go nowhere.
  explicit EventHub(WebKitWebView* view);
  EventHub(const EventHub&) = delete;
  EventHub& operator=(const EventHub&) = delete;
  ~EventHub() override;

  // Main thread only.
  Subscriptions& subscriptions() { return subscriptions_; }
  // Main thread only: a new page has been committed to the view, so the callbacks of the
  // one before it are gone.
  void page_loaded() { subscriptions_.clear(); }

  // Any thread: the callbacks run on the main thread. The hub must outlive every emitter.
  void emit(std::string_view event) override;

  // Any thread: runs the page callback `callback` with `value_json` on the main thread,
  // while the view exists. The hub must outlive every caller.
  void call_page(std::uint64_t callback, std::string value_json);

 private:
  WebKitWebView* view_;  // cleared by GObject when the view is destroyed
  Subscriptions subscriptions_;
};

}  // namespace korvanta::shell
