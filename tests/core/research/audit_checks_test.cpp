/*
 * Tests the video audit checklist and its score, mostly through tables of cases. Each checklist
 * row starts from one plain baseline video and applies a single edit. It then runs
 * build_audit_checks with the row's keyword and transcript and looks up one check by id. The row
 * compares that check's status, its weight and, when given, its detail text. Other tests pin the
 * order, groups and titles of the sixteen checks and show which checks drop out without a keyword,
 * a read transcript or counts. They also show how compute_audit_score weighs pass, warn and fail
 * and how it rounds.
 */
#include "korvanta/research/audit_checks.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvanta::research {
namespace {

using records::Check;
using records::CheckStatus;
using records::SpokenHit;
using records::SubtitleTrack;
using records::Transcript;
using records::VideoInfo;

// Joins count copies of word with single spaces, so words(n) holds exactly n words. A two-word
// argument such as "best mics" yields n copies of that phrase.
std::string words(std::size_t count, std::string_view word = "filler") {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += ' ';
    out += word;
  }
  return out;
}

// Concatenates with no separator, so repeat("x", 38) is one 38-character word.
std::string repeat(std::string_view text, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += text;
  return out;
}

// Returns a copy of the first check with that id, or nullopt when the builder left that check out.
std::optional<Check> find(const std::vector<Check>& checks, std::string_view id) {
  for (const auto& check : checks) {
    if (check.id == id) return check;
  }
  return std::nullopt;
}

// A transcript the checks treat as read: language en, 100 words, and one hit per given start time,
// all with the same text.
Transcript read_transcript(std::vector<double> starts) {
  Transcript transcript{"en", false, 100, {}};
  for (const double start : starts) transcript.keyword_hits.push_back(SpokenHit{start, "hit"});
  return transcript;
}

// A default Transcript, which the checks treat as not read (see the "transcript unread" row).
const Transcript kUnread{};

// One table case; edit changes the baseline video before the checks run.
struct Row {
  const char* name;
  std::function<void(VideoInfo&)> edit;
  std::string keyword;
  Transcript transcript;
  std::string id;
  std::optional<CheckStatus> status;  // none: the check is left out
  std::string detail;                 // empty: not compared
  // Expected weight; the info rows expect zero.
  std::uint32_t weight = 0;
};

