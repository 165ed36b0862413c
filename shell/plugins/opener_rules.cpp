/*
 * Decides which addresses and files the opener plugin may pass to the desktop, and words the
 * refusals. url_allowed reads the scheme with scheme_of and then checks what follows it per
 * scheme; report_path_allowed resolves both the requested path and the Downloads folder before
 * comparing them, so a symbolic link or ".." cannot lead outside the folder.
 */
#include "plugins/opener_rules.hpp"

#include <algorithm>
#include <array>
#include <system_error>

#include "korvanta/util/text.hpp"

namespace korvanta::shell {
namespace {

constexpr std::string_view kReportPrefix = "Korvanta-report-";
constexpr std::string_view kReportSuffix = ".html";

bool is_scheme_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '-' || c == '.';
}

// The scheme in lower case, or none when `url` does not start with one.
std::optional<std::string> scheme_of(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const std::string_view scheme = url.substr(0, colon);
  const char first = scheme.front();
  if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z'))) return std::nullopt;
  if (!std::ranges::all_of(scheme, is_scheme_char)) return std::nullopt;
  return util::to_lower(scheme);
}

std::string with_suffix(const std::optional<std::string>& with) {
  return with ? " with " + *with : std::string();
}

}  // namespace

bool url_allowed(std::string_view url) {
  // Bytes 0x00 to 0x20 and 0x7f are refused anywhere in the address; bytes from 0x80 up pass this
  // check.
  const bool plain = std::ranges::none_of(url, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7f;
  });
  if (!plain) return false;
  const auto scheme = scheme_of(url);
  if (!scheme) return false;
  const std::string_view rest = url.substr(scheme->size() + 1);
  if (*scheme == "http" || *scheme == "https") {
    // An authority with a host must follow: "https://" alone names nothing.
    if (!rest.starts_with("//")) return false;
    const std::string_view authority = rest.substr(2, rest.find_first_of("/?#", 2) - 2);
    const std::string_view host = authority.substr(
        authority.find('@') == std::string_view::npos ? 0 : authority.rfind('@') + 1);
    return !host.empty() && !host.starts_with(':');
  }
  // Any text at all after the colon is enough for these two schemes.
  if (*scheme == "mailto" || *scheme == "tel") return !rest.empty();
  return false;
}

std::string url_refusal(std::string_view url, const std::optional<std::string>& with) {
  return "Not allowed to open url " + std::string(url) + with_suffix(with);
}

std::optional<std::filesystem::path> report_path_allowed(std::string_view path,
                                                         const std::filesystem::path& downloads) {
  namespace fs = std::filesystem;
  // An embedded NUL would cut the path short where the system reads it, so such a path is refused
  // outright.
  if (path.empty() || path.find('\0') != std::string_view::npos) return std::nullopt;
  const fs::path requested(path);
  if (!requested.is_absolute() || downloads.empty() || !downloads.is_absolute()) {
    return std::nullopt;
  }
  std::error_code error;
  const fs::path resolved = fs::weakly_canonical(requested, error);
  if (error) return std::nullopt;
  const fs::path folder = fs::weakly_canonical(downloads, error);
  if (error) return std::nullopt;
  // Only the direct parent counts: a report in a subfolder of Downloads is refused, while
  // "/home/a/Downloads/x/../Korvanta-report-1.html" resolves into the folder itself and passes.
  if (resolved.parent_path() != folder) return std::nullopt;
  const std::string name = resolved.filename().string();
  if (name.size() < kReportPrefix.size() + kReportSuffix.size() ||
      !name.starts_with(kReportPrefix) || !name.ends_with(kReportSuffix)) {
    return std::nullopt;
  }
  return resolved;
}

std::string path_refusal(std::string_view path, const std::optional<std::string>& with) {
  return "Not allowed to open path " + std::string(path) + with_suffix(with);
}

}  // namespace korvanta::shell
