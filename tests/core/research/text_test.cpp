/*
 * Checks the word helpers used to match keywords against titles. split_words lower-cases the text,
 * cuts it at anything that is not a letter or number, singularises each piece and drops pieces
 * shorter than a minimum count of characters. singularize, is_not_stopword and significant_words
 * are the steps applied to those words. phrase_positions and contains_all_words search word lists.
 * Several cases use Unicode text, so case mapping and lengths are checked on characters rather
 * than bytes.
 */
#include "korvanta/research/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvanta::research {
namespace {

TEST(SplitWords, LowerCasesCutsAtSeparatorsAndSingularises) {
  struct Case {
    std::string text;
    std::size_t min_length;
    Words expected;
  };
  // Apostrophes, hyphens, underscores and emoji all split words, while digits stay inside them.
  // "Cookies" comes back as "cooky" because each word is singularised after the split.
  const Case cases[] = {
      {"", 1, {}},
      {"  --  !!", 1, {}},
      {"How-To: Bake Cookies!", 1, {"how", "to", "bake", "cooky"}},
      {"Don't STOP", 1, {"don", "t", "stop"}},
      {"#shorts", 1, {"short"}},
      {"Top10 tips", 1, {"top10", "tip"}},
      {"Na\u00EFve CAF\u00C9S", 1, {"na\u00EFve", "caf\u00E9s"}},
      {"snake_case and emoji\U0001F600here", 1, {"snake", "case", "and", "emoji", "here"}},
      {"\u039F\u0394\u039F\u03A3 \u03A3\u039F", 1, {"\u03BF\u03B4\u03BF\u03C2", "\u03C3\u03BF"}},
      {"\u00BD \u2167 x", 1, {"\u00BD", "\u2177", "x"}},  // other number, letter number
      {"a i at Ok", 2, {"at", "ok"}},
      {"a i", 0, {"a", "i"}},  // 0 acts as 1
      {"\u00E9 ab", 2, {"ab"}},  // lengths count characters, not bytes
  };
  // The Greek case expects the capital sigma that ends the first word to lower-case to final ς,
  // and the one that starts the second word to lower-case to plain σ.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(split_words(c.text, c.min_length), c.expected);
  }
}

TEST(Singularize, FollowsTheFirstRuleThatApplies) {
  // Each expectation is what the suffix rules give, not a dictionary singular: "series" becomes
  // "sery" and "buses" becomes "buse". Capitalised, accented or digit-bearing words are left
  // unchanged, as are "its", "bus" and "gas".
  const std::pair<std::string, std::string> cases[] = {
      {"bus", "bus"},         {"gas", "gas"},         {"its", "its"},
      {"mp4s", "mp4s"},       {"caf\u00E9s", "caf\u00E9s"}, {"Tips", "Tips"},
      {"parties", "party"},   {"cookies", "cooky"},   {"movies", "movy"},
      {"series", "sery"},     {"ties", "tie"},        {"classes", "class"},
      {"boxes", "box"},       {"watches", "watch"},   {"wishes", "wish"},
      {"buzzes", "buzz"},     {"videos", "video"},    {"tips", "tip"},
      {"buses", "buse"},      {"glass", "glass"},     {"status", "status"},
      {"analysis", "analysis"}, {"this", "this"},     {"3d", "3d"},
      {"children", "children"}, {"yours", "your"},
  };
  for (const auto& [word, expected] : cases) {
    SCOPED_TRACE(word);
    EXPECT_EQ(singularize(word), expected);
  }
}

TEST(Stopwords, AreTheFixedTwentySixAfterSingularForms) {
  EXPECT_FALSE(is_not_stopword("the"));
  EXPECT_FALSE(is_not_stopword("about"));
  // split_words turns "yours" into "your", and that singular form is the stopword.
  EXPECT_FALSE(is_not_stopword(split_words("yours", 1).front()));
  EXPECT_TRUE(is_not_stopword("its"));
  EXPECT_TRUE(is_not_stopword("was"));
  EXPECT_TRUE(is_not_stopword("The"));  // compared case-sensitively
}

TEST(SignificantWords, KeepAllWordsWhenEveryOneIsAStopword) {
  // When every word is a stopword the list comes back whole; otherwise the stopwords go and
  // repeats stay, as the doubled "cook" shows.
  EXPECT_EQ(significant_words({"the", "and"}), (Words{"the", "and"}));
  EXPECT_EQ(significant_words({"how", "to", "cook"}), (Words{"how", "cook"}));
  EXPECT_EQ(significant_words({"cook", "to", "cook"}), (Words{"cook", "cook"}));
  EXPECT_TRUE(significant_words({}).empty());
}

TEST(PhrasePositions, ReportEveryOccurrenceOverlapsIncluded) {
  using Positions = std::vector<std::size_t>;
  // Positions are start indices into the text's words, and the second case shows a match may begin
  // inside the previous one.
  EXPECT_EQ(phrase_positions({"a", "b", "a", "b"}, {"a", "b"}), (Positions{0, 2}));
  EXPECT_EQ(phrase_positions({"a", "a", "a"}, {"a", "a"}), (Positions{0, 1}));
  EXPECT_TRUE(phrase_positions({"a"}, {"a", "b"}).empty());
  EXPECT_TRUE(phrase_positions({"a"}, {}).empty());
  EXPECT_EQ(phrase_positions({"x", "a"}, {"a"}), (Positions{1}));
}

TEST(ContainsAllWords, NeedsEverySignificantWordAnywhereInTheText) {
  EXPECT_TRUE(contains_all_words("Cooking for Beginners", split_words("beginner cooking", 1)));
  EXPECT_FALSE(contains_all_words("Cooking for Beginners", split_words("cooking tips", 1)));
  // An empty word list never matches, so a keyword that splits to nothing matches no text.
  EXPECT_FALSE(contains_all_words("Cooking for Beginners", {}));
  EXPECT_FALSE(contains_all_words("", split_words("cooking", 1)));
  // Both words of "for you" are required, so "Tips" alone fails.
  EXPECT_TRUE(contains_all_words("Tips for you", split_words("for you", 1)));
  EXPECT_FALSE(contains_all_words("Tips", split_words("for you", 1)));
}

// Repeats several earlier cases and adds a two-character minimum, which drops "I" and "a".
TEST(SplitWords, HandlesPunctuationDigitsAndAccentedWords) {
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

TEST(Singularize, LeavesWordsOutsideTheRulesAlone) {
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

// "your" is a stopword while "its" is not, which fits the singular forms that split_words
// produces.
TEST(SignificantWords, DropStopwordsUnlessNothingWouldRemain) {
  EXPECT_EQ(significant_words({"how", "to", "cook"}), (std::vector<std::string>{"how", "cook"}));
  EXPECT_EQ(significant_words({"the", "and"}), (std::vector<std::string>{"the", "and"}));
  EXPECT_TRUE(significant_words({}).empty());
  EXPECT_FALSE(is_not_stopword("your"));
  EXPECT_TRUE(is_not_stopword("its"));
}

}  // namespace
}  // namespace korvanta::research
