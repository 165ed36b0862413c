#pragma once

// What the fakes share when they run as programs of their own for the end-to-end session:
// they print their origin on one line, serve until SIGTERM or SIGINT, and read control
// files that the test writes to change their replies while they run.

#include <csignal>
#include <functional>
#include <optional>
#include <string>

namespace korvanta::fakes {

// Blocks SIGTERM and SIGINT on the calling thread; call it before the server starts, so
// that its threads inherit the mask and only `serve_until_stopped` takes those signals.
sigset_t block_stop_signals();

// Calls `poll` about every 50 ms until one of `signals` arrives.
void serve_until_stopped(const sigset_t& signals, const std::function<void()>& poll);

// A file through which a test changes a fake while it runs. When its text differs from the
// text last applied, `apply` gets it; when `apply` accepts it, "<file>.seen" holds that text
// from then on, so the test can wait until the change took effect. A missing file reads as
// an empty text. The test replaces the file whole (written beside it, then renamed).
class ControlFile {
 public:
  explicit ControlFile(std::string path) : path_(std::move(path)) {}

  // `apply` answers whether it took the text; a refused text is reported once on stderr
  // and tried again only after the file changes.
  void poll(const std::function<bool(const std::string&)>& apply);

 private:
  std::string path_;
  std::optional<std::string> seen_;
};

}  // namespace korvanta::fakes
