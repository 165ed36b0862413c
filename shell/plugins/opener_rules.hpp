#pragma once

// What the opener may hand to the system's default handlers: addresses of the schemes
// http, https, mailto and tel, and the client reports that the program saves in the
// Downloads folder. Plain C++ without GTK, so tests can link it on its own.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "korvanta/error.hpp"

namespace korvanta::shell {

// Whether `url` may be opened: an http or https address with a host, or a mailto or tel
// address. The scheme is read as URL rules read it, without regard to case; an address
// holding white space or control characters is refused.
bool url_allowed(std::string_view url);

// "Not allowed to open url {url}", with " with {program}" when the caller named one.
std::string url_refusal(std::string_view url, const std::optional<std::string>& with);

// The file that `path` names, resolved (symbolic links and ".." followed), when it may be
// opened: an absolute path whose resolved file lies directly in the resolved Downloads
// folder and is named "Korvanta-report-*.html". Otherwise none.
std::optional<std::filesystem::path> report_path_allowed(std::string_view path,
                                                         const std::filesystem::path& downloads);

// "Not allowed to open path {path}", with " with {program}" when the caller named one.
std::string path_refusal(std::string_view path, const std::optional<std::string>& with);

}  // namespace korvanta::shell
