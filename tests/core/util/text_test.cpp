/*
 * Table and spot checks pin down the UTF-8 text helpers: trimming and collapsing of Unicode
 * White_Space, root-locale lowercasing, letter-or-number classification, and code-point decoding
 * that turns malformed bytes into U+FFFD one byte at a time.
 */
#include "korvanta/util/text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace korvanta::util {
namespace {

// Only leading and trailing White_Space is removed; the last row has malformed bytes at both ends,
// so nothing is trimmed and the bytes are not cut apart.
TEST(TrimWhiteSpace, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"", ""},
      {"   ", ""},
      {"  a b  ", "a b"},
      {"\t\n\r\v\fword\t", "word"},
      {"\u00A0\u2003name\u3000\u0085", "name"},  // no-break, em and ideographic spaces, NEL
      {"\u200Bzero\u200B", "\u200Bzero\u200B"},  // zero-width space is not White_Space
      {"\u00E9t\u00E9", "\u00E9t\u00E9"},
      {"\xFF x \x80", "\xFF x \x80"},  // malformed bytes are kept, never split
  };
  for (const auto& c : cases) {
    // All rows share one EXPECT, so the trace labels a failure with the input of its row.
    SCOPED_TRACE(c.input);
    EXPECT_EQ(trim_white_space(c.input), c.expected);
  }
}

TEST(ToLower, UsesFullCaseMappingOfTheRootLocale) {
  EXPECT_EQ(to_lower("How To BAKE"), "how to bake");
  EXPECT_EQ(to_lower("\u00C9COLE"), "\u00E9cole");
  EXPECT_EQ(to_lower("\u0130"), "i\u0307");  // full mapping: capital I with dot
  EXPECT_EQ(to_lower("I"), "i");             // root locale, not Turkish
  // A capital sigma at the end of a word lowers to the final form U+03C2, so the mapping looks at
  // the surrounding letters.
  EXPECT_EQ(to_lower("\u039F\u0394\u039F\u03A3"), "\u03BF\u03B4\u03BF\u03C2");  // final sigma
  EXPECT_EQ(to_lower("\xD0\x9C\xD0\x98\xD0\xA0"), "\xD0\xBC\xD0\xB8\xD1\x80");
}

TEST(IsLetterOrNumber, AcceptsLettersAndNumbersOfAnyScript) {
  for (const char32_t c :
       {U'a', U'Z', U'7', U'\u00E9', U'\u0416', U'\u4E2D', U'\u0663', U'\u2165', U'\u00B2'}) {
    SCOPED_TRACE(static_cast<unsigned>(c));
    EXPECT_TRUE(is_letter_or_number(c));
  }
  for (const char32_t c :
       {U' ', U'-', U'_', U'.', U'+', U'\'', U'\u2026', U'\U0001F600', U'\u0301'}) {
    SCOPED_TRACE(static_cast<unsigned>(c));
    EXPECT_FALSE(is_letter_or_number(c));
  }
}

// The text ends in a lone lead byte; decoding it gives U+FFFD and moves pos past that one byte, so
// pos ends at text.size().
TEST(NextCodePoint, DecodesAndStepsOverMalformedBytesOneAtATime) {
  const std::string text = "a\u00E9\u4E2D\U0001F600\xC3";
  std::size_t pos = 0;
  EXPECT_EQ(next_code_point(text, pos), U'a');
  EXPECT_EQ(next_code_point(text, pos), U'\u00E9');
  EXPECT_EQ(next_code_point(text, pos), U'\u4E2D');
  EXPECT_EQ(next_code_point(text, pos), U'\U0001F600');
  EXPECT_EQ(next_code_point(text, pos), U'\uFFFD');
  EXPECT_EQ(pos, text.size());
}

// Runs of any White_Space, including no-break and em spaces, become one ASCII blank and runs at
// the ends vanish, so all-blank input gives an empty string.
TEST(CollapseWhiteSpace, JoinsThePartsWithSingleBlanks) {
  EXPECT_EQ(collapse_white_space("  Best   Budget\tMic "), "Best Budget Mic");
  EXPECT_EQ(collapse_white_space("\u00A0a\u2003\u2003b\n"), "a b");
  EXPECT_EQ(collapse_white_space(" \t "), "");
  EXPECT_EQ(collapse_white_space("one"), "one");
}

}  // namespace
}  // namespace korvanta::util
