// Keywords, tracked videos, competitor channels and the rank read models, called by name
// with JSON through the command layer.

#include "korvanta/records/rank.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "core/rank/rank_fixture.hpp"
#include "korvanta/json/json.hpp"

namespace korvanta {
namespace {

using records::KeywordDetail;
using records::KeywordOverview;
using records::Movement;
using records::RankSummary;
using records::VisibilityDay;

// Parses a command's JSON reply into T; a parse failure is reported with the raw text and yields a
// default T, so the checks after it fail on empty values instead of stopping the test.
template <class T>
T parsed(const std::string& text) {
  auto value = json::parse_document<T>(text);
  EXPECT_TRUE(value) << text;
  return value ? *value : T{};
}

// Adds to the rank fixture a reader for the keywords one workspace has stored.
class RankCommands : public support::RankFixture {
 protected:
  std::string keywords_of(std::int64_t workspace_id) {
    // Joins the workspace's keywords in id order with '|', so one string shows both the stored
    // text of each row and the order the rows were created in.
    return text_of(
        "SELECT group_concat(keyword, '|') FROM (SELECT keyword FROM keywords "
        "WHERE workspace_id = " +
        std::to_string(workspace_id) + " ORDER BY id)");
  }
};

// --- Contents --------------------------------------------------------------------

TEST_F(RankCommands, AddKeywordsTrimsLowerCasesAndCountsOnlyNewRows) {
  const auto ws = workspace();
  // After trimming and lower-casing, both non-blank entries become the same keyword and the two
  // blank ones are dropped, so the first call stores one row and reports 1.
  const std::string list = R"(["  Best Mics ","","best mics","   "])";
  const auto args = [&](const std::string& keywords, int location, const char* language) {
    return R"({"workspaceId":)" + std::to_string(ws) + R"(,"keywords":)" + keywords +
           R"(,"locationCode":)" + std::to_string(location) + R"(,"languageCode":")" + language +
           R"("})";
  };
  EXPECT_EQ(ok("add_keywords", args(list, 2840, "en")), "1");
  // The same list for the same location and language adds nothing. A row is only new for its
  // keyword, location code and language code together, as the next two calls, each with one field
  // changed, show.
  EXPECT_EQ(ok("add_keywords", args(list, 2840, "en")), "0");
  EXPECT_EQ(ok("add_keywords", args(list, 2826, "en")), "1");
  EXPECT_EQ(ok("add_keywords", args(list, 2840, "de")), "1");
  EXPECT_EQ(ok("add_keywords", args(R"([" ÉCOLE Été\u00a0"])", 2840, "en")), "1");
  EXPECT_EQ(keywords_of(ws), "best mics|best mics|best mics|école été");
  // New rows are stamped with the fixture's fixed clock, not the wall clock.
  EXPECT_EQ(text_of("SELECT created_at FROM keywords ORDER BY id DESC LIMIT 1"),
            "2026-03-01T12:00:00+00:00");
}

TEST_F(RankCommands, AddKeywordsToAMissingWorkspaceFailsOnTheForeignKey) {
  // A missing workspace surfaces as the raw database error rather than as a command-level message.
  EXPECT_EQ(error("add_keywords",
                  R"({"workspaceId":99,"keywords":["x"],"locationCode":1,"languageCode":"en"})"),
            "Database error: FOREIGN KEY constraint failed");
  // With only blank entries nothing is left to insert, so the same missing workspace yields 0
  // instead of the foreign key error.
  EXPECT_EQ(ok("add_keywords",
               R"({"workspaceId":99,"keywords":[" ",""],"locationCode":1,"languageCode":"en"})"),
            "0");
}

TEST_F(RankCommands, DeleteKeywordTakesItsChecksAlongAndIgnoresUnknownIds) {
  const auto ws = workspace();
  track_videos(ws);
  const auto kw = keyword(ws, "bread");
  ranked(kw, "2026-02-28T10:00:00+00:00", 1, 3);
  ok("rank_summary", workspace_args(ws));  // fills the cache of marks
  // Guards the premise: one mark row must exist before the delete, or the cleanup checks below
  // would prove nothing.
  ASSERT_EQ(text_of("SELECT COUNT(*) FROM check_marks"), "1");
  // Deleting a keyword also removes its checks, their items and the cached marks, and the command
  // answers JSON null.
  EXPECT_EQ(ok("delete_keyword", R"({"keywordId":)" + std::to_string(kw) + "}"), "null");
  EXPECT_EQ(text_of("SELECT COUNT(*) FROM checks"), "0");
  EXPECT_EQ(text_of("SELECT COUNT(*) FROM check_items"), "0");
  EXPECT_EQ(text_of("SELECT COUNT(*) FROM check_marks"), "0");
  // An id with no row is not an error; it answers null as well.
  EXPECT_EQ(ok("delete_keyword", R"({"keywordId":12345})"), "null");
}

