#include "korvanta/util/text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace korvanta::util {
namespace {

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
    SCOPED_TRACE(c.input);
    EXPECT_EQ(trim_white_space(c.input), c.expected);
  }
}

TEST(ToLower, UsesFullCaseMappingOfTheRootLocale) {
  EXPECT_EQ(to_lower("How To BAKE"), "how to bake");
  EXPECT_EQ(to_lower("\u00C9COLE"), "\u00E9cole");
  EXPECT_EQ(to_lower("\u0130"), "i\u0307");  // full mapping: capital I with dot
  EXPECT_EQ(to_lower("I"), "i");             // root locale, not Turkish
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

TEST(CollapseWhiteSpace, JoinsThePartsWithSingleBlanks) {
  EXPECT_EQ(collapse_white_space("  Best   Budget\tMic "), "Best Budget Mic");
  EXPECT_EQ(collapse_white_space("\u00A0a\u2003\u2003b\n"), "a b");
  EXPECT_EQ(collapse_white_space(" \t "), "");
  EXPECT_EQ(collapse_white_space("one"), "one");
}

TEST(SplitWords, LowerCasesCutsAtSeparatorsAndSingularises) {
  const struct {
    std::string_view text;
    std::size_t min_length;
    std::vector<std::string> words;
  } cases[] = {
      {"", 1, {}},
      {"  --  !!", 1, {}},
      {"How-To: Bake Cookies!", 1, {"how", "to", "bake", "cooky"}},
      {"Don't STOP", 1, {"don", "t", "stop"}},
      {"#shorts", 1, {"short"}},
      {"Top10 tips", 1, {"top10", "tip"}},
      {"Na\u00EFve CAF\u00C9S", 1, {"na\u00EFve", "caf\u00E9s"}},
      {"I want a mic", 2, {"want", "mic"}},
      {"a b", 0, {"a", "b"}},
      {"x \u00E9 yy", 2, {"yy"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(split_words(c.text, c.min_length), c.words);
  }
}

TEST(Singularize, FollowsTheSuffixRulesAlone) {
  const struct {
    std::string_view word;
    std::string_view singular;
  } cases[] = {{"bus", "bus"},           {"status", "status"}, {"glass", "glass"},
               {"analysis", "analysis"}, {"3d", "3d"},         {"ties", "tie"},
               {"boxes", "box"},         {"classes", "class"}, {"cookies", "cooky"},
               {"parties", "party"},     {"watches", "watch"}, {"wishes", "wish"},
               {"buzzes", "buzz"},       {"videos", "video"},  {"buses", "buse"},
               {"mp4s", "mp4s"},         {"this", "this"},     {"children", "children"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(singularize(c.word), c.singular);
  }
}

TEST(SignificantWords, DropsStopwordsUnlessNothingWouldRemain) {
  EXPECT_EQ(significant_words({"how", "to", "cook"}), (std::vector<std::string>{"how", "cook"}));
  EXPECT_EQ(significant_words({"the", "and"}), (std::vector<std::string>{"the", "and"}));
  EXPECT_TRUE(significant_words({}).empty());
  EXPECT_FALSE(is_not_stopword("your"));
  EXPECT_TRUE(is_not_stopword("its"));
}

}  // namespace
}  // namespace korvanta::util