TEST(AuditChecklist, EachCheckPassesWarnsFailsOrInformsByItsThresholds) {
  // Factories that return edits, so each row names only the field it changes.
  const auto none = [](VideoInfo&) {};
  // In the title rows, length counts characters, not bytes. So 70 two-byte é pass like plain
  // letters, while 19 and 71 warn. The front check needs the whole phrase inside the first 40
  // characters: 32 x's, a space and "best mic" warn, because the final c is the 41st character.
  const auto title = [](std::string text) { return [text](VideoInfo& v) { v.title = text; }; };
  const auto description = [](std::string text) {
    return [text](VideoInfo& v) { v.description = text; };
  };
  // Chapter rows also set 600 seconds, since a video without a duration only gets the info result.
  // CRLF endings, leading spaces, h:mm:ss, a lone timestamp, 0:5 and 3:15- all count. 123:45,
  // (0:00) and 1:2:3:4 do not. Two valid stamps still warn with the add-chapters advice, and a
  // first stamp other than 0:00 warns.
  const auto long_video = [](std::string text) {
    return [text](VideoInfo& v) {
      v.duration_seconds = 600;
      v.description = text;
    };
  };
  // The second field of a track marks it automatic. One uploaded track anywhere passes even beside
  // an automatic en track; only automatic tracks warn, and no tracks fail.
  const auto tracks = [](std::vector<SubtitleTrack> list) {
    return [list](VideoInfo& v) { v.subtitles = list; };
  };
  // In the like-rate rows, 99 views or a missing like count leave the check out. 4 of 100 (4.0%)
  // passes as strong, 310 of 10,000 (3.1%) warns as average, and 19 of 1,000 (1.9%) warns as low.
  const auto counts = [](std::optional<std::int64_t> views, std::optional<std::int64_t> likes) {
    return [views, likes](VideoInfo& v) {
      v.views_count = views;
      v.likes_count = likes;
    };
  };
  // An empty or punctuation-only keyword gives info for the title and drops title_front.
  // "Best-Budget Mics!" matches "best budget mic" as a tag despite case, hyphen, punctuation and
  // plural, but the words split over two tags do not. The first listed hit decides the
  // early-spoken check: {60.5, 1} warns although a hit at 1 second exists, and exactly 60.0 still
  // passes. Zero and four tags warn; forty pass.
  const Row rows[] = {
      {"no keyword", none, "", kUnread, "title_keyword", CheckStatus::Info,
       "Add a target keyword to check keyword placement.", 0},
      {"punctuation is no keyword", none, "!!", kUnread, "title_keyword", CheckStatus::Info, "",
       0},
      {"phrase in title", title("Best Mics for Podcasts"), "best mic", kUnread, "title_keyword",
       CheckStatus::Pass, "The title contains \"best mic\".", 15},
      {"words apart", title("The Mic I Think Is Best"), "best mic", kUnread, "title_keyword",
       CheckStatus::Warn, "All the keyword's words are in the title, but not as the exact phrase.",
       15},
      {"missing", title("Podcast gear"), "best mic", kUnread, "title_keyword", CheckStatus::Fail,
       "The title doesn't contain \"best mic\". This is the strongest ranking signal you control.",
       15},
      {"front: no keyword", none, "", kUnread, "title_front", std::nullopt, "", 0},
      {"front: early", title("Best Mics for Podcasts"), "best mic", kUnread, "title_front",
       CheckStatus::Pass, "The keyword appears in the first 40 characters.", 5},
      {"front: after 40", title(repeat("x", 38) + " best mic"), "best mic", kUnread,
       "title_front", CheckStatus::Warn,
       "Put the keyword in the first 40 characters so it shows in search and suggested videos.",
       5},
      {"front: word cut at 40", title(repeat("x", 32) + " best mic"), "best mic", kUnread,
       "title_front", CheckStatus::Warn, "", 5},
      {"length 19", title(repeat("a", 19)), "", kUnread, "title_length", CheckStatus::Warn,
       "19 characters. Short titles miss chances to match searches.", 5},
      {"length 20", title(repeat("a", 20)), "", kUnread, "title_length", CheckStatus::Pass,
       "20 characters, fully visible in search.", 5},
      {"length 70 counts characters", title(repeat("\u00E9", 70)), "", kUnread, "title_length",
       CheckStatus::Pass, "70 characters, fully visible in search.", 5},
      {"length 71", title(repeat("a", 71)), "", kUnread, "title_length", CheckStatus::Warn,
       "71 characters. Titles over about 70 characters get cut off in search.", 5},
      {"99 words", description(words(99)), "", kUnread, "desc_length", CheckStatus::Fail,
       "99 words. Aim for 200+ so YouTube understands the topic.", 10},
      {"100 words", description(words(100)), "", kUnread, "desc_length", CheckStatus::Warn,
       "100 words. Aim for 200+ so YouTube understands the topic.", 10},
      {"199 words", description(words(199)), "", kUnread, "desc_length", CheckStatus::Warn, "",
       10},
      {"200 words", description(words(200)), "", kUnread, "desc_length", CheckStatus::Pass,
       "200 words.", 10},
      {"early mention", description("Cooking for beginners. " + words(200)), "beginner cooking",
       kUnread, "desc_early", CheckStatus::Pass,
       "The keyword is in the first 150 characters (the part shown before \"more\").", 10},
      {"late mention", description(repeat("x", 150) + " cooking for beginners"),
       "beginner cooking", kUnread, "desc_early", CheckStatus::Fail,
       "Mention the keyword in the first 1\u20132 sentences; that's the part viewers and search "
       "see.",
       10},
      {"0 mentions", description("nothing"), "best mic", kUnread, "desc_count", CheckStatus::Fail,
       "The exact keyword never appears in the description.", 5},
      {"1 mention", description("the best mic"), "best mic", kUnread, "desc_count",
       CheckStatus::Warn, "Mentioned once. 2\u20134 natural mentions help.", 5},
      {"6 mentions", description(words(6, "best mics")), "best mic", kUnread, "desc_count",
       CheckStatus::Pass, "Mentioned 6 times.", 5},
      {"7 mentions", description(words(7, "best mics")), "best mic", kUnread, "desc_count",
       CheckStatus::Warn, "Mentioned 7 times, which can look like keyword stuffing.", 5},
      {"no duration", description("0:00 Intro\n2:15 Setup\n5:40 Test"), "", kUnread, "chapters",
       CheckStatus::Info, "Not needed for videos under 3 minutes.", 0},
      {"chapters from zero", long_video("0:00 Intro\r\n2:15 Setup\n  5:40 Test\nEnd"), "",
       kUnread, "chapters", CheckStatus::Pass, "3 chapter timestamps, starting at 0:00.", 5},
      {"chapters forms", long_video("00:00:00 a\n1:02:03\n0:5\n12:30 Intro\n3:15- b"), "",
       kUnread, "chapters", CheckStatus::Pass, "5 chapter timestamps, starting at 0:00.", 5},
      {"first at 0:30", long_video("0:30 Intro\n2:15 Setup\n5:40 Test"), "", kUnread, "chapters",
       CheckStatus::Warn,
       "Timestamps found, but YouTube only creates chapters when the first one is 0:00.", 5},
      {"two timestamps", long_video("0:00 Intro\n2:15 Setup\n123:45\n(0:00)\n1:2:3:4\n\n"), "",
       kUnread, "chapters", CheckStatus::Warn,
       "Add chapters (timestamps starting at 0:00). Chapters can appear directly in Google and "
       "YouTube search.",
       5},
      {"no hashtags", description("# ##tag #"), "", kUnread, "hashtags", CheckStatus::Warn,
       "No hashtags. 1\u20133 relevant hashtags help discovery.", 3},
      {"hashtag forms", description("#1 #caf\u00E9 #a #a"), "", kUnread, "hashtags",
       CheckStatus::Pass, "4 hashtags.", 3},
      {"15 hashtags", description(words(15, "#tag")), "", kUnread, "hashtags", CheckStatus::Warn,
       "15 hashtags. Only the first 3 show above the title; fewer, better ones work best.", 3},
      {"16 hashtags", description(words(16, "#tag")), "", kUnread, "hashtags", CheckStatus::Fail,
       "16 hashtags. YouTube ignores all hashtags on videos with more than 15.", 3},
      {"0 links", description("www.example.com HTTP://x"), "", kUnread, "links",
       CheckStatus::Info, "0 links in the description.", 0},
      {"1 link", description("see https://example.com"), "", kUnread, "links", CheckStatus::Info,
       "1 link in the description.", 0},
      {"3 links", description("http:// https://a\thttp://b"), "", kUnread, "links",
       CheckStatus::Info, "3 links in the description.", 0},
      {"no tags", [](VideoInfo& v) { v.tags.clear(); }, "", kUnread, "tags_count",
       CheckStatus::Warn,
       "No tags. Tags matter less than title and description, but help with misspellings.", 4},
      {"4 tags", [](VideoInfo& v) { v.tags = {"a", "b", "c", "d"}; }, "", kUnread, "tags_count",
       CheckStatus::Warn, "4 tags. 5\u201315 relevant tags is typical.", 4},
      {"40 tags", [](VideoInfo& v) { v.tags.assign(40, "t"); }, "", kUnread, "tags_count",
       CheckStatus::Pass, "40 tags.", 4},
      {"keyword tag", [](VideoInfo& v) { v.tags = {"x", "Best-Budget Mics!"}; },
       "best budget mic", kUnread, "tags_keyword", CheckStatus::Pass,
       "The exact keyword is one of the tags.", 4},
      {"no keyword tag", [](VideoInfo& v) { v.tags = {"best budget", "mic"}; },
       "best budget mic", kUnread, "tags_keyword", CheckStatus::Warn,
       "Add \"best budget mic\" as a tag.", 4},
      {"uploaded captions", tracks({{"en", true, false}, {"de", false, false}}), "", kUnread,
       "captions", CheckStatus::Pass, "Has uploaded (non-automatic) captions.", 8},
      {"automatic captions", tracks({{"en", true, true}}), "", kUnread, "captions",
       CheckStatus::Warn,
       "Only automatic captions. Uploading corrected captions improves accuracy for viewers and "
       "search.",
       8},
      {"no captions", tracks({}), "", kUnread, "captions", CheckStatus::Fail,
       "No captions available.", 8},
      {"transcript unread", none, "best mic", kUnread, "spoken", CheckStatus::Info,
       "Transcript not checked (not requested or no captions).", 0},
      {"read, no keyword", none, "", read_transcript({}), "spoken", CheckStatus::Info,
       "Add a target keyword to check the transcript.", 0},
      {"never said", none, "best mic", read_transcript({}), "spoken", CheckStatus::Fail,
       "The keyword is never said in the video. YouTube reads the transcript.", 10},
      {"said once", none, "best mic", read_transcript({60.0}), "spoken", CheckStatus::Warn,
       "Said once. Saying it 2\u20133 times naturally helps.", 10},
      {"said twice", none, "best mic", read_transcript({5, 90}), "spoken", CheckStatus::Pass,
       "Said 2 times.", 10},
      {"early: unread", none, "best mic", kUnread, "spoken_early", std::nullopt, "", 0},
      {"early: no keyword", none, "", read_transcript({1}), "spoken_early", std::nullopt, "", 0},
      {"early at 60", none, "best mic", read_transcript({60.0}), "spoken_early",
       CheckStatus::Pass, "The keyword is said in the first 60 seconds.", 6},
      {"late at 60.5", none, "best mic", read_transcript({60.5, 1}), "spoken_early",
       CheckStatus::Warn, "Say the keyword in the first 60 seconds to confirm the topic early.",
       6},
      {"early, never said", none, "best mic", read_transcript({}), "spoken_early",
       CheckStatus::Warn, "", 6},
      {"99 views", counts(99, 50), "", kUnread, "likes", std::nullopt, "", 0},
      {"no likes", counts(1000, std::nullopt), "", kUnread, "likes", std::nullopt, "", 0},
      {"strong", counts(100, 4), "", kUnread, "likes", CheckStatus::Pass,
       "4.0% of viewers liked it (strong).", 5},
      {"average", counts(10000, 310), "", kUnread, "likes", CheckStatus::Warn,
       "3.1% of viewers liked it (average).", 5},
      {"low", counts(1000, 19), "", kUnread, "likes", CheckStatus::Warn,
       "1.9% of viewers liked it (low). Ask viewers to like if it helped.", 5},
      {"no comment count", none, "", kUnread, "comments", std::nullopt, "", 0},
      {"one comment", [](VideoInfo& v) { v.comments_count = 1; }, "", kUnread, "comments",
       CheckStatus::Info, "1 comments.", 0},
  };
  // Every row starts from the same baseline: a 25-character title, 250 words, five tags, one
  // uploaded en track, and no duration or counts. So the row's edit is the only difference.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    VideoInfo video;
    video.title = "A plain title for testing";
    video.description = words(250);
    video.tags = {"one", "two", "three", "four", "five"};
    video.subtitles = {{"en", false, false}};
    row.edit(video);
    const auto checks = build_audit_checks(video, row.keyword, row.transcript);
    const auto check = find(checks, row.id);
    // A row without a status asserts that the check is absent, not merely that it has no
    // particular status.
    if (!row.status) {
      EXPECT_FALSE(check.has_value());
      continue;
    }
    // ASSERT returns from the whole test, so one missing check also skips every remaining row.
    ASSERT_TRUE(check.has_value());
    EXPECT_EQ(check->status, *row.status);
    EXPECT_EQ(check->weight, row.weight);
    // An empty detail skips the text comparison, for rows that only pin a threshold.
    if (!row.detail.empty()) {
      EXPECT_EQ(check->detail, row.detail);
    }
  }
}