TEST_F(RankCommands, TrackedVideosAreAddedFromLinksUpdatedInPlaceAndListedOwnFirst) {
  const auto ws = workspace();
  // label is raw JSON appended after isOwn, so an empty string sends no label key at all.
  const auto add = [&](const std::string& input, bool own, const std::string& label) {
    return call("add_tracked_video", R"({"workspaceId":)" + std::to_string(ws) + R"(,"input":")" +
                                         input + R"(","isOwn":)" + (own ? "true" : "false") +
                                         label + "}");
  };
  // The id is taken from the v parameter and the list parameter is ignored; the reply is the bare
  // 11-character id as a JSON string, and the label is stored trimmed.
  EXPECT_EQ(
      add("https://www.youtube.com/watch?v=dQw4w9WgXcQ&list=PL1", true, R"(,"label":"  Launch  ")")
          .body,
      R"("dQw4w9WgXcQ")");
  // A short link's path gives the id and the time parameter is dropped; a label of only spaces is
  // stored as null.
  EXPECT_EQ(add("https://youtu.be/abcdefghijk?t=3", false, R"(,"label":"   ")").body,
            R"("abcdefghijk")");
  // A bare id is accepted once the surrounding spaces are trimmed.
  EXPECT_EQ(add(" ZZZZZZZZZZZ ", true, "").body, R"("ZZZZZZZZZZZ")");
  // Again without a label and not own: the same row, changed.
  EXPECT_EQ(add("dQw4w9WgXcQ", false, "").body, R"("dQw4w9WgXcQ")");
  // Own videos come first. The re-added first video has lost both its own flag and its label, so
  // an update replaces them rather than keeping the old values. The two non-own rows come in id
  // order here, not in video_id byte order.
  EXPECT_EQ(ok("list_tracked_videos", workspace_args(ws)),
            R"([{"id":3,"video_id":"ZZZZZZZZZZZ","is_own":true,"label":null},)"
            R"({"id":1,"video_id":"dQw4w9WgXcQ","is_own":false,"label":null},)"
            R"({"id":2,"video_id":"abcdefghijk","is_own":false,"label":null}])");

  // An id of the wrong length fails with a message for the user and ok false, not with a database
  // error.
  const Answer bad = add("https://www.youtube.com/watch?v=tooShort", true, "");
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.body, "That doesn't look like a YouTube video URL or ID");

  // Deleting an unknown id answers null; only the row with id 3 goes, which leaves two.
  EXPECT_EQ(ok("delete_tracked_video", R"({"id":999})"), "null");
  EXPECT_EQ(ok("delete_tracked_video", R"({"id":3})"), "null");
  EXPECT_EQ(text_of("SELECT COUNT(*) FROM tracked_videos"), "2");
  // With a valid id, the missing workspace again reaches the database and fails its foreign key.
  EXPECT_EQ(error("add_tracked_video", R"({"workspaceId":99,"input":"abcdefghijk","isOwn":true})"),
            "Database error: FOREIGN KEY constraint failed");
}

