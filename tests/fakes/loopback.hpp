#pragma once

// What the loopback fake servers share: a listening socket on 127.0.0.1 that hands each
// connection to a thread of its own, and just enough HTTP/1.1 to read one request and
// write one reply per connection.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "korvanta/http/transport.hpp"

namespace korvanta::fakes {

struct RecordedRequest {
  std::string method;
  std::string path;  // as sent, with its query if any
  std::vector<http::Header> headers;
  std::string body;

  // The value of the first header of that name (case-insensitive), or none.
  std::optional<std::string> header(std::string_view name) const;
};

class LoopbackListener {
 public:
  // `handle` runs once per accepted connection, on a thread of its own; the socket is
  // closed when it returns.
  explicit LoopbackListener(std::function<void(int fd)> handle);
  // Stops accepting and waits for every connection's thread; the owner first ends any
  // wait of its handlers.
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  // "http://127.0.0.1:PORT"
  std::string origin() const;

 private:
  void serve();

  std::function<void(int)> handle_;
  int listen_fd_ = -1;
  int wake_pipe_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::mutex mutex_;
  std::vector<std::thread> workers_;
  std::thread thread_;  // last: started when everything else exists
};

// Reads one request (head and a body of Content-Length bytes); none when the peer closed
// or sent something that is not a request.
std::optional<RecordedRequest> read_request(int fd);

// Writes one reply with its length and "Connection: close".
void send_reply(int fd, long status, std::string_view content_type, std::string_view body);

// The text of a percent-encoded URL part; "+" stays as it is.
std::string percent_decode(std::string_view text);

// ASCII lower case.
std::string ascii_lower(std::string_view text);

}  // namespace korvanta::fakes
