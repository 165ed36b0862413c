#pragma once

// An HTTP transport in process: it records every request and answers from a queue of
// scripted replies, or hands the request on to another transport (the real one, towards a
// loopback fake server). With nothing scripted and nowhere to hand on, a request gets no
// reply, as without a network.

#include <deque>
#include <mutex>
#include <vector>

#include "korvanta/http/transport.hpp"

namespace korvanta::support {

class FakeTransport final : public http::Transport {
 public:
  Result<http::Response> send(const http::Request& request) override {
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
  http::Transport* forward_to_ = nullptr;
};

}  // namespace korvanta::support