TEST_F(RankCommands, CompetitorChannelsRefuseTheOwnChannelDuplicatesAndNonChannels) {
  // The workspace is given its own channel, so that adding that channel as a competitor can be
  // refused.
  const auto ws = workspace("https://www.youtube.com/@Bakery");
  const auto add = [&](const std::string& input, const std::string& label = "") {
    return call("add_competitor_channel", R"({"workspaceId":)" + std::to_string(ws) +
                                              R"(,"input":")" + input + "\"" + label + "}");
  };
  struct Case {
    const char* input;
    const char* text;
  };
  // Each refusal answers a user-facing sentence with ok false; the own channel is matched even
  // though the case of its handle differs.
  const Case refused[] = {
      {"@bakery", "That's this workspace's own channel."},
      {"  ", "Enter the competitor's channel link or @handle."},
      {"@a", "That handle doesn't look right. It should look like @yourchannel."},
      {"https://www.youtube.com/watch?v=abcdefghijk",
       "That's a video link. Enter the channel's link instead (youtube.com/@\u2026)."},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.input);
    const Answer answer = add(c.input);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.body, c.text);
  }

  // A channel link is cut down to scheme, host and handle, dropping the tab path and the query,
  // and the handle keeps its case; a blank label is stored as null.
  EXPECT_EQ(add("https://www.youtube.com/@Rival/videos?x=1", R"(,"label":"  ")").body,
            R"("https://www.youtube.com/@Rival")");
  // The scheme, the mobile host, the handle's case and the trailing slash all differ, yet this
  // counts as the same channel, so the duplicate test compares a normalised form.
  const Answer duplicate = add("http://m.youtube.com/@rival/");
  EXPECT_FALSE(duplicate.ok);
  EXPECT_EQ(duplicate.body, "That channel is already a competitor in this workspace.");
  // A bare channel id becomes a channel link, and the label is trimmed.
  EXPECT_EQ(add("UCabcdefghijklmnopqrstuv", R"(,"label":" Alpha ")").body,
            R"("https://www.youtube.com/channel/UCabcdefghijklmnopqrstuv")");
  EXPECT_EQ(text_of("SELECT created_at FROM competitor_channels WHERE id = 1"),
            "2026-03-01T12:00:00+00:00");

  // Sorted by label, or by link where there is none: "Alpha" before "https://…".
  EXPECT_EQ(ok("list_competitor_channels", workspace_args(ws)),
            R"([{"id":2,"channel_url":"https://www.youtube.com/channel/UCabcdefghijklmnopqrstuv",)"
            R"("label":"Alpha"},{"id":1,"channel_url":"https://www.youtube.com/@Rival",)"
            R"("label":null}])");
  // An unknown workspace lists as an empty array, not as an error.
  EXPECT_EQ(ok("list_competitor_channels", R"({"workspaceId":99})"), "[]");
  // Deleting an unknown id answers null; deleting id 1 leaves one channel.
  EXPECT_EQ(ok("delete_competitor_channel", R"({"id":999})"), "null");
  EXPECT_EQ(ok("delete_competitor_channel", R"({"id":1})"), "null");
  EXPECT_EQ(text_of("SELECT COUNT(*) FROM competitor_channels"), "1");
}

// Every case fails argument decoding, so no row can be written; the count check at the end proves
// it.
TEST_F(RankCommands, BadArgumentsAreRefusedBeforeAnythingRuns) {
  struct Case {
    const char* command;
    const char* args;
    const char* key;
  };
  // The cases cover a missing key, a string for an integer, a fraction, null, a string for an
  // array, a non-string element, a wrongly typed optional label, and an array instead of an
  // object, whose error still names the first key the command reads. An empty keywords array is
  // accepted, so that case fails on the missing locationCode.
  const Case cases[] = {
      {"rank_overview", "{}", "workspaceId"},
      {"rank_summary", R"({"workspaceId":"1"})", "workspaceId"},
      {"rank_visibility", R"({"workspaceId":1,"days":7.5})", "days"},
      {"rank_visibility", R"({"workspaceId":1})", "days"},
      {"keyword_detail", R"({"keywordId":null})", "keywordId"},
      {"add_keywords", R"({"workspaceId":1,"keywords":"foo","locationCode":1,"languageCode":"en"})",
       "keywords"},
      {"add_keywords",
       R"({"workspaceId":1,"keywords":["a",1],"locationCode":1,"languageCode":"en"})", "keywords"},
      {"add_keywords", R"({"workspaceId":1,"keywords":[],"languageCode":"en"})", "locationCode"},
      {"delete_keyword", "{}", "keywordId"},
      {"add_tracked_video", R"({"workspaceId":1,"input":"abcdefghijk"})", "isOwn"},
      {"add_tracked_video", R"({"workspaceId":1,"input":"abcdefghijk","isOwn":true,"label":5})",
       "label"},
      {"list_tracked_videos", "[]", "workspaceId"},
      {"delete_tracked_video", R"({"id":1.5})", "id"},
      {"add_competitor_channel", R"({"workspaceId":1})", "input"},
      {"list_competitor_channels", "{}", "workspaceId"},
      {"delete_competitor_channel", "{}", "id"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args);
    const std::string text = error(c.command, c.args);
    // rfind from position 0 can only match at the start, so this checks that the message begins
    // with the prefix naming the key and the command; the detail after the colon is not checked.
    EXPECT_EQ(text.rfind(
                  "invalid args `" + std::string(c.key) + "` for command `" + c.command + "`: ", 0),
              0u)
        << text;
  }
  // Both counts are concatenated, so 00 means neither table got a row.
  EXPECT_EQ(
      text_of("SELECT COUNT(*) FROM keywords") + text_of("SELECT COUNT(*) FROM tracked_videos"),
      "00");
}

TEST_F(RankCommands, APoisonedLockFailsEveryCommand) {
  // Once the fixture poisons the database lock, reads and writes alike fail with the same text.
  poison_db();
  // Workspace 1 was never created, yet the expected error is the lock's, so the lock failure comes
  // before any foreign key check.
  const char* calls[][2] = {
      {"rank_overview", R"({"workspaceId":1})"},
      {"rank_visibility", R"({"workspaceId":1,"days":7})"},
      {"keyword_detail", R"({"keywordId":1})"},
      {"add_competitor_channel", R"({"workspaceId":1,"input":"@rival"})"},
      {"add_tracked_video", R"({"workspaceId":1,"input":"abcdefghijk","isOwn":true})"}};
  for (const auto& c : calls) {
    SCOPED_TRACE(c[0]);
    EXPECT_EQ(error(c[0], c[1]), "DB lock poisoned");
  }
}

// --- Overview and detail -----------------------------------------------------------

TEST_F(RankCommands, OverviewTakesNewestAndPreviousChecksByTimeAndTheLatestAttempt) {
  const auto ws = workspace();
  track_videos(ws);
  // Zeta: one done check; the tracked other video at 2 beats a competitor channel at 5.
  insert(
      "INSERT INTO competitor_channels (workspace_id, channel_url, created_at) "
      "VALUES (?1, 'https://www.youtube.com/@rival', 'x')",
      ws);
  const auto zeta = keyword(ws, "Zeta");
  const auto z1 = ranked(zeta, "2026-02-27T10:00:00+00:00", 3, 4, 2);
  result(z1, 5, "rivalvideo1", "https://www.youtube.com/@Rival");
  // alpha: only the older check ranks; then a failed and a newer pending attempt.
  const auto alpha = keyword(ws, "alpha");
  ranked(alpha, "2026-02-20T10:00:00+00:00", 4, 5);
  // The newer check ranks no own video, so own_rank becomes null while the older 4 becomes the
  // previous rank.
  ranked(alpha, "2026-02-25T10:00:00+00:00", std::nullopt, 5);
  check(alpha, std::nullopt, "failed", "boom");
  // The pending attempt comes after the failure, so the overview reports pending and no error:
  // only the state of the latest attempt counts.
  check(alpha, std::nullopt, "pending");
  // beta: a failed attempt, then a done check with a higher id that completed earlier.
  const auto beta = keyword(ws, "beta");
  check(beta, std::nullopt, "failed", "boom");
  // As the latest attempt by id, this done check hides the earlier failure's text.
  ranked(beta, "2026-01-01T10:00:00+00:00", 7, 7);
  // three: ids out of time order; the latest attempt failed.
  const auto three = keyword(ws, "three");
  // The newest by completion time has own 1, and the previous one is the own 5 from the middle
  // time, not the check with the middle id, so both picks go by time.
  ranked(three, "2026-02-28T10:00:00+00:00", 1, 2);
  ranked(three, "2026-02-10T10:00:00+00:00", 9, 9);
  ranked(three, "2026-02-20T10:00:00+00:00", 5, 5);
  check(three, std::nullopt, "failed", "Timed out waiting for DataForSEO");
  // never: no done check, its failed attempt has no text.
  const auto never = keyword(ws, "never");
  check(never, std::nullopt, "failed");

  // Rows come sorted by the bytes of the keyword: Zeta, alpha, beta, never, three.
  const auto rows = parsed<std::vector<KeywordOverview>>(ok("rank_overview", workspace_args(ws)));
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].keyword, "Zeta");  // byte order: capitals first
  EXPECT_EQ(rows[0].own_rank, 3);
  EXPECT_EQ(rows[0].own_title, "title OwnVideo001");
  // The competitor rank, title and channel come from the tracked other video at 2, not from the
  // competitor channel's result at 5.
  EXPECT_EQ(rows[0].competitor_rank, 2);
  EXPECT_EQ(rows[0].competitor_title, "title OtherVid001");
  EXPECT_EQ(rows[0].competitor_channel, "name OtherVid001");
  EXPECT_EQ(rows[0].prev_own_rank, std::nullopt);
  // A keyword with a single done check has no previous rank, and has_prev is false.
  EXPECT_FALSE(rows[0].has_prev);
  EXPECT_EQ(rows[0].last_checked_at, "2026-02-27T10:00:00+00:00");

  EXPECT_EQ(rows[1].keyword, "alpha");
  EXPECT_EQ(rows[1].own_rank, std::nullopt);
  EXPECT_EQ(rows[1].prev_own_rank, 4);
  // has_prev is true whenever an older done check exists, even though the newer check has no own
  // rank.
  EXPECT_TRUE(rows[1].has_prev);
  EXPECT_TRUE(rows[1].pending);
  EXPECT_EQ(rows[1].last_error, std::nullopt);

  EXPECT_EQ(rows[2].keyword, "beta");
  EXPECT_EQ(rows[2].last_error, std::nullopt);
  EXPECT_FALSE(rows[2].pending);

  EXPECT_EQ(rows[3].keyword, "never");
  // The raw JSON shows every field of a never-ranked keyword as null or false, under the
  // snake_case keys the reply uses.
  EXPECT_NE(ok("rank_overview", workspace_args(ws))
                .find(R"({"id":5,"keyword":"never","location_code":2840,"language_code":"en",)"
                      R"("own_rank":null,"own_title":null,"prev_own_rank":null,"has_prev":false,)"
                      R"("competitor_rank":null,"competitor_title":null,"competitor_channel":null,)"
                      R"("last_checked_at":null,"pending":false,"last_error":null})"),
            std::string::npos);

  EXPECT_EQ(rows[4].keyword, "three");
  EXPECT_EQ(rows[4].own_rank, 1);
  EXPECT_EQ(rows[4].prev_own_rank, 5);
  // The failed attempt after the last done check carries its text, while the done checks' ranks
  // still show.
  EXPECT_EQ(rows[4].last_error, "Timed out waiting for DataForSEO");

  // An unknown workspace gives an empty array.
  EXPECT_EQ(ok("rank_overview", R"({"workspaceId":99})"), "[]");
}

