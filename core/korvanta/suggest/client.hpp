#pragma once

// The public search-suggestion service: the suggestions that YouTube's search box offers
// for one query. Free, without account or key, and never written to the ledger. Its
// failures are plain texts that keyword research counts and never shows.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "korvanta/error.hpp"
#include "korvanta/http/transport.hpp"

namespace korvanta::suggest {

inline constexpr std::string_view kUserAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) Korvanta";

// The client of one keyword-ideas run, shared by all its queries. The transport bounds
// each request to 15 seconds in the shipped program and allows concurrent use.
struct Client {
  http::Transport* transport = nullptr;
  std::string origin;  // http::kSuggestOrigin in the shipped program
};

// The two-letter country sent for a DataForSEO location code: "us" for any code the table
// does not name.
std::string_view country_for_location(std::int64_t location_code);

// The request's URL: origin, "/complete/search" and the query parameters client, ds, hl,
// gl, ie, oe and q, form-encoded.
std::string suggest_url(std::string_view origin, std::string_view query,
                        std::string_view language_code, std::int64_t location_code);

// "HTTP 503 Service Unavailable"; "<unknown status code>" after a code without a standard
// reason phrase.
std::string http_status_text(long status);

// The cleaned suggestions for `query` (possibly none), or the failure's text.
Result<std::vector<std::string>, std::string> fetch_google_suggestions(
    const Client& client, std::string_view query, std::string_view language_code,
    std::int64_t location_code);

}  // namespace korvanta::suggest
