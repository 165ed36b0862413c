#pragma once

// Semantic versions (semver.org, 2.0.0): reading one, and the precedence that decides
// whether an offered version is newer than the running one.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "korvanta/error.hpp"

namespace korvanta::update {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // the dot-separated identifiers after "-"
  std::string build;                     // after "+"; no part of the precedence
};

// "MAJOR.MINOR.PATCH", optionally followed by "-" and pre-release identifiers and by "+"
// and build identifiers. Numbers have no leading zeros; nothing else is accepted.
Result<SemVer> parse_semver(std::string_view text);

// The precedence order: the three numbers in turn; a version with a pre-release comes
// before the same version without one; pre-release identifiers compare one by one (numbers
// by value and before any other identifier, others by their ASCII bytes), and a shorter
// list that agrees so far comes first. The build part is ignored.
std::strong_ordering precedence(const SemVer& a, const SemVer& b);

}  // namespace korvanta::update