TEST_F(RankCommands, DetailKeepsTheNewest90ChecksOldestFirstAndTheLatestResults) {
  const auto ws = workspace();
  track_videos(ws);
  const auto kw = keyword(ws, "bread");
  const auto start = std::chrono::sys_days(std::chrono::year{2025} / 10 / 1);
  // Check i completes i days after the start, at 09:00, with own rank i % 10 + 1 among 12 results,
  // and with the other tracked video at 12 only when i is even.
  for (int i = 0; i < 120; ++i) {
    const auto at = util::format_rfc3339(start + std::chrono::days(i) + std::chrono::hours(9));
    ranked(kw, at, i % 10 + 1, 12, i % 2 == 0 ? std::optional<std::int64_t>(12) : std::nullopt);
  }
  // A done check with no stored results, newest of all.
  check(kw, "2026-02-15T00:00:00+00:00");

  const auto detail =
      parsed<KeywordDetail>(ok("keyword_detail", R"({"keywordId":)" + std::to_string(kw) + "}"));
  // 121 done checks exist, and history keeps the newest 90 in ascending time.
  ASSERT_EQ(detail.history.size(), 90u);
  // 121 done checks: the oldest 31 fall away; check 31 (i = 31) comes first.
  EXPECT_EQ(detail.history.front().checked_at, "2025-11-01T09:00:00+00:00");
  // Check 31 has own rank 31 % 10 + 1 = 2; being odd, it has no competitor, while the even check
  // after it has 12.
  EXPECT_EQ(detail.history.front().own_rank, 2);
  EXPECT_EQ(detail.history.front().competitor_rank, std::nullopt);
  EXPECT_EQ(detail.history[1].competitor_rank, 12);
  // Entry 88 is check 119, the last of the loop; entry 89 is the empty check.
  EXPECT_EQ(detail.history[88].checked_at, "2026-01-28T09:00:00+00:00");
  EXPECT_EQ(detail.history.back().checked_at, "2026-02-15T00:00:00+00:00");
  EXPECT_EQ(detail.history.back().own_rank, std::nullopt);
  // latest comes from the newest done check only, and that check has no results, so it stays empty
  // rather than falling back to an older check.
  EXPECT_TRUE(detail.latest.empty());

  // Without the empty check, the latest results are those of the last ranked one.
  run_sql("DELETE FROM checks WHERE completed_at = '2026-02-15T00:00:00+00:00'");
  const auto again =
      parsed<KeywordDetail>(ok("keyword_detail", R"({"keywordId":)" + std::to_string(kw) + "}"));
  // Now the newest check is i = 119, with all 12 results listed by rank from 1.
  ASSERT_EQ(again.latest.size(), 12u);
  EXPECT_EQ(again.latest[0].rank, 1);
  // Its own rank is 119 % 10 + 1 = 10, which sits at index 9 once the results are ordered by rank.
  EXPECT_EQ(again.latest[119 % 10].video_id, "OwnVideo001");
  EXPECT_TRUE(again.latest[119 % 10].is_own);
  EXPECT_EQ(again.history.back().own_rank, 10);

  // An unknown keyword fails with the database's no-rows error instead of returning an empty
  // detail.
  EXPECT_EQ(error("keyword_detail", R"({"keywordId":4242})"),
            "Database error: Query returned no rows");
}

