/*
 * Fetches search-completion suggestions by building a GET URL on the client's origin, sending it
 * through the client's transport, and reading a JSON array whose second element lists the
 * suggestion strings. The language code goes as hl and the query as q, both form-encoded, while
 * the location code picks the gl value. Failures come back as plain text: the transport's detail,
 * an "HTTP <code> <phrase>" line for any status outside 200 to 299, a JSON read error, or
 * "unexpected response" for any other shape.
 */
#include "korvanta/suggest/client.hpp"

#include <array>
#include <utility>

#include "korvanta/json/reader.hpp"
#include "korvanta/util/text.hpp"

namespace korvanta::suggest {

namespace {

struct Country {
  std::int64_t location_code;
  std::string_view gl;
};

// Only these five location codes pick a country; any other code, zero included, falls back to "us"
// in country_for_location.
constexpr std::array<Country, 5> kCountries = {{
    {2036, "au"},
    {2124, "ca"},
    {2356, "in"},
    {2704, "vn"},
    {2826, "gb"},
}};

// One status and its phrase for http_status_text, which scans the table linearly and names any
// status not found "<unknown status code>".
struct Reason {
  long status;
  std::string_view phrase;
};

// The standard reason phrases (IANA HTTP status code registry).
constexpr Reason kReasons[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {103, "Early Hints"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
};

// Letters, digits and the four marks * - . _ pass through unchanged; every other byte is escaped.
bool is_form_safe(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' ||
         c == '-' || c == '.' || c == '_';
}

// application/x-www-form-urlencoded: a space as "+", every byte outside the safe set as
// %XX.
void append_form_encoded(std::string& out, std::string_view text) {
  static constexpr std::string_view kHex = "0123456789ABCDEF";
  for (const char ch : text) {
    // The cast keeps bytes of 0x80 and above non-negative, so c >> 4 stays within 0 to 15 as a hex
    // index.
    const auto c = static_cast<unsigned char>(ch);
    if (is_form_safe(c)) {
      out.push_back(ch);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      // For example '&' is byte 0x26: the high nibble 2 and low nibble 6 give "%26"; each byte of
      // a multi-byte UTF-8 character is escaped separately.
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
}

constexpr std::string_view kUnexpected = "unexpected response";

}  // namespace

std::string_view country_for_location(std::int64_t location_code) {
  for (const auto& country : kCountries) {
    if (country.location_code == location_code) return country.gl;
  }
  return "us";
}

std::string suggest_url(std::string_view origin, std::string_view query,
                        std::string_view language_code, std::int64_t location_code) {
  // The origin is copied as given and the path follows it directly.
  std::string url(origin);
  url += "/complete/search?client=firefox&ds=yt&hl=";
  append_form_encoded(url, language_code);
  url += "&gl=";
  // gl is appended without encoding; it is always one of the plain two-letter values from the
  // table or "us".
  url += country_for_location(location_code);
  url += "&ie=utf-8&oe=utf-8&q=";
  append_form_encoded(url, query);
  return url;
}

std::string http_status_text(long status) {
  for (const auto& reason : kReasons) {
    if (reason.status == status) {
      return "HTTP " + std::to_string(status) + " " + std::string(reason.phrase);
    }
  }
  return "HTTP " + std::to_string(status) + " <unknown status code>";
}

Result<std::vector<std::string>, std::string> fetch_google_suggestions(
    const Client& client, std::string_view query, std::string_view language_code,
    std::int64_t location_code) {
  http::Request request;
  request.method = "GET";
  request.url = suggest_url(client.origin, query, language_code, location_code);
  request.headers.push_back({"User-Agent", std::string(kUserAgent)});
  auto response = client.transport->send(request);
  // A transport failure returns only its detail text; no status is checked.
  if (!response) return unexpected(response.error().detail());
  // For example 429 gives "HTTP 429 Too Many Requests", while 299 passes as success.
  if (response->status < 200 || response->status > 299) {
    return unexpected(http_status_text(response->status));
  }
  json::Value body;
  json::ReadError error;
  if (!json::read_value_document(response->body, body, error)) {
    return unexpected("error decoding response body: " + error.text());
  }
  const auto* outer = body.as_array();
  // The body must be an array of at least two elements whose second element is itself an array;
  // the first element is never read.
  if (outer == nullptr || outer->size() < 2) return unexpected(std::string(kUnexpected));
  const auto* inner = (*outer)[1].as_array();
  if (inner == nullptr) return unexpected(std::string(kUnexpected));
  std::vector<std::string> suggestions;
  for (const auto& element : *inner) {
    const auto* text = element.as_string();
    // Non-string entries are skipped, and strings are trimmed with blank ones dropped; order and
    // duplicates are kept, and an empty list is a successful empty result.
    if (text == nullptr) continue;
    const auto trimmed = util::trim_white_space(*text);
    if (!trimmed.empty()) suggestions.emplace_back(trimmed);
  }
  return suggestions;
}

}  // namespace korvanta::suggest
