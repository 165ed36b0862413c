/*
 * Keeps the page's event subscriptions in a vector in subscribing order and turns an emitted event
 * into one JSON delivery for each matching subscription. `listen` hands out ids from a counter
 * that only grows. `unlisten` removes an entry only by its name and id together, and `deliveries`
 * reads the list without changing it.
 */
#include "plugins/subscriptions.hpp"

#include <utility>

#include "korvanta/json/writer.hpp"

namespace korvanta::shell {

std::int64_t Subscriptions::listen(std::string event, std::uint64_t handler) {
  const std::int64_t id = next_id_++;
  subscriptions_.push_back({std::move(event), id, handler});
  return id;
}

void Subscriptions::unlisten(std::string_view event, std::int64_t event_id) {
  // Both the id and the name must match, so an id given with another event name is left in place;
  // an unknown pair erases nothing.
  std::erase_if(subscriptions_, [&](const Subscription& subscription) {
    return subscription.id == event_id && subscription.event == event;
  });
}

std::vector<Delivery> Subscriptions::deliveries(std::string_view event) const {
  std::vector<Delivery> out;
  for (const Subscription& subscription : subscriptions_) {
    if (subscription.event != event) continue;
    // Built by hand: for event "x" and id 3 the value is {"event":"x","id":3,"payload":null}, with
    // the name written as a JSON string by json::write_string.
    std::string value = "{\"event\":";
    json::write_string(value, event);
    value += ",\"id\":";
    json::write_integer(value, subscription.id);
    value += ",\"payload\":null}";
    out.push_back({subscription.handler, std::move(value)});
  }
  return out;
}

}  // namespace korvanta::shell