// --- Summary -----------------------------------------------------------------------

// The fixed clock stands at 2026-03-01 12:00 UTC; the period is 7 days, so the cutoff is
// 2026-02-22 12:00.
TEST_F(RankCommands, SummaryCountsLatestRanksAndPicksWinnersAndLosersInReadOrder) {
  const auto ws = workspace();
  track_videos(ws);
  struct Plan {
    const char* keyword;
    const char* baseline_at;
    std::int64_t before;
    std::int64_t after;
    std::optional<std::int64_t> competitor;
  };
  // Keywords read in this order (their insertion and byte orders agree).
  const Plan plans[] = {
      {"a1", "2026-02-19T13:00:00+00:00", 9, 4, 2},              // +5, competitor ahead
      {"a2", "2026-02-21T10:00:00+00:00", 5, 3, 3},              // +2, competitor level
      {"a3", "2026-02-21T10:00:00+00:00", 6, 4, std::nullopt},   // +2
      {"a4", "2026-02-21T10:00:00+00:00", 2, 1, std::nullopt},   // +1
      {"b1", "2026-02-21T10:00:00+00:00", 1, 4, std::nullopt},   // -3 (P)
      {"b2", "2026-02-21T10:00:00+00:00", 2, 5, std::nullopt},   // -3 (Q)
      {"b3", "2026-02-21T10:00:00+00:00", 3, 10, std::nullopt},  // -7
  };
  // Each keyword gets an old check, a baseline before the cutoff and a latest check inside the
  // period; the expected moves use the baseline, so the old rank 20 never shows.
  for (const auto& plan : plans) {
    const auto kw = keyword(ws, plan.keyword);
    ranked(kw, "2026-01-05T10:00:00+00:00", 20, 20);  // older than the baseline: unused
    ranked(kw, plan.baseline_at, plan.before, 12);
    ranked(kw, "2026-02-28T10:00:00+00:00", plan.after, 12, plan.competitor);
  }
  // A keyword with only a pending check counts among keywords but not among checked ones, giving 8
  // against 7.
  check(keyword(ws, "unchecked"), std::nullopt, "pending");

  const auto summary = parsed<RankSummary>(ok("rank_summary", workspace_args(ws)));
  EXPECT_EQ(summary.keywords, 8u);
  EXPECT_EQ(summary.checked, 7u);
  EXPECT_EQ(summary.ranking, 7u);
  EXPECT_EQ(summary.top3, 2u);          // 3 and 1
  EXPECT_EQ(summary.top10, 7u);         // 10 included
  // The average is given rounded to one decimal place.
  EXPECT_EQ(summary.avg_rank, 4.4);     // 31 / 7 = 4.43
  // compared_days follows the oldest baseline, a1's, with the part day dropped; the other
  // baselines lie about 8 days back.
  EXPECT_EQ(summary.compared_days, 9);  // 9 days 23 hours
  EXPECT_EQ(summary.improved, 4u);
  EXPECT_EQ(summary.declined, 3u);
  // Only a1 counts: its competitor at 2 is ahead of its own 4, while a2's competitor, level with
  // its own 3, is not.
  EXPECT_EQ(summary.competitor_ahead, 1u);
  // Winners are the three largest climbs, before minus after: a1 by 5, then a2 and a3 by 2 in read
  // order, which leaves a4's 1 out. Each Movement holds the keyword's id, the keyword, and the
  // before and after ranks.
  const std::vector<Movement> winners = {{1, "a1", 9, 4}, {2, "a2", 5, 3}, {3, "a3", 6, 4}};
  // Losers are the largest falls: b3 by 7 first, then b1 and b2, tied at 3, with the later-read b2
  // ahead.
  const std::vector<Movement> losers = {{7, "b3", 3, 10}, {6, "b2", 2, 5}, {5, "b1", 1, 4}};
  EXPECT_EQ(summary.winners, winners);
  EXPECT_EQ(summary.losers, losers);
}

