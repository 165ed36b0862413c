#pragma once

#include <optional>
#include <string>
#include <string_view>

// How app:// URIs map onto the files of the built front end (web/dist).
namespace korvanta::shell {

// The scheme and origin the front end is served from.
inline constexpr std::string_view kAppScheme = "app";
inline constexpr std::string_view kAppOrigin = "app://main";
inline constexpr std::string_view kAppStartUri = "app://main/";

// The file, relative to the dist folder, that an app:// request path stands for:
// "/" and "/index.html" give "index.html", "/assets/<name>" gives "assets/<name>" when
// <name> is one plain file name (letters, digits, '-', '_', '.', never ".."). Every
// other path gives nothing.
std::optional<std::string> resolve_app_path(std::string_view path);

// The Content-Type to serve a file with, chosen by its extension.
std::string_view mime_type_for(std::string_view file_name);

// Whether the view may navigate to `uri`: only pages of app://main/ itself.
bool is_app_uri(std::string_view uri);

}  // namespace korvanta::shell
