#include "fakes/loopback.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <charconv>
#include <stdexcept>

namespace korvanta::fakes {

namespace {

// Answers the value of one hex digit of either case, or -1 for any other character, so
// percent_decode can leave a bad escape as it stands.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reason phrase for the status line; for example 500 gives "Internal Server Error", while an
// unlisted code such as 418 gives the generic "Status".
const char* reason(long status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

// Waits until `fd` has data; false when `stop_fd` (none when negative) becomes readable
// first.
bool wait_readable(int fd, int stop_fd) {
  // With no stop pipe it returns at once, and the caller's recv blocks, bounded only by the
  // receive timeout.
  if (stop_fd < 0) return true;
  while (true) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    // A failed poll, such as an interrupted one, is simply retried.
    if (::poll(fds, 2, -1) < 0) continue;
    // Only the pipe's revents is checked, so a stop wins even when data has also arrived on `fd`;
    // a hang-up on `fd` returns true and then makes recv answer 0.
    return fds[1].revents == 0;
  }
}

// Reads the next request of a connection; `pending` holds what arrived beyond the previous
// request and keeps what arrives beyond this one. Waiting for the head ends when `stop_fd`
// becomes readable.
std::optional<RecordedRequest> read_next(int fd, std::string& pending, int stop_fd) {
  // A 5-second receive timeout bounds each recv. This matters most for the body loop below, which
  // does not watch the stop pipe.
  timeval timeout{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  char buffer[16384];
  std::size_t head_end = std::string::npos;
  // When `pending` already holds a whole pipelined request, no recv happens at all.
  while ((head_end = pending.find("\r\n\r\n")) == std::string::npos) {
    if (!wait_readable(fd, stop_fd)) return std::nullopt;
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return std::nullopt;
    pending.append(buffer, static_cast<std::size_t>(got));
  }

  RecordedRequest request;
  const std::string_view head(pending.data(), head_end);
  const std::size_t line_end = head.find("\r\n");
  const std::string_view request_line = head.substr(0, line_end);
  const std::size_t first_space = request_line.find(' ');
  const std::size_t second_space = request_line.find(' ', first_space + 1);
  // For example, "GET /v3/x?a=1 HTTP/1.1" gives method "GET", path "/v3/x?a=1" with its query
  // kept, and version "HTTP/1.1"; a line with fewer than two spaces ends the connection.
  if (first_space == std::string_view::npos || second_space == std::string_view::npos) {
    return std::nullopt;
  }
  request.method = std::string(request_line.substr(0, first_space));
  request.path = std::string(request_line.substr(first_space + 1, second_space - first_space - 1));
  request.version = std::string(request_line.substr(second_space + 1));
  std::size_t content_length = 0;
  // A head without CRLF is all request line and has no headers.
  std::size_t pos = line_end == std::string_view::npos ? head.size() : line_end + 2;
  while (pos < head.size()) {
    std::size_t end = head.find("\r\n", pos);
    if (end == std::string_view::npos) end = head.size();
    const std::string_view line = head.substr(pos, end - pos);
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      request.headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
      // The value must be digits only: "12 " or "abc" ends the connection. With duplicate headers,
      // the last one wins.
      if (ascii_lower(line.substr(0, colon)) == "content-length") {
        const auto [end_of_number, error] =
            std::from_chars(value.data(), value.data() + value.size(), content_length);
        if (error != std::errc() || end_of_number != value.data() + value.size()) {
          return std::nullopt;
        }
      }
    }
    // On the last line `end` equals the head size, so `pos` moves past it and the loop stops.
    pos = end + 2;
  }
  // The +4 also drops the blank line that ends the head.
  pending.erase(0, head_end + 4);
  while (pending.size() < content_length) {
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return std::nullopt;
    pending.append(buffer, static_cast<std::size_t>(got));
  }
  request.body = pending.substr(0, content_length);
  // Bytes past the body stay in `pending`; for example "…\r\n\r\nabcdeGET …" with length 5 gives
  // the body "abcde" and keeps "GET …" for the next request.
  pending.erase(0, content_length);
  return request;
}

}  // namespace

// MSG_NOSIGNAL makes a send to a closed peer fail instead of raising SIGPIPE; partial sends loop,
// and any result of 0 or below answers false.
bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// "%41" becomes "A", "%zz" is kept as it is, and '+' stays '+'.
std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// Matches case-insensitively; the first matching header wins.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  const std::string wanted = ascii_lower(name);
  for (const auto& h : headers) {
    if (ascii_lower(h.name) == wanted) return h.value;
  }
  return std::nullopt;
}

