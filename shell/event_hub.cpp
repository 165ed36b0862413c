#include "event_hub.hpp"

#include <algorithm>
#include <string>

#include "korvanta/json/writer.hpp"
#include "main_thread.hpp"

namespace korvanta::shell {

void run_page_callback(WebKitWebView* view, std::uint64_t callback, std::string_view value_json) {
  std::string script = "window.__KORVANTA__.runCallback(";
  json::write_unsigned(script, callback);
  script += ", ";
  script += value_json;
  script += ");";
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

std::int64_t EventHub::listen(std::string event, std::uint64_t handler) {
  const std::int64_t id = next_id_++;
  subscriptions_.push_back({std::move(event), id, handler});
  return id;
}

void EventHub::unlisten(std::string_view event, std::int64_t event_id) {
  std::erase_if(subscriptions_, [&](const Subscription& subscription) {
    return subscription.id == event_id && subscription.event == event;
  });
}

void EventHub::emit(std::string_view event) {
  run_on_main_thread([this, name = std::string(event)] { deliver(name); });
}

void EventHub::deliver(const std::string& event) {
  // A callback may end subscriptions; deliver to those that were live when the event came.
  const std::vector<Subscription> live = subscriptions_;
  for (const Subscription& subscription : live) {
    if (subscription.event != event) continue;
    std::string value = "{\"event\":";
    json::write_string(value, event);
    value += ",\"id\":";
    json::write_integer(value, subscription.id);
    value += ",\"payload\":null}";
    run_page_callback(view_, subscription.handler, value);
  }
}

}  // namespace korvanta::shell