TEST_F(RankCommands, SummaryRanksAMissingOwnResultJustBelowTheLatestResults) {
  const auto ws = workspace();
  track_videos(ws);
  const std::string base = "2026-02-20T10:00:00+00:00";
  const std::string latest = "2026-02-28T10:00:00+00:00";
  // Stores a baseline and a latest check with the given own ranks among base_n and latest_n
  // results; a null rank means no own result.
  const auto plan = [&](const char* name, std::optional<std::int64_t> before, std::int64_t base_n,
                        std::optional<std::int64_t> after, std::int64_t latest_n) {
    const auto kw = keyword(ws, name);
    ranked(kw, base, before, base_n);
    ranked(kw, latest, after, latest_n);
  };
  // Going by the comments, a missing own result counts as 21 when the latest check holds 10
  // results and as 51 when it holds 50, so a missing rank is a fall from 4 and a climb from 30.
  plan("e1", 4, 10, std::nullopt, 10);   // 4 - 21 = -17
  plan("e2", 4, 10, std::nullopt, 50);   // 4 - 51 = -47
  plan("e3", 1, 10, 21, 30);             // 1 - 21 = -20
  plan("f1", 30, 50, std::nullopt, 10);  // 30 - 21 = +9
  plan("f2", 15, 20, 5, 10);             // +10
  plan("f3", 9, 10, 1, 10);              // +8
  const auto g1 = keyword(ws, "g1");     // never owned: no movement, but compared
  // This baseline lies exactly 19 days before the clock, the oldest of all the baselines, so it
  // sets compared_days although g1 has no movement.
  ranked(g1, "2026-02-10T12:00:00+00:00", std::nullopt, 5);
  ranked(g1, latest, std::nullopt, 5);
  const auto d1 = keyword(ws, "d1");  // not checked within the period: no comparison
  ranked(d1, "2026-01-01T10:00:00+00:00", 3, 5);
  // Both checks come before the cutoff, so none lies inside the period and nothing is compared.
  ranked(d1, "2026-02-01T10:00:00+00:00", 9, 9);
  const auto d2 = keyword(ws, "d2");  // only within the period: the oldest other check
  ranked(d2, "2026-02-25T10:00:00+00:00", 2, 5);
  ranked(d2, latest, 1, 5);
  // Inserted last but completed between the other two, so the baseline is the oldest other check,
  // own 2, and the move from 2 to 1 is a climb of 1.
  ranked(d2, "2026-02-26T10:00:00+00:00", 8, 9);
  ranked(keyword(ws, "d3"), latest, 2, 5);  // a single check: no comparison

  const auto summary = parsed<RankSummary>(ok("rank_summary", workspace_args(ws)));
  EXPECT_EQ(summary.compared_days, 19);  // g1's baseline, 19 days ago exactly
  EXPECT_EQ(summary.improved, 4u);       // f1, f2, f3, d2
  // e1, e2 and e3 fall, while g1 neither climbs nor falls.
  EXPECT_EQ(summary.declined, 3u);
  // f2's climb of 10 leads f1's 9 and f3's 8; d2's 1 misses the top three.
  const std::vector<Movement> winners = {
      {5, "f2", 15, 5}, {4, "f1", 30, std::nullopt}, {6, "f3", 9, 1}};
  // e2 falls by 47, e3 by 20 and e1 by 17; a missing after rank is reported as null, not as the
  // number put in its place.
  const std::vector<Movement> losers = {
      {2, "e2", 4, std::nullopt}, {3, "e3", 1, 21}, {1, "e1", 4, std::nullopt}};
  EXPECT_EQ(summary.winners, winners);
  EXPECT_EQ(summary.losers, losers);
  // ranking counts keywords whose latest check has an own result, including d1 and d3, which took
  // part in no comparison; e1, e2, f1 and g1 have none.
  EXPECT_EQ(summary.ranking, 6u);  // e3, f2, f3, d1, d2 and d3
}

TEST_F(RankCommands, SummaryFailsOnADoneCheckWithoutATimeEvenWhenTheCutoffGivesTheBaseline) {
  const auto ws = workspace();
  track_videos(ws);
  const auto kw = keyword(ws, "bread");
  ranked(kw, "2026-02-01T10:00:00+00:00", 5, 10);  // at or before the cutoff
  ranked(kw, "2026-02-28T10:00:00+00:00", 3, 10);
  check(kw, std::nullopt);  // done, but without a completion time
  // The whole summary fails with the database's column-type error rather than skipping that check.
  EXPECT_EQ(error("rank_summary", workspace_args(ws)),
            "Database error: Invalid column type Null at index: 1, name: completed_at");
}

TEST_F(RankCommands, SummaryOfAWorkspaceWithoutChecks) {
  const auto ws = workspace();
  keyword(ws, "x");
  // With a keyword but no checks, the counts are zero, the average and compared_days are null, and
  // winners and losers are empty arrays.
  EXPECT_EQ(ok("rank_summary", workspace_args(ws)),
            R"({"keywords":1,"checked":0,"ranking":0,"top3":0,"top10":0,"avg_rank":null,)"
            R"("compared_days":null,"improved":0,"declined":0,"competitor_ahead":0,)"
            R"("winners":[],"losers":[]})");
  // A workspace with no rows at all reads the same, apart from a keyword count of 0.
  EXPECT_EQ(ok("rank_summary", R"({"workspaceId":77})"),
            R"({"keywords":0,"checked":0,"ranking":0,"top3":0,"top10":0,"avg_rank":null,)"
            R"("compared_days":null,"improved":0,"declined":0,"competitor_ahead":0,)"
            R"("winners":[],"losers":[]})");
}

// Ranks are stored as the reply gives them: any 64-bit integer, negative too.
constexpr std::int64_t kHighest = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kLowest = std::numeric_limits<std::int64_t>::min();

TEST_F(RankCommands, SummaryMovesOfExtremeRanksKeepTheirSignAndOrder) {
  const auto ws = workspace();
  track_videos(ws);
  // A check with the own video at `own`, or with another video only.
  const auto stored = [&](std::int64_t kw, const char* at, std::optional<std::int64_t> own) {
    const auto id = check(kw, at);
    if (own) {
      result(id, *own, kOwnVideo);
    } else {
      result(id, 1, "filler00001");
    }
  };
  struct Plan {
    const char* keyword;
    std::optional<std::int64_t> before;
    std::optional<std::int64_t> after;
  };
  // Some of these moves exceed the 64-bit range; highest minus lowest is 2^64 - 1. The
  // expectations below require each move to keep its sign and its order anyway.
  const Plan plans[] = {
      {"k1", kLowest, std::nullopt},  // the lowest rank against the absent rank 21
      {"k2", std::nullopt, kLowest},  // the absent rank 21 against the lowest rank
      {"k3", kHighest, kLowest},      // the largest climb there is
      {"k4", kLowest, kHighest},      // the largest fall there is
      {"k5", 5, 3},
  };
  for (const auto& plan : plans) {
    const auto kw = keyword(ws, plan.keyword);
    stored(kw, "2026-02-21T10:00:00+00:00", plan.before);
    stored(kw, "2026-02-28T10:00:00+00:00", plan.after);
  }

  const auto summary = parsed<RankSummary>(ok("rank_summary", workspace_args(ws)));
  // k1's latest check has no own result, so four keywords rank.
  EXPECT_EQ(summary.ranking, 4u);
  // Lowest, lowest and 3 are all at most 3; only k4's highest falls outside the top 3.
  EXPECT_EQ(summary.top3, 3u);
  ASSERT_TRUE(summary.avg_rank);
  // (2 * lowest + highest + 3) / 4 = -2^61 + 0.5
  EXPECT_DOUBLE_EQ(*summary.avg_rank, -2305843009213693952.0);
  // k2, k3 and k5 climb; k1 and k4 fall.
  EXPECT_EQ(summary.improved, 3u);
  EXPECT_EQ(summary.declined, 2u);
  // k3's climb of 2^64 - 1 leads k2's climb of 21 minus the lowest, which is 2^63 + 21, and then
  // k5's 2.
  const std::vector<Movement> winners = {
      {3, "k3", kHighest, kLowest}, {2, "k2", std::nullopt, kLowest}, {5, "k5", 5, 3}};
  // k4 falls by 2^64 - 1, ahead of k1's fall of 2^63 + 21.
  const std::vector<Movement> losers = {{4, "k4", kLowest, kHighest},
                                        {1, "k1", kLowest, std::nullopt}};
  EXPECT_EQ(summary.winners, winners);
  EXPECT_EQ(summary.losers, losers);

  const auto overview =
      parsed<std::vector<KeywordOverview>>(ok("rank_overview", workspace_args(ws)));
  ASSERT_EQ(overview.size(), 5u);
  // Index 2 is k3 in keyword order; the overview passes the extreme ranks through unchanged.
  EXPECT_EQ(overview[2].own_rank, kLowest);
  EXPECT_EQ(overview[2].prev_own_rank, kHighest);
}

