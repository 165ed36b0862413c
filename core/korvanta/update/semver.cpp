/*
 * Parses semantic version text into a SemVer and orders two versions by precedence. parse_semver
 * works from the right: it splits off the build part at the first "+", then the pre-release at the
 * first "-" of what is left, then reads the three dot-separated numbers. The anonymous helpers
 * check numbers and identifiers. precedence compares the numbers, then the pre-release identifiers
 * through compare_identifier. The build part is checked and kept as text but never compared.
 */
#include "korvanta/update/semver.hpp"

#include <algorithm>
#include <limits>

namespace korvanta::update {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

bool all_digits(std::string_view text) { return std::ranges::all_of(text, is_digit); }

// A number without leading zeros that fits 64 bits.
bool read_number(std::string_view text, std::uint64_t& out) {
  // "0" alone passes, but "01", an empty part and any non-digit are refused, so two equal numbers
  // always have the same text.
  if (text.empty() || !all_digits(text) || (text.size() > 1 && text[0] == '0')) return false;
  out = 0;
  for (const char c : text) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // The check runs before multiplying so the value cannot wrap. For out = 1844674407370955161,
    // digit 6 gives (max - 6) / 10 = 1844674407370955160, which is below out, so ...616 is
    // refused. Digit 5 gives exactly out, so ...615, the maximum, is accepted.
    if (out > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
    out = out * 10 + digit;
  }
  return true;
}

// Dot-separated, non-empty identifiers of letters, digits and "-".
bool split_identifiers(std::string_view text, std::vector<std::string>& out) {
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    const std::string_view part =
        text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // A leading or trailing dot, two dots in a row, or empty text leave an empty part and are
    // refused. On refusal `out` may keep the parts read so far.
    if (part.empty() || !std::ranges::all_of(part, is_identifier_char)) return false;
    out.emplace_back(part);
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

// Numeric identifiers compare by length first, which is only correct because the parser refuses
// leading zeros: "9" < "10". A numeric identifier sorts before any other, and the others compare
// byte by byte, so "alpha" < "beta".
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  const bool a_number = all_digits(a);
  const bool b_number = all_digits(b);
  if (a_number && b_number) {
    // Without leading zeros, the longer number is the larger one.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  if (a_number != b_number)
    return a_number ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

Result<SemVer> parse_semver(std::string_view text) {
  const auto refuse = [&] {
    return unexpected(
        AppError::message("\"" + std::string(text) + "\" is not a version of the form 1.2.3"));
  };
  SemVer version;
  std::string_view rest = text;
  // "+" is split off first because build identifiers may contain "-". In "1.0.0+exp-1" that "-"
  // must not start a pre-release. The split vector only validates the build part, and numeric
  // build identifiers may have leading zeros.
  if (const std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
    std::vector<std::string> build;
    if (!split_identifiers(rest.substr(plus + 1), build)) return refuse();
    version.build = std::string(rest.substr(plus + 1));
    rest = rest.substr(0, plus);
  }
  if (const std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
    if (!split_identifiers(rest.substr(dash + 1), version.pre_release)) return refuse();
    for (const std::string& identifier : version.pre_release) {
      // A numeric pre-release identifier such as "01" is refused. "0" and "0a" are accepted.
      if (identifier.size() > 1 && identifier[0] == '0' && all_digits(identifier)) return refuse();
    }
    rest = rest.substr(0, dash);
  }
  const std::size_t first = rest.find('.');
  const std::size_t second =
      first == std::string_view::npos ? std::string_view::npos : rest.find('.', first + 1);
  if (second == std::string_view::npos) return refuse();
  if (!read_number(rest.substr(0, first), version.major) ||
      !read_number(rest.substr(first + 1, second - first - 1), version.minor) ||
      !read_number(rest.substr(second + 1), version.patch)) {
    return refuse();
  }
  return version;
}

std::strong_ordering precedence(const SemVer& a, const SemVer& b) {
  if (const auto order = a.major <=> b.major; order != 0) return order;
  if (const auto order = a.minor <=> b.minor; order != 0) return order;
  if (const auto order = a.patch <=> b.patch; order != 0) return order;
  // Without a pre-release a version comes after the same version with one.
  if (a.pre_release.empty() != b.pre_release.empty()) {
    return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  // Only the shared prefix is compared. When it agrees, the shorter list wins, so 1.0.0-alpha <
  // 1.0.0-alpha.1.
  const std::size_t common = std::min(a.pre_release.size(), b.pre_release.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (const auto order = compare_identifier(a.pre_release[i], b.pre_release[i]); order != 0) {
      return order;
    }
  }
  return a.pre_release.size() <=> b.pre_release.size();
}

}  // namespace korvanta::update
