#pragma once

// An HTTP transport in process: it records every request and answers from a queue of
// scripted replies, or hands the request on to another transport (the real one, towards a
// loopback fake server). With nothing scripted and nowhere to hand on, a request gets no
// reply, as without a network. A test can also run something of its own while a request
// is on its way, before it is answered.

#include <deque>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "korvanta/http/transport.hpp"

namespace korvanta::support {

class FakeTransport final : public http::Transport {
 public:
  Result<http::Response> send(const http::Request& request) override {
    std::function<void()> meanwhile;
    {
      std::lock_guard lock(mutex_);
      meanwhile = std::exchange(meanwhile_, {});
    }
    if (meanwhile) meanwhile();
    http::Transport* forward = nullptr;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
      forward = forward_to_;
      if (forward == nullptr) {
        if (replies_.empty()) return unexpected(AppError::network("no network in this test"));
        auto next = std::move(replies_.front());
        replies_.pop_front();
        return next;
      }
    }
    return forward->send(request);
  }

  // The next request gets this reply (HTTP status, body, content type).
  void reply(long status, std::string body, std::string content_type = "application/json") {
    std::lock_guard lock(mutex_);
    replies_.push_back(http::Response{status, std::move(body), std::move(content_type)});
  }
  // The next request gets no reply.
  void fail(std::string description) {
    std::lock_guard lock(mutex_);
    replies_.push_back(unexpected(AppError::network(std::move(description))));
  }
  // Runs `work` once, on the sending thread, when the next request is sent and before it
  // is answered.
  void meanwhile(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    meanwhile_ = std::move(work);
  }
  void forward_to(http::Transport* transport) {
    std::lock_guard lock(mutex_);
    forward_to_ = transport;
  }
  std::vector<http::Request> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  std::mutex mutex_;
  std::deque<Result<http::Response>> replies_;
  std::vector<http::Request> requests_;
  std::function<void()> meanwhile_;
  http::Transport* forward_to_ = nullptr;
};

}  // namespace korvanta::support