TEST_F(RankCommands, SummaryComparesWithBaselinesCenturiesOldOrPastTheClocksReach) {
  struct Case {
    const char* baseline_at;
    std::optional<std::int64_t> compared_days;
  };
  // Counts whole days from the given day to the fixed clock's day.
  const auto days_since = [](std::chrono::sys_days day) {
    return (std::chrono::sys_days(std::chrono::year{2026} / 3 / 1) - day).count();
  };
  using std::chrono::year;
  // Far older baselines still give exact day counts, but one that cannot be read gives a null
  // compared_days while the move itself still counts. A baseline half a second short of 9 days
  // before the clock gives a floored count of 8, so fractional seconds are read.
  const Case cases[] = {
      {"1700-01-01T00:00:00+00:00", days_since(year{1700} / 1 / 1)},
      {"1677-09-21T00:12:45+00:00", days_since(year{1677} / 9 / 21)},
      {"1500-01-01T00:00:00+00:00", std::nullopt},  // unreadable: no comparison in days
      {"2026-02-20T12:00:00.5+00:00", 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.baseline_at);
    // Each case uses a fresh workspace, so only this keyword's checks are summed.
    const auto ws = workspace();
    track_videos(ws);
    const auto kw = keyword(ws, "bread");
    ranked(kw, c.baseline_at, 7, 10);
    ranked(kw, "2026-02-28T10:00:00+00:00", 2, 10);
    const auto summary = parsed<RankSummary>(ok("rank_summary", workspace_args(ws)));
    EXPECT_EQ(summary.compared_days, c.compared_days);
    // The climb from 7 to 2 counts however old the baseline is.
    EXPECT_EQ(summary.improved, 1u);
  }
}

TEST_F(RankCommands, AveragesOfExtremeRanksDoNotOverflow) {
  struct Case {
    std::vector<std::int64_t> ranks;
    double average;
  };
  // Two highest ranks average to 2^63 - 1, which a double shows as 2^63; pairs of opposite
  // extremes give -0.5, which is only exact if the sum does not wrap at 64 bits.
  const Case cases[] = {
      {{kHighest, kHighest}, 9223372036854775808.0},
      {{kLowest, kLowest}, -9223372036854775808.0},
      {{kHighest, kHighest, kLowest, kLowest}, -0.5},
      {{kLowest, kHighest}, -0.5},
      {{-3, 5, 1}, 1.0},
      {{2, 3}, 2.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.ranks));
    const auto ws = workspace();
    track_videos(ws);
    // One keyword per rank, each with a single done check early on the clock's day.
    for (std::size_t n = 0; n < c.ranks.size(); ++n) {
      const auto kw = keyword(ws, "k" + std::to_string(n));
      result(check(kw, "2026-03-01T01:00:00+00:00"), c.ranks[n], kOwnVideo);
    }
    const auto summary = parsed<RankSummary>(ok("rank_summary", workspace_args(ws)));
    ASSERT_TRUE(summary.avg_rank);
    EXPECT_DOUBLE_EQ(*summary.avg_rank, c.average);
    // The visibility read must give the same average for the one day it reports; there is only one
    // entry because the first checked day is the clock's own.
    const auto days = parsed<std::vector<VisibilityDay>>(
        ok("rank_visibility", R"({"workspaceId":)" + std::to_string(ws) + R"(,"days":7})"));
    ASSERT_EQ(days.size(), 1u);
    // Every rank, negative ones included, counts as ranking.
    EXPECT_EQ(days[0].ranking, c.ranks.size());
    ASSERT_TRUE(days[0].avg_rank);
    EXPECT_DOUBLE_EQ(*days[0].avg_rank, c.average);
  }
}

// --- Visibility --------------------------------------------------------------------

TEST_F(RankCommands, VisibilityStartsOnTheFirstCheckedUtcDayAndCarriesItForward) {
  const auto ws = workspace();
  track_videos(ws);
  // Late in the evening UTC: that UTC day counts, not the next.
  ranked(keyword(ws, "k1"), "2026-02-26T23:30:00+00:00", 8, 10);
  // Every day repeats the same figures because the one check is carried forward.
  const std::string day = R"(,"checked":1,"ranking":1,"top10":1,"avg_rank":8.0})";
  // The series runs from the check's UTC day through the clock's day, four entries rather than the
  // full 7-day window; workspaceId 1 is the id the fresh fixture gave ws.
  EXPECT_EQ(ok("rank_visibility", R"({"workspaceId":1,"days":7})"),
            R"([{"date":"2026-02-26")" + day + R"(,{"date":"2026-02-27")" + day +
                R"(,{"date":"2026-02-28")" + day + R"(,{"date":"2026-03-01")" + day + "]");
}

