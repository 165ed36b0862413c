#pragma once

// What the loopback fake servers share: a listening socket on 127.0.0.1 that hands each
// connection to a thread of its own and counts the connections it accepts, and just enough
// HTTP/1.1 to read requests and write replies: one request per connection, or several on a
// connection kept open until the client closes it or asks for "Connection: close".

#include <cstddef>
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
  std::string version = "HTTP/1.1";  // as named in the request line

  // The value of the first header of that name (case-insensitive), or none.
  std::optional<std::string> header(std::string_view name) const;
};

class LoopbackListener {
 public:
  // `handle` runs once per accepted connection, on a thread of its own; the socket is
  // closed when it returns.
  explicit LoopbackListener(std::function<void(int fd)> handle);
  // Stops accepting, ends every wait for a further request on a kept connection, and waits
  // for every connection's thread; the owner first ends any other wait of its handlers.
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  // "http://127.0.0.1:PORT"
  std::string origin() const;

  // How many connections the listener has accepted so far.
  std::size_t accepted_connections();

  // Reads the next request on a connection that may carry several; `pending` keeps what
  // arrived beyond the request read (empty at the start of a connection). None when the
  // peer closed, sent something that is not a request, or the listener stops while the
  // connection waits idle.
  std::optional<RecordedRequest> next_request(int fd, std::string& pending) const;

 private:
  void serve();

  std::function<void(int)> handle_;
  int listen_fd_ = -1;
  int wake_pipe_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::mutex mutex_;
  std::size_t accepted_ = 0;
  std::vector<std::thread> workers_;
  std::thread thread_;  // last: started when everything else exists
};

// Reads one request (head and a body of Content-Length bytes); none when the peer closed
// or sent something that is not a request.
std::optional<RecordedRequest> read_request(int fd);

// Whether the client of `request` lets the connection stay open for a further request:
// HTTP/1.1 without "Connection: close".
bool keeps_connection(const RecordedRequest& request);

// The head of a reply: its status line, Content-Type, Content-Length when given, and
// "Connection: close" unless the connection stays open.
std::string reply_head(long status, std::string_view content_type,
                       std::optional<std::size_t> length, bool keep_open);

// Writes all of `data`; false when the connection failed.
bool send_all(int fd, std::string_view data);

// Writes one reply with its length, and "Connection: close" unless the connection stays
// open; false when the connection failed.
bool send_reply(int fd, long status, std::string_view content_type, std::string_view body,
                bool keep_open = false);

// The text of a percent-encoded URL part; "+" stays as it is.
std::string percent_decode(std::string_view text);

// ASCII lower case.
std::string ascii_lower(std::string_view text);

}  // namespace korvanta::fakes