// A keyword, a read transcript, a duration and all three counts bring in every optional check, so
// all sixteen appear here in their fixed order.
TEST(AuditChecklist, ComesInListOrderWithGroupsAndTitles) {
  VideoInfo video;
  video.title = "Best mic for podcasts";
  video.duration_seconds = 300;
  video.views_count = 500;
  video.likes_count = 5;
  video.comments_count = 3;
  const auto checks = build_audit_checks(video, "best mic", read_transcript({3}));
  std::vector<std::string> seen;
  for (const auto& check : checks) seen.push_back(check.id + "/" + check.group + "/" + check.title);
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "title_keyword/Title/Keyword in title",
                      "title_front/Title/Keyword near the start",
                      "title_length/Title/Title length",
                      "desc_length/Description/Description length",
                      "desc_early/Description/Keyword in the first lines",
                      "desc_count/Description/Keyword mentions",
                      "chapters/Description/Chapters",
                      "hashtags/Description/Hashtags",
                      "links/Description/Links",
                      "tags_count/Tags/Tags",
                      "tags_keyword/Tags/Keyword as a tag",
                      "captions/Captions/Captions",
                      "spoken/Captions/Keyword spoken",
                      "spoken_early/Captions/Said in the first minute",
                      "likes/Engagement/Like rate",
                      "comments/Engagement/Comments",
                  }));
}

