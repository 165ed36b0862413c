/*
 * Checks the helpers that turn a seed phrase into search queries and fold the returned suggestion
 * lists into ranked Idea records. normalize_phrase gives the common form under which seeds and
 * suggestions are compared, and build_query_list decides which queries are sent. merge_suggestion
 * drops empty entries and the seed itself, counts hits, keeps each keyword's best 1-based position
 * and orders what is left.
 */
#include "korvanta/research/ideas.hpp"

#include <gtest/gtest.h>

namespace korvanta::research {
namespace {

using records::Idea;

TEST(SeedNormalisation, CollapsesWhiteSpaceAndLowerCases) {
  EXPECT_EQ(normalize_phrase("  Best   Budget\tMic "), "best budget mic");
  EXPECT_EQ(normalize_phrase(" \t\u00a0 "), "");
  // Non-ASCII letters are lower-cased too, and the em space counts as white space, like the tab
  // and the no-break space above.
  EXPECT_EQ(normalize_phrase("ÉCOLE\u2003Ödön"), "école ödön");
}

TEST(QueryList, HasOneTwentySevenOrThirtyOneQueriesInOrder) {
  // Without expansion the seed is the only query. With it, English adds 26 letter suffixes and
  // four question forms, while any other language gets only the suffixes.
  EXPECT_EQ(build_query_list("mic", false, "en"), std::vector<std::string>{"mic"});
  const auto english = build_query_list("mic", true, "en");
  ASSERT_EQ(english.size(), 31u);
  EXPECT_EQ(english[0], "mic");
  EXPECT_EQ(english[1], "mic a");
  EXPECT_EQ(english[26], "mic z");
  EXPECT_EQ(std::vector<std::string>(english.begin() + 27, english.end()),
            (std::vector<std::string>{"how to mic", "best mic", "why mic", "what is mic"}));
  // The language test is exact, so "EN" and "en-US" are treated like "de".
  for (const auto* language : {"de", "EN", "en-US"}) {
    SCOPED_TRACE(language);
    const auto other = build_query_list("mic", true, language);
    ASSERT_EQ(other.size(), 27u);
    EXPECT_EQ(other.back(), "mic z");
  }
}

TEST(SuggestionMerge, CountsHitsAndKeepsTheBestPositionAfterNormalising) {
  const auto ideas = merge_suggestion(
      "best mic", {{"x", "Mic Stand", "Best Mic"}, {"a", "b", "c", "d", "mic  stand"}});
  ASSERT_FALSE(ideas.empty());
  // "Mic Stand" and "mic  stand" normalise to one keyword with two hits. Its best position is 2,
  // from the first list, and the seed "Best Mic" never becomes an idea.
  EXPECT_EQ(ideas[0], (Idea{"mic stand", 2, 2, 2}));
  for (const auto& idea : ideas) EXPECT_NE(idea.keyword, "best mic");
}

TEST(SuggestionMerge, DroppedSuggestionsStillTakeTheirPosition) {
  const auto ideas = merge_suggestion("seed", {{"", "SEED", "  ", "usb mic"}});
  // Position 4 counts the empty entry, the blank entry and the seed before "usb mic", even though
  // none of them becomes an idea.
  EXPECT_EQ(ideas, (std::vector<Idea>{{"usb mic", 1, 4, 2}}));
}

TEST(SuggestionMerge, ARepeatWithinOneListCountsTwice) {
  // The two spellings normalise to one keyword, so a single list gives it two hits at best
  // position 1.
  const auto ideas = merge_suggestion("s", {{"usb mic", "USB mic"}});
  EXPECT_EQ(ideas, (std::vector<Idea>{{"usb mic", 2, 1, 2}}));
}

TEST(SuggestionMerge, OrdersByHitsThenPositionThenLengthThenFirstSeen) {
  const auto ideas = merge_suggestion(
      "s", {{"usb mics", "zz top", "aa top", "usb mic", "one"}, {"one", "two"}, {"one"}});
  // At equal hits and position, "two" comes before "zz top" on length.
  EXPECT_EQ(ideas, (std::vector<Idea>{{"one", 3, 1, 1},
                                      {"usb mics", 1, 1, 2},
                                      {"two", 1, 2, 1},
                                      {"zz top", 1, 2, 2},
                                      {"aa top", 1, 3, 2},
                                      {"usb mic", 1, 4, 2}}));
  // Equal on hits, position and length: first seen first.
  EXPECT_EQ(merge_suggestion("s", {{"bb"}, {"aa"}}),
            (std::vector<Idea>{{"bb", 1, 1, 1}, {"aa", 1, 1, 1}}));
  // "usb mic" comes first although it was seen later, and both have two words, so the length
  // compared is not just the word count.
  EXPECT_EQ(merge_suggestion("s", {{"usb mics"}, {"usb mic"}}),
            (std::vector<Idea>{{"usb mic", 1, 1, 2}, {"usb mics", 1, 1, 2}}));
}

TEST(SuggestionMerge, NoListsOrOnlyEmptyListsGiveNoIdeas) {
  EXPECT_TRUE(merge_suggestion("s", {}).empty());
  EXPECT_TRUE(merge_suggestion("s", {{}, {}}).empty());
}

}  // namespace
}  // namespace korvanta::research
