/*
 * Helpers shared by every transport: a streaming fallback built on send, a header check, Basic
 * credentials encoded through base64_encode, percent-encoding of one path segment, and a check
 * that a test origin override names a loopback host with a port. None of them keeps state, and
 * apart from basic_authorization calling base64_encode they do not depend on one another.
 */
#include "korvanta/http/transport.hpp"

#include <array>
#include <cstdint>

namespace korvanta::http {

namespace {

bool has_forbidden_byte(std::string_view text) {
  // The explicit length of 3 keeps the NUL byte in the set; without it the literal would end at
  // that byte.
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Fallback for transports that cannot stream: send reads the whole body first, so any size limit
// of send still applies. The sink then gets start with the exact length and exactly one write,
// even when the body is empty.
Result<long> Transport::stream(const Request& request, BodySink& sink) {
  auto response = send(request);
  if (!response) return unexpected(std::move(response).error());
  const auto length = static_cast<std::uint64_t>(response->body.size());
  if (!sink.start(response->status, length) || !sink.write(response->body)) {
    return unexpected(AppError::network("the transfer was stopped"));
  }
  return response->status;
}

Result<void> check_headers(const Request& request) {
  for (const auto& header : request.headers) {
    // An empty name is refused too, and the first bad header ends the check.
    if (header.name.empty() || has_forbidden_byte(header.name) ||
        has_forbidden_byte(header.value)) {
      return unexpected(
          AppError::network("refused to send a header holding a line break or a NUL byte"));
    }
  }
  return {};
}

std::string base64_encode(std::string_view bytes) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Every 3 input bytes become 4 characters, with a partial last group rounded up: 5 bytes reserve
  // 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = (std::uint32_t{static_cast<unsigned char>(bytes[i])} << 16) |
                            (std::uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 8) |
                            std::uint32_t{static_cast<unsigned char>(bytes[i + 2])};
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(kAlphabet[(n >> 6) & 63]);
    out.push_back(kAlphabet[n & 63]);
  }
  const std::size_t rest = bytes.size() - i;
  // One or two leftover bytes are padded: "Ma" gives the 6-bit groups 19, 22 and 4 and then "=",
  // so "TWE="; a lone "M" gives "TQ==".
  if (rest > 0) {
    std::uint32_t n = std::uint32_t{static_cast<unsigned char>(bytes[i])} << 16;
    if (rest == 2) n |= std::uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 8;
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(n >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::string basic_authorization(std::string_view user, std::string_view password) {
  std::string pair;
  pair.reserve(user.size() + 1 + password.size());
  // User and password are joined with one colon, and neither is escaped.
  pair.append(user).push_back(':');
  pair.append(password);
  return "Basic " + base64_encode(pair);
}

std::string encode_path_segment(std::string_view text) {
  static constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // Works per byte, so a multi-byte UTF-8 character becomes several escapes: "a b/é" gives
    // "a%20b%2F%C3%A9".
    if (is_unreserved(c)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

Result<std::string> loopback_origin(std::string_view text) {
  const auto refuse = [&] {
    return unexpected(AppError::message(
        "An origin override must be http://127.0.0.1:PORT, http://[::1]:PORT or "
        "http://localhost:PORT."));
  };
  constexpr std::string_view kScheme = "http://";
  if (!text.starts_with(kScheme)) return refuse();
  std::string_view rest = text.substr(kScheme.size());
  bool host_found = false;
  for (const std::string_view host :
       {std::string_view("127.0.0.1"), std::string_view("[::1]"), std::string_view("localhost")}) {
    // The host must be followed at once by a colon, so a longer host name that only begins with
    // one of these is refused.
    if (rest.starts_with(host) && rest.size() > host.size() && rest[host.size()] == ':') {
      rest.remove_prefix(host.size() + 1);
      host_found = true;
      break;
    }
  }
  if (!host_found) return refuse();
  // The port: 1 to 5 digits, 1 to 65535, and nothing after it.
  if (rest.empty() || rest.size() > 5) return refuse();
  // At most five digits keeps the value within 99999, so port cannot wrap: "8080" passes, while
  // "70000" is refused below.
  std::uint32_t port = 0;
  for (const char c : rest) {
    if (!is_digit(c)) return refuse();
    port = port * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (port == 0 || port > 65535) return refuse();
  // The accepted text is returned unchanged, not rebuilt from its parts.
  return std::string(text);
}

}  // namespace korvanta::http