LoopbackListener::LoopbackListener(std::function<void(int fd)> handle)
    : handle_(std::move(handle)) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port, which getsockname then reads back.
  address.sin_port = 0;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_fd_, 128) != 0) {
    ::close(listen_fd_);
    throw std::runtime_error("bind or listen failed");
  }
  socklen_t length = sizeof address;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  if (::pipe2(wake_pipe_, O_CLOEXEC) != 0) {
    ::close(listen_fd_);
    throw std::runtime_error("pipe failed");
  }
  // The thread starts last, so serve only sees a fully built listener.
  thread_ = std::thread([this] { serve(); });
}

LoopbackListener::~LoopbackListener() {
  // The byte is never read, so from now on both poll loops always find the pipe readable.
  const char byte = 1;
  (void)!::write(wake_pipe_[1], &byte, 1);
  if (thread_.joinable()) thread_.join();
  // No new worker starts once the accepting thread has ended.
  for (auto& worker : workers_) worker.join();
  ::close(listen_fd_);
  ::close(wake_pipe_[0]);
  ::close(wake_pipe_[1]);
}

std::string LoopbackListener::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::size_t LoopbackListener::accepted_connections() {
  std::lock_guard lock(mutex_);
  return accepted_;
}

std::optional<RecordedRequest> LoopbackListener::next_request(int fd, std::string& pending) const {
  // The wake byte stays unread, so the pipe stays readable for every connection's wait.
  return read_next(fd, pending, wake_pipe_[0]);
}

void LoopbackListener::serve() {
  while (true) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    // The wake pipe is checked before accepting, so no connection is accepted once a stop is seen.
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Each connection on a thread of its own, so a slow reply holds up no other request.
    std::lock_guard lock(mutex_);
    ++accepted_;
    // Each worker stays in `workers_` until the destructor joins it; the worker closes `fd` after
    // the handler returns.
    workers_.emplace_back([this, fd] {
      handle_(fd);
      ::close(fd);
    });
  }
}

// Uses a fresh buffer and no stop pipe, so any bytes past this request are discarded.
std::optional<RecordedRequest> read_request(int fd) {
  std::string pending;
  return read_next(fd, pending, -1);
}

bool keeps_connection(const RecordedRequest& request) {
  const auto connection = request.header("Connection");
  // HTTP/1.0 always closes, even with "Connection: keep-alive"; for HTTP/1.1, "close" is matched
  // case-insensitively.
  return request.version == "HTTP/1.1" && (!connection || ascii_lower(*connection) != "close");
}

std::string reply_head(long status, std::string_view content_type,
                       std::optional<std::size_t> length, bool keep_open) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) +
                     "\r\nContent-Type: " + std::string(content_type) + "\r\n";
  // Without a length, the client can only find the body's end when the connection closes.
  if (length) head += "Content-Length: " + std::to_string(*length) + "\r\n";
  if (!keep_open) head += "Connection: close\r\n";
  head += "\r\n";
  return head;
}

bool send_reply(int fd, long status, std::string_view content_type, std::string_view body,
                bool keep_open) {
  // Head and body go out in one buffer through a single send_all.
  std::string out = reply_head(status, content_type, body.size(), keep_open);
  out += body;
  return send_all(fd, out);
}

}  // namespace korvanta::fakes
