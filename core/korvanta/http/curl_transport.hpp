#pragma once

// The program's HTTP client, on libcurl: TLS verified against the system's certificates,
// proxies from the usual environment variables, the user agent "Korvanta/0.1", one
// time-out for the whole request, no redirects and no retries.

#include <chrono>

#include "korvanta/http/transport.hpp"

namespace korvanta::http {

inline constexpr std::string_view kUserAgent = "Korvanta/0.1";

class CurlTransport final : public Transport {
 public:
  // `timeout` bounds each whole request: connecting, sending and reading the reply.
  explicit CurlTransport(std::chrono::milliseconds timeout = std::chrono::seconds(90));

  Result<Response> send(const Request& request) override;

 private:
  std::chrono::milliseconds timeout_;
};

}  // namespace korvanta::http