TEST_F(RankCommands, VisibilityUsesEachKeywordsLatestCheckOnOrBeforeEachDay) {
  const auto ws = workspace();
  track_videos(ws);
  ranked(keyword(ws, "k1"), "2026-02-26T23:30:00+00:00", 8, 10);
  const auto k2 = keyword(ws, "k2");
  ranked(k2, "2026-02-20T10:00:00+00:00", 10, 10);  // before the window, carried in
  ranked(k2, "2026-02-28T20:00:00+00:00", 2, 10);   // the later check of the day wins
  ranked(k2, "2026-02-28T01:00:00+00:00", 11, 11);
  ranked(keyword(ws, "k3"), "2026-02-24T05:00:00+00:00", std::nullopt, 10);  // no own result
  // A pending attempt does not count as a check here.
  check(k2, std::nullopt, "pending");

  const auto days =
      parsed<std::vector<VisibilityDay>>(ok("rank_visibility", R"({"workspaceId":1,"days":7})"));
  // Entries are date, checked, ranking, top10 and avg_rank. The first window day has only k2's
  // carried-in 10; k3 adds a checked keyword without a rank; k1 brings the average to (10 + 8) / 2
  // = 9; k2's later check on its day, rank 2, makes it (8 + 2) / 2 = 5.
  const std::vector<VisibilityDay> expected = {
      {"2026-02-23", 1, 1, 1, 10.0}, {"2026-02-24", 2, 1, 1, 10.0}, {"2026-02-25", 2, 1, 1, 10.0},
      {"2026-02-26", 3, 2, 2, 9.0},  {"2026-02-27", 3, 2, 2, 9.0},  {"2026-02-28", 3, 2, 2, 5.0},
      {"2026-03-01", 3, 2, 2, 5.0}};
  EXPECT_EQ(days, expected);
}

TEST_F(RankCommands, VisibilityAveragesRoundHalvesAwayFromZero) {
  const auto ws = workspace();
  track_videos(ws);
  // Workspace 1 holds the ranks 1, 2 and 2.
  for (const auto& [name, rank] : {std::pair("a", 1), std::pair("b", 2), std::pair("c", 2)}) {
    ranked(keyword(ws, name), "2026-03-01T01:00:00+00:00", rank, 5);
  }
  const auto ws2 = workspace();
  track_videos(ws2);
  ranked(keyword(ws2, "d"), "2026-03-01T01:00:00+00:00", 10, 12);
  ranked(keyword(ws2, "e"), "2026-03-01T01:00:00+00:00", 11, 12);
  // 5 / 3 is shown rounded to one decimal, as 1.7.
  EXPECT_EQ(ok("rank_visibility", R"({"workspaceId":1,"days":7})"),
            R"([{"date":"2026-03-01","checked":3,"ranking":3,"top10":3,"avg_rank":1.7}])");
  // In workspace 2, the ranks 10 and 11 average 10.5, and only 10 counts toward top10.
  EXPECT_EQ(ok("rank_visibility", R"({"workspaceId":2,"days":7})"),
            R"([{"date":"2026-03-01","checked":2,"ranking":2,"top10":1,"avg_rank":10.5}])");
}

TEST_F(RankCommands, VisibilityFailsOnADoneCheckWithoutATimeAsTheHistoryReadDoes) {
  const auto ws = workspace();
  track_videos(ws);
  ranked(keyword(ws, "k1"), "2026-02-26T23:30:00+00:00", 8, 10);
  const auto k2 = keyword(ws, "k2");
  check(k2, std::nullopt);  // done, but without a completion time
  // The history read trips on the null completion time first, and the visibility read must fail
  // with exactly that text.
  const std::string history_error =
      error("keyword_detail", R"({"keywordId":)" + std::to_string(k2) + "}");
  EXPECT_EQ(history_error,
            "Database error: Invalid column type Null at index: 1, name: completed_at");
  EXPECT_EQ(error("rank_visibility", R"({"workspaceId":1,"days":7})"), history_error);
}

TEST_F(RankCommands, VisibilityClampsItsWindowTo7To365Days) {
  const auto ws = workspace();
  track_videos(ws);
  ranked(keyword(ws, "k"), "2024-01-01T00:00:00+00:00", std::nullopt, 3);
  // The check predates every window, so each clamped window is reported in full: below 7 gives 7,
  // above 365 gives 365, and 30 stays 30.
  const std::pair<const char*, std::size_t> cases[] = {{"0", 7},   {"-5", 7},    {"3", 7},
                                                       {"30", 30}, {"366", 365}, {"100000", 365}};
  for (const auto& [days, entries] : cases) {
    SCOPED_TRACE(days);
    const auto out = parsed<std::vector<VisibilityDay>>(
        ok("rank_visibility", std::string(R"({"workspaceId":1,"days":)") + days + "}"));
    ASSERT_EQ(out.size(), entries);
    EXPECT_EQ(out.back().date, "2026-03-01");
    // The carried check has no own result, so the average is null even on the last day.
    EXPECT_EQ(out.back().avg_rank, std::nullopt);
  }
  // A workspace without keywords yields no entries at all.
  EXPECT_EQ(ok("rank_visibility", R"({"workspaceId":99,"days":30})"), "[]");
}

}  // namespace
}  // namespace korvanta
