/*
 * Records each title and body passed to show() under one mutex, so a test can read the list from
 * another thread while notifications arrive; shown() returns a copy. Once a message is set with
 * fail_with, every later show() fails with it.
 */
#pragma once

// A notifier that records what it is asked to show, or fails with a set message.

#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "korvanta/rank/notifier.hpp"

namespace korvanta::support {

class FakeNotifier final : public rank::Notifier {
 public:
  struct Shown {
    std::string title;
    std::string body;
    friend bool operator==(const Shown&, const Shown&) = default;
    friend void PrintTo(const Shown& shown, std::ostream* out) {
      *out << "{" << shown.title << " / " << shown.body << "}";
    }
  };

  Result<void, std::string> show(std::string_view title, std::string_view body) override {
    std::lock_guard lock(mutex_);
    shown_.push_back(Shown{std::string(title), std::string(body)});
    // The call is recorded before the failure is returned, so a failed notification still appears
    // in shown().
    if (fail_with_) return unexpected(*fail_with_);
    return {};
  }

  void fail_with(std::string message) {
    std::lock_guard lock(mutex_);
    fail_with_ = std::move(message);
  }
  std::vector<Shown> shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  std::mutex mutex_;
  std::vector<Shown> shown_;
  std::optional<std::string> fail_with_;
};

}  // namespace korvanta::support