TEST(AuditScore, WeighsPassFullyWarnHalfAndLeavesInfoOut) {
  // No keyword, no transcript, 2 minutes, 40-character title, 150 words, 2 hashtags, 3 tags,
  // only automatic captions, 10,000 views and 310 likes.
  VideoInfo video;
  video.title = repeat("t", 40);
  video.description = words(148) + " #one #two";
  video.tags = {"a", "b", "c"};
  video.subtitles = {{"en", true, false}};
  video.duration_seconds = 120;
  video.views_count = 10000;
  video.likes_count = 310;
  // Without a keyword, a read transcript or a comment count, six checks drop out: title_front,
  // desc_early, desc_count, tags_keyword, spoken_early and comments. title_keyword and spoken
  // stay, as info.
  const auto checks = build_audit_checks(video, "", kUnread);
  std::vector<std::string> seen;
  for (const auto& check : checks) {
    seen.push_back(check.id + ":" + std::string(json::enum_text(check.status)));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"title_keyword:info", "title_length:pass",
                                            "desc_length:warn", "chapters:info", "hashtags:pass",
                                            "links:info", "tags_count:warn", "captions:warn",
                                            "spoken:info", "likes:warn"}));
  // Weighted checks total 5+10+3+4+8+5 = 35. Pass earns full weight and warn half: 5 (title
  // length) + 5 + 3 + 2 + 4 + 2.5 = 21.5. 21.5/35 ≈ 61.4 rounds to 61.
  EXPECT_EQ(compute_audit_score(checks), 61);  // 21.5 of 35
}

