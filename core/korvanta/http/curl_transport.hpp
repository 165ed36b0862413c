#pragma once

// The program's HTTP client, on libcurl: TLS verified against the system's certificates,
// proxies from the usual environment variables, the user agent "Korvanta/0.1", one
// time-out for the whole request, no redirects and no retries. Reply bodies are limited
// in size. Connections are kept open and reused by the requests that follow, so a run of
// requests to one service pays for one connection (and one TLS handshake), not one each.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "korvanta/http/transport.hpp"

namespace korvanta::http {

namespace detail {
struct CurlReading;  // what arrives of one reply
}  // namespace detail

inline constexpr std::string_view kUserAgent = "Korvanta/0.1";
// A reply body larger than this is refused as a network error.
inline constexpr std::size_t kMaxReplyBody = std::size_t{64} << 20;

class CurlTransport final : public Transport {
 public:
  // `timeout` bounds each whole request: connecting, sending and reading the reply.
  explicit CurlTransport(std::chrono::milliseconds timeout = std::chrono::seconds(90),
                         std::size_t max_body = kMaxReplyBody);
  ~CurlTransport() override;
  CurlTransport(const CurlTransport&) = delete;
  CurlTransport& operator=(const CurlTransport&) = delete;

  Result<Response> send(const Request& request) override;
  // Streams without the size limit of `send`; the time-out holds for the whole transfer.
  Result<long> stream(const Request& request, BodySink& sink) override;
  void cancel() override;

 private:
  // One libcurl handle with its own cache of open connections, used by one request at a
  // time and kept for the next one.
  struct Session;

  Result<std::unique_ptr<Session>> take_session();
  void give_back(std::unique_ptr<Session> session);
  Result<Response> perform(Session& session, const Request& request, detail::CurlReading& reading);

  std::chrono::milliseconds timeout_;
  std::size_t max_body_;
  std::atomic<bool> cancelled_ = false;
  std::mutex mutex_;  // guards the two lists below, and the change of `cancelled_`
  std::vector<std::unique_ptr<Session>> idle_;  // the most recently used last
  std::vector<Session*> busy_;                  // woken by `cancel`
};

}  // namespace korvanta::http
