#include "app_routes.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace korvanta::shell {
namespace {

constexpr std::string_view kAssetsPrefix = "/assets/";

bool is_plain_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.';
}

bool is_plain_file_name(std::string_view name) {
  if (name.empty() || name == "." || name.find("..") != std::string_view::npos) {
    return false;
  }
  return std::ranges::all_of(name, is_plain_name_char);
}

}  // namespace

std::optional<std::string> resolve_app_path(std::string_view path) {
  if (path == "/" || path == "/index.html") {
    return std::string("index.html");
  }
  if (path.starts_with(kAssetsPrefix)) {
    std::string_view name = path.substr(kAssetsPrefix.size());
    if (is_plain_file_name(name)) {
      return "assets/" + std::string(name);
    }
  }
  return std::nullopt;
}

std::string_view mime_type_for(std::string_view file_name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kTypes{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".css", "text/css"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".woff2", "font/woff2"},
  }};
  for (const auto& [extension, type] : kTypes) {
    if (file_name.ends_with(extension)) {
      return type;
    }
  }
  return "application/octet-stream";
}

bool is_app_uri(std::string_view uri) {
  // The origin must be followed by the path's '/', so "app://main.example/" or
  // "app://main:80/" never count as ours.
  return uri.starts_with(kAppOrigin) && uri.substr(kAppOrigin.size()).starts_with('/');
}

}  // namespace korvanta::shell
