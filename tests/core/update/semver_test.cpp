/*
 * Tests parse_semver and precedence against the semantic versioning rules. Parsing splits a
 * version into its three numbers, the dot-separated pre-release identifiers and a build text, and
 * precedence orders two parsed versions while ignoring the build. The order helper records a
 * failed parse and returns equal, so precedence never sees an empty result.
 */
#include "korvanta/update/semver.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvanta::update {
namespace {

std::strong_ordering order(const std::string& a, const std::string& b) {
  auto left = parse_semver(a);
  auto right = parse_semver(b);
  EXPECT_TRUE(left.has_value()) << a;
  EXPECT_TRUE(right.has_value()) << b;
  if (!left || !right) return std::strong_ordering::equal;
  return precedence(*left, *right);
}

TEST(SemanticVersionPrecedence, FollowsTheOrderOfTheStandard) {
  // Each version comes after the one before it.
  const std::vector<std::string> ascending{
      "0.2.2",      "0.2.3-alpha",  "0.2.3-alpha.1", "0.2.3-alpha.beta",
      "0.2.3-beta", "0.2.3-beta.2", "0.2.3-beta.11", "0.2.3-rc.1",
      "0.2.3",      "0.2.4-0",      "0.2.4",         "0.2.10",
      "0.3.0",      "0.10.0",       "1.0.0",         "18446744073709551615.0.0"};
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
    SCOPED_TRACE(ascending[i] + " < " + ascending[i + 1]);
    EXPECT_EQ(order(ascending[i], ascending[i + 1]), std::strong_ordering::less);
    EXPECT_EQ(order(ascending[i + 1], ascending[i]), std::strong_ordering::greater);
  }
}

TEST(SemanticVersionPrecedence, IgnoresTheBuildPart) {
  EXPECT_EQ(order("0.2.3+build.7", "0.2.3"), std::strong_ordering::equal);
  EXPECT_EQ(order("0.2.3-rc.1+a", "0.2.3-rc.1+b"), std::strong_ordering::equal);
}

TEST(SemanticVersionReading, RefusesWhatIsNotASemanticVersion) {
  // Leading zeros, empty identifiers, characters other than letters, digits and hyphens,
  // surrounding blanks, and a major number one past the 64-bit maximum all fail with the same
  // message quoting the text.
  for (const std::string text :
       {"", "0.2", "0.2.3.4", "v0.2.3", "00.2.3", "0.02.3", "0.2.03", "0.2.3-", "0.2.3-rc..1",
        "0.2.3-01", "0.2.3+", "0.2.3-rc_1", " 0.2.3", "0.2.3 ", "0.2.x", "-1.2.3",
        "18446744073709551616.0.0"}) {
    SCOPED_TRACE(text);
    const auto read = parse_semver(text);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().message(), "\"" + text + "\" is not a version of the form 1.2.3");
  }
}

TEST(SemanticVersionReading, KeepsItsParts) {
  const auto read = parse_semver("1.20.300-rc.1+linux.7");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->major, 1u);
  EXPECT_EQ(read->minor, 20u);
  EXPECT_EQ(read->patch, 300u);
  // The pre-release is split at its dots, while the build is kept as one text.
  EXPECT_EQ(read->pre_release, (std::vector<std::string>{"rc", "1"}));
  EXPECT_EQ(read->build, "linux.7");
}

}  // namespace
}  // namespace korvanta::update
