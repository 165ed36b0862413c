#include "app_routes.hpp"

#include <array>
#include <optional>
#include <utility>

namespace korvanta::shell {
namespace {

std::optional<int> hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

// Decodes every "%XY" escape; a "%" that starts no escape stays as it is.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape needs two more characters. "a%20b" becomes "a b", while a trailing "%2" or "%zz"
    // stays as written.
    if (text[i] == '%' && i + 2 < text.size()) {
      const auto high = hex_digit(text[i + 1]);
      const auto low = hex_digit(text[i + 2]);
      if (high && low) {
        // Any byte can come out of an escape, "/" from "%2F" included. The key is only ever
        // compared against table entries.
        out.push_back(static_cast<char>(*high * 16 + *low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

const Asset* find_exact(std::span<const Asset> table, std::string_view key) {
  for (const Asset& asset : table) {
    if (asset.key == key) return &asset;
  }
  return nullptr;
}

}  // namespace

std::string asset_key(std::string_view request_path) {
  // The trailing "/" is dropped before decoding, so "/a%2F" keeps its decoded slash and becomes
  // "/a/". "/" and the empty path both end as "/index.html", and "//a%2Fb" becomes "/a/b".
  if (request_path.ends_with('/')) request_path.remove_suffix(1);
  std::string path = percent_decode(request_path);
  while (path.starts_with('/')) path.erase(0, 1);
  if (path.empty()) path = "index.html";
  return "/" + path;
}

const Asset* find_asset(std::span<const Asset> table, std::string_view request_path) {
  const std::string key = asset_key(request_path);
  for (const std::string& candidate :
       {key, key + ".html", key + "/index.html", std::string("/index.html")}) {
    if (const Asset* asset = find_exact(table, candidate)) return asset;
  }
  return nullptr;
}

std::string_view content_type_for(std::string_view file_name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kTypes{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
  }};
  for (const auto& [extension, type] : kTypes) {
    // Matching is case-sensitive, so "logo.PNG" falls through to "application/octet-stream".
    if (file_name.ends_with(extension)) return type;
  }
  return "application/octet-stream";
}

bool is_app_uri(std::string_view uri) {
  // The origin must be followed by the path's '/', so "app://main.example/" or
  // "app://main:80/" never count as ours.
  return uri.starts_with(kAppOrigin) && uri.substr(kAppOrigin.size()).starts_with('/');
}

}  // namespace korvanta::shell