// With no weighted checks the score is zero, not a division by zero. Info checks add nothing to
// either the earned or the total weight, even when they carry weight.
TEST(AuditScore, RoundsHalfAwayFromZeroAndIsZeroWithoutWeight) {
  // Builds a check that differs only in status and weight.
  const auto check = [](CheckStatus status, std::uint32_t weight) {
    return Check{"x", "Title", status, "X", "x", weight};
  };
  struct Case {
    const char* name;
    std::vector<Check> checks;
    std::int64_t score;
  };
  const Case cases[] = {
      {"empty", {}, 0},
      {"only info", {check(CheckStatus::Info, 0), check(CheckStatus::Info, 10)}, 0},
      {"weightless pass", {check(CheckStatus::Pass, 0)}, 0},
      {"all pass", {check(CheckStatus::Pass, 5), check(CheckStatus::Pass, 10)}, 100},
      {"all fail", {check(CheckStatus::Fail, 5)}, 0},
      // 5 of 8 = 62.5 -> 63
      {"half rounds up", {check(CheckStatus::Pass, 5), check(CheckStatus::Fail, 3)}, 63},
      // Exact halves that a floating-point quotient puts just below: 57.5 -> 58
      {"23 of 40", {check(CheckStatus::Pass, 23), check(CheckStatus::Fail, 17)}, 58},
      {"11.5 of 20",
       {check(CheckStatus::Pass, 11), check(CheckStatus::Warn, 1), check(CheckStatus::Fail, 8)},
       58},
      {"34.5 of 60",
       {check(CheckStatus::Pass, 34), check(CheckStatus::Warn, 1), check(CheckStatus::Fail, 25)},
       58},
      // 2.5 of 8 = 31.25 -> 31
      {"warn counts half", {check(CheckStatus::Warn, 5), check(CheckStatus::Fail, 3)}, 31},
      // 1 of 3 = 33.33 -> 33; info weight is left out of the total
      {"info ignored",
       {check(CheckStatus::Pass, 1), check(CheckStatus::Fail, 2), check(CheckStatus::Info, 50)},
       33},
  };
  // Each case gets its own trace, so a wrong score names the case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(compute_audit_score(c.checks), c.score);
  }
}

}  // namespace
}  // namespace korvanta::research
