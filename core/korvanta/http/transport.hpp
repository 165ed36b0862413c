#pragma once

// The one seam for outgoing HTTP: a request goes in, a whole reply or an error value comes
// out. The program has one real implementation (libcurl); tests use fakes.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvanta/error.hpp"

namespace korvanta::http {

struct Header {
  std::string name;
  std::string value;
  friend bool operator==(const Header&, const Header&) = default;
};

struct Request {
  std::string method;  // "GET" or "POST"
  std::string url;
  std::vector<Header> headers;
  std::string body;  // sent only with POST
  // The limit for this request as a whole; zero: the transport's own.
  std::chrono::milliseconds timeout{0};
};

struct Response {
  long status = 0;
  std::string body;
  std::string content_type;  // empty when the reply named none
};

// Takes a reply's body piece by piece, as it arrives, instead of whole.
class BodySink {
 public:
  virtual ~BodySink() = default;
  // Once, before the first piece: the reply's status and the body's length when the reply
  // announces it. False stops the transfer.
  virtual bool start(long status, std::optional<std::uint64_t> length) = 0;
  // Each piece in turn. False stops the transfer.
  virtual bool write(std::string_view piece) = 0;
};

class Transport {
 public:
  virtual ~Transport() = default;
  // Sends the request and waits for the whole reply. A request that got no reply (not
  // sent, refused, timed out, cut off, cancelled) is a `Network` error; any HTTP status is a
  // reply. A 401 reply comes back without its body: its status says all there is to know.
  virtual Result<Response> send(const Request& request) = 0;

  // Sends the request and hands the reply's body to `sink` as it arrives, without a limit
  // on its size; the reply's status. A transfer that the sink stopped is a `Network` error
  // too (the sink knows why). This one sends the request whole and hands on its body in
  // one piece.
  virtual Result<long> stream(const Request& request, BodySink& sink);

  // Ends every request in flight at once and refuses every later one, each with a `Network`
  // error, for good: the program is quitting. Safe to call from any thread.
  virtual void cancel() {}
};

// Refuses a request whose header names or values hold CR, LF or NUL, which would let a
// value end its header and start another one.
Result<void> check_headers(const Request& request);

// The value of an `Authorization` header with HTTP Basic credentials (RFC 7617).
std::string basic_authorization(std::string_view user, std::string_view password);

// Standard base64 with padding.
std::string base64_encode(std::string_view bytes);

// `text` as one path segment: the unreserved characters (letters, digits, "-", ".", "_",
// "~") as they are, every other byte as %XX.
std::string encode_path_segment(std::string_view text);

// The origin that the shipped program talks to DataForSEO at.
inline constexpr std::string_view kDataForSeoOrigin = "https://api.dataforseo.com";

// The origin that the shipped program talks to the Anthropic API at.
inline constexpr std::string_view kAnthropicOrigin = "https://api.anthropic.com";
// The origin of the public search-suggestion service that the shipped program asks.
inline constexpr std::string_view kSuggestOrigin = "https://suggestqueries.google.com";

// Reads an origin override given for tests. Only a loopback origin with an explicit port is
// accepted, "http://127.0.0.1:PORT", "http://[::1]:PORT" or "http://localhost:PORT", with
// nothing before or after it, so an override can never send a login or a key anywhere else.
Result<std::string> loopback_origin(std::string_view text);

}  // namespace korvanta::http
