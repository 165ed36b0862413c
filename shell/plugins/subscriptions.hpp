#pragma once

// The page's event subscriptions: each names an event and the page callback that receives
// it, and has an event id of its own. Used on one thread (the main thread); plain C++.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvanta::shell {

// One page callback to run for an emitted event, with its value as JSON text:
// {"event": name, "id": event id, "payload": null}.
struct Delivery {
  std::uint64_t handler = 0;
  std::string value_json;

  friend bool operator==(const Delivery&, const Delivery&) = default;
};

class Subscriptions {
 public:
  // Adds a subscription and returns its event id; ids start at 1 and are never reused.
  std::int64_t listen(std::string event, std::uint64_t handler);
  // Ends the subscription with this event name and id; an unknown one is no failure.
  void unlisten(std::string_view event, std::int64_t event_id);
  // The callbacks of every live subscription to `event`, in the order of subscribing.
  std::vector<Delivery> deliveries(std::string_view event) const;
  // Ends every subscription: the page that made them is gone (a reload numbers its
  // callbacks from 1 again). Ids stay unused.
  void clear() { subscriptions_.clear(); }

 private:
  struct Subscription {
    std::string event;
    std::int64_t id;
    std::uint64_t handler;
  };

  std::vector<Subscription> subscriptions_;
  std::int64_t next_id_ = 1;
};

}  // namespace korvanta::shell
