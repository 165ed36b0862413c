#pragma once

// How app:// requests map onto the embedded front-end files, and which addresses count as
// the application's own page. Plain C++ without GTK, so tests can link it on its own.

#include <span>
#include <string>
#include <string_view>

#include "assets.hpp"

namespace korvanta::shell {

// The scheme and origin the front end is served from.
inline constexpr std::string_view kAppScheme = "app";
inline constexpr std::string_view kAppOrigin = "app://main";
inline constexpr std::string_view kAppStartUri = "app://main/";

// Sent with every response of the scheme: the page loads its own files only, images may
// also come over https (the audit's video thumbnail), and nothing may frame it.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self'; connect-src 'self'; "
    "img-src 'self' https: data:; object-src 'none'; base-uri 'none'; frame-ancestors 'none'";

// The table key that a request path names: one trailing "/" dropped, percent-escapes
// decoded, an empty path taken as "index.html", and a single leading "/".
std::string asset_key(std::string_view request_path);

// The entry that serves `request_path`: the entry under its key, else under the key with
// ".html" appended, else the key followed by "/index.html", else the page "/index.html".
// Null only when none of these exists.
const Asset* find_asset(std::span<const Asset> table, std::string_view request_path);

// The Content-Type of a file, chosen by its extension.
std::string_view content_type_for(std::string_view file_name);

// Whether `uri` is a page of the application's own origin, app://main/.
bool is_app_uri(std::string_view uri);

}  // namespace korvanta::shell
