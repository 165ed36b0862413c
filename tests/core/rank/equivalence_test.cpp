// The rank read models against their plain reference on a generated workspace: every
// command's JSON must equal the reference's, before and after each change of the
// ownership context, on a cold and on a warm cache of marks.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/rank/rank_fixture.hpp"
#include "core/rank/reference_rank.hpp"
#include "korvanta/json/json.hpp"
#include "korvanta/rank/rebuild.hpp"
#include "korvanta/reports/report.hpp"
#include "korvanta/store/migrations.hpp"
#include "korvanta/util/rfc3339.hpp"

namespace korvanta {
namespace {

struct Channel {
  std::optional<std::string> name;
  std::optional<std::string> id;
  std::optional<std::string> url;
};

// Own channel in its loose link forms and by id, two competitors by link and by id, one
// channel that becomes a competitor later, strangers, and results without a channel.
const Channel kChannels[] = {
    {"Own", std::nullopt, "http://m.youtube.com/@OwnChan/"},
    {"Own", "UCownchannelownchannel01", std::nullopt},
    {"Own", "", "https://www.youtube.com/@OWNCHAN"},
    {"Rival", std::nullopt, "https://www.youtube.com/@rival1"},
    {"Rival", "UCrivalonerivalonerival1", "https://www.youtube.com/@rival1"},
    {std::nullopt, "UCrivaltworivaltworival2", std::nullopt},
    {"Other", std::nullopt, "youtube.com/@other3"},
    {"Nobody", "UCnobodynobodynobodynob1", "https://www.youtube.com/@nobody"},
    {"Nobody 2", std::nullopt, "https://www.youtube.com/@nobody2"},
    {std::nullopt, std::nullopt, std::nullopt},
};

const char* const kVideos[] = {"OwnVideoA01", "OwnVideoB01", "OtherVidA01", "PlainVid001",
                               "PlainVid002", "PlainVid003", "PlainVid004", "PlainVid005",
                               "PlainVid006", "PlainVid007", "PlainVid008", "PlainVid009"};

class RankEquivalence : public support::RankFixture {
 protected:
  // A workspace with 8 keywords and a few hundred checks over 400 days up to the fixed
  // clock's time: gaps of up to four days, several checks on some days, times close to
  // midnight, equal ranks, checks without results, failed and pending attempts.
  void generate(std::uint32_t seed) {
    std::mt19937 random(seed);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    run_sql("BEGIN");
    ws_ = workspace("https://www.youtube.com/@OwnChan");
    insert(
        "INSERT INTO tracked_videos (workspace_id, video_id, is_own) VALUES "
        "(?1, 'OwnVideoA01', 1), (?1, 'OwnVideoB01', 1), (?1, 'OtherVidA01', 0)",
        ws_);
    insert(
        "INSERT INTO competitor_channels (workspace_id, channel_url, label, created_at) VALUES "
        "(?1, 'https://www.youtube.com/@rival1', 'Rival one', 'x'), "
        "(?1, 'https://www.youtube.com/channel/UCrivaltworivaltworival2', NULL, 'x')",
        ws_);
    const char* names[] = {"Zeta", "alpha", "Beta", "gamma", "delta", "épi", "eta", "theta"};
    const auto now = clock_.now();
    for (const char* name : names) {
      const auto kw = keyword(ws_, name);
      keywords_.push_back(kw);
      auto at = now - std::chrono::days(400) + std::chrono::minutes(pick(24 * 60));
      std::string previous;
      while (true) {
        at += std::chrono::minutes(6 * 60 + pick(4 * 24 * 60));
        if (at > now) break;
        const int kind = pick(100);
        if (kind < 6) {
          check(kw, std::nullopt, "failed",
                pick(2) == 0 ? std::optional<std::string>("boom") : std::nullopt);
          continue;
        }
        if (kind < 10) {
          check(kw, std::nullopt, "pending");
          continue;
        }
        std::string completed =
            util::format_rfc3339(at + std::chrono::milliseconds(pick(3) == 0 ? pick(1000) : 0));
        if (kind < 13 && !previous.empty()) completed = previous;  // same time as before
        previous = completed;
        const auto id = check(kw, completed);
        const int n = pick(8) == 0 ? 0 : 1 + pick(25);
        std::int64_t rank = 0;
        for (int i = 0; i < n; ++i) {
          if (i == 0 || pick(5) != 0) ++rank;  // some ranks shared
          const Channel& channel = kChannels[pick(std::size(kChannels))];
          item(id, support::StoredResult{
                       rank, kVideos[pick(std::size(kVideos))], "t" + std::to_string(pick(1000)),
                       channel.name, channel.id, channel.url,
                       pick(4) == 0 ? std::nullopt : std::optional<std::int64_t>(pick(99999))});
        }
      }
    }
    run_sql("COMMIT");
  }

  template <class Work>
  std::string reference_json(Work&& work) {
    auto guard = store::lock_db(*db_);
    EXPECT_TRUE(guard);
    auto value = work(**guard);
    EXPECT_TRUE(value) << value.error().message();
    return value ? json::to_json(*value) : value.error().message();
  }

  // Every command of the read models equals the reference, twice (the second call warm);
  // `visibility_first` reads the chart, which needs only the own ranks, before the rest.
  void expect_equal_to_reference(const std::string& when, bool visibility_first = false) {
    SCOPED_TRACE(when);
    const std::string ws_args = workspace_args(ws_);
    const std::string overview =
        reference_json([&](store::Connection& c) { return reference::keyword_overview(c, ws_); });
    const std::string summary = reference_json(
        [&](store::Connection& c) { return reference::rank_summary(c, ws_, 7, clock_); });
    std::vector<std::string> details;
    for (const auto kw : keywords_) {
      details.push_back(
          reference_json([&](store::Connection& c) { return reference::keyword_detail(c, kw); }));
    }
    const std::pair<int, int> windows[] = {{7, 7}, {30, 30}, {365, 365}, {1000, 365}};
    std::vector<std::string> visibility;
    for (const auto& [asked, used] : windows) {
      visibility.push_back(reference_json(
          [&](store::Connection& c) { return reference::visibility(c, ws_, used, clock_); }));
    }
    EXPECT_NE(visibility.back(), "[]");

    const auto expect_visibility = [&] {
      for (std::size_t i = 0; i < std::size(windows); ++i) {
        EXPECT_EQ(ok("rank_visibility", R"({"workspaceId":)" + std::to_string(ws_) + R"(,"days":)" +
                                            std::to_string(windows[i].first) + "}"),
                  visibility[i])
            << windows[i].first << " days";
      }
    };
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass == 0 ? "cold" : "warm");
      if (visibility_first) expect_visibility();
      EXPECT_EQ(ok("rank_overview", ws_args), overview);
      EXPECT_EQ(ok("rank_summary", ws_args), summary);
      for (std::size_t i = 0; i < keywords_.size(); ++i) {
        EXPECT_EQ(ok("keyword_detail", R"({"keywordId":)" + std::to_string(keywords_[i]) + "}"),
                  details[i])
            << "keyword " << keywords_[i];
      }
      if (!visibility_first) expect_visibility();
    }
    // The check history that the chart, the export and the report build on.
    auto guard = store::lock_db(*db_);
    ASSERT_TRUE(guard);
    for (const auto kw : keywords_) {
      SCOPED_TRACE("history of keyword " + std::to_string(kw));
      auto expected = reference::check_history(**guard, kw);
      ASSERT_TRUE(expected) << expected.error().message();
      auto history = rank::load_check_history(**guard, kw);
      ASSERT_TRUE(history) << history.error().message();
      EXPECT_EQ(*history, *expected);
    }
  }

  std::int64_t ws_ = 0;
  std::vector<std::int64_t> keywords_;
};

TEST_F(RankEquivalence, EveryReadEqualsTheReferenceAsTheOwnershipContextChanges) {
  generate(20261214);
  ASSERT_GT(std::stoi(text_of("SELECT COUNT(*) FROM checks WHERE status = 'done'")), 200);
  expect_equal_to_reference("as generated");

  ok("add_competitor_channel", R"({"workspaceId":1,"input":"@other3"})");
  expect_equal_to_reference("a competitor added");

  ok("delete_competitor_channel", R"({"id":1})");
  expect_equal_to_reference("a competitor removed");

  ok("update_workspace", R"({"id":1,"name":"Bakery","channelUrl":"UCownchannelownchannel01"})");
  expect_equal_to_reference("the own channel changed");

  ok("add_tracked_video", R"({"workspaceId":1,"input":"PlainVid003","isOwn":true})");
  expect_equal_to_reference("an own video tracked");

  ok("add_tracked_video", R"({"workspaceId":1,"input":"OwnVideoA01","isOwn":false})");
  expect_equal_to_reference("an own video tracked as another's");

  // A check collected again: new results and a new completion time.
  const std::string id = text_of(
      "SELECT id FROM checks WHERE status = 'done' AND keyword_id = 1 "
      "ORDER BY completed_at DESC LIMIT 1 OFFSET 1");
  run_sql("DELETE FROM check_items WHERE check_id = " + id +
          "; INSERT INTO check_items (check_id, rank, video_id, title) VALUES (" + id +
          ", 1, 'OwnVideoB01', 'again');"
          "UPDATE checks SET completed_at = '2026-03-01T11:59:59.5+00:00' WHERE id = " +
          id);
  expect_equal_to_reference("a check collected again");

  // Checks collected after the cache was filled: one between cached ones, one newest.
  for (const char* completed : {"2026-02-10T08:00:00+00:00", "2026-03-01T11:59:59.75+00:00"}) {
    const auto added = check(keywords_[2], completed);
    result(added, 1, "PlainVid001", "https://www.youtube.com/@rival1");
    result(added, 2, "OwnVideoB01");
  }
  expect_equal_to_reference("checks collected after the cache was filled");

  ok("delete_keyword", R"({"keywordId":2})");
  keywords_.erase(keywords_.begin() + 1);
  EXPECT_EQ(
      text_of("SELECT COUNT(*) FROM check_marks WHERE check_id NOT IN (SELECT id FROM checks)"),
      "0");
  expect_equal_to_reference("a keyword deleted");
}

// With the digests of the checks in place, an ownership change is worked out again from
// them: the chart reads no check's results in full, and every read stays equal to the
// reference, as the cache is rebuilt or not.
TEST_F(RankEquivalence, WithDigestsAnOwnershipChangeIsWorkedOutWithoutReadingEveryResult) {
  generate(77);
  {
    auto guard = store::lock_db(*db_);
    ASSERT_TRUE(guard);
    ASSERT_TRUE(store::ensure_read_schema(**guard));
    std::int64_t before = rank::kRebuildFromNewest;
    while (true) {
      auto slice = rank::rebuild_marks_slice(**guard, ws_, before, 1000000, 1000000);
      ASSERT_TRUE(slice) << slice.error().message();
      if (!*slice) break;
      before = **slice;
    }
  }
  ASSERT_EQ(text_of("SELECT COUNT(*) FROM check_digests"),
            text_of("SELECT COUNT(*) FROM checks WHERE status = 'done'"));
  expect_equal_to_reference("with digests");

  // The reads run on the read-only connection that the Db lends and keeps: the one traced.
  int full_reads = 0;
  {
    auto reader = store::read_db(*db_);
    ASSERT_TRUE(reader);
    sqlite3_trace_v2(
        (*reader)->handle(), SQLITE_TRACE_STMT,
        [](unsigned, void* count, void* statement, void*) {
          const std::string sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
          if (sql.find("FROM check_items WHERE check_id = ?1 ORDER BY rank") != std::string::npos) {
            ++*static_cast<int*>(count);
          }
          return 0;
        },
        &full_reads);
  }
  struct Change {
    const char* what;
    const char* command;
    const char* args;
  };
  const Change changes[] = {
      {"the own channel changed", "update_workspace",
       R"({"id":1,"name":"Bakery","channelUrl":"youtube.com/@other3"})"},
      {"an own video tracked", "add_tracked_video",
       R"({"workspaceId":1,"input":"PlainVid003","isOwn":true})"},
      {"a competitor added", "add_competitor_channel",
       R"({"workspaceId":1,"input":"https://www.youtube.com/@nobody"})"},
      {"an own video tracked as another's", "add_tracked_video",
       R"({"workspaceId":1,"input":"OwnVideoA01","isOwn":false})"},
      {"the channel link dropped", "update_workspace",
       R"({"id":1,"name":"Bakery","channelUrl":null})"},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    ok(change.command, change.args);
    full_reads = 0;
    ok("rank_visibility", R"({"workspaceId":1,"days":1000})");
    EXPECT_EQ(full_reads, 0);
    expect_equal_to_reference(change.what, true);
  }
  auto reader = store::read_db(*db_);
  ASSERT_TRUE(reader);
  sqlite3_trace_v2((*reader)->handle(), 0, nullptr, nullptr);
}

// Helpers that work ahead for a long read begin their snapshots after the read's own: a
// check collected again or an ownership change that they already see leaves the read's
// answer the one of its own snapshot, equal to that of a reader without helpers.
TEST_F(RankEquivalence, HelpersOnANewerStateLeaveTheAnswerOfTheReadsOwnSnapshot) {
  generate(4242);
  ok("rank_overview", workspace_args(ws_));  // the read schema, as the first read makes it
  const std::string from = "2000-01-01";
  // Every done check's own rank and count as a reader sweeps them, keyword by keyword.
  const auto sweep_all = [&](rank::CheckReader& reader) {
    std::vector<std::string> seen;
    for (const auto kw : keywords_) {
      auto swept =
          reader.sweep(kw, from, rank::Need::Own,
                       [&](std::int64_t id, std::string_view at, const rank::CheckMarks& m) {
                         seen.push_back(std::to_string(id) + "@" + std::string(at) + ":" +
                                        (m.own_rank ? std::to_string(*m.own_rank) : "-") + "/" +
                                        std::to_string(m.result_count));
                       });
      EXPECT_TRUE(swept) << swept.error().message();
    }
    return seen;
  };
  struct Change {
    const char* what;
    std::string sql;
    bool helpers_count;  // whether the helpers' marks still answer the read's question
  };
  // A check of the last keyword, not its newest (whose marks the first read kept),
  // collected again with the own video first.
  const std::string last_check = text_of(
      "SELECT id FROM checks WHERE status = 'done' AND keyword_id = " +
      std::to_string(keywords_.back()) + " ORDER BY completed_at DESC, id DESC LIMIT 1 OFFSET 3");
  const Change changes[] = {
      {"a check collected again",
       "DELETE FROM check_items WHERE check_id = " + last_check +
           "; INSERT INTO check_items (check_id, rank, video_id, title) VALUES (" + last_check +
           ", 1, 'OwnVideoA01', 'again'); UPDATE checks SET completed_at = "
           "'2026-03-01T11:59:59.5+00:00' WHERE id = " +
           last_check,
       true},
      {"an own video tracked",
       "INSERT INTO tracked_videos (workspace_id, video_id, is_own) VALUES (1, 'PlainVid005', 1)",
       false},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    // Two readers on the same snapshot, taken before the change.
    auto helped_connection = store::read_db(*db_);
    auto alone_connection = store::read_db(*db_);
    ASSERT_TRUE(helped_connection && alone_connection);
    ASSERT_TRUE(store::begin_snapshot(**helped_connection));
    ASSERT_TRUE(store::begin_snapshot(**alone_connection));
    {
      auto helped = rank::CheckReader::open(**helped_connection, ws_);
      auto alone = rank::CheckReader::open(**alone_connection, ws_);
      ASSERT_TRUE(helped && alone);
      run_sql(change.sql);

      // Every other check's marks are taken; under another ownership context, none.
      const std::size_t taken = helped->work_ahead(*db_, keywords_, from);
      if (change.helpers_count) {
        EXPECT_GT(taken, 100u);
      } else {
        EXPECT_EQ(taken, 0u);
      }
      const auto expected = sweep_all(*alone);
      EXPECT_EQ(sweep_all(*helped), expected);
      // The change does show in a read that begins after it.
      auto later_connection = store::read_db(*db_);
      ASSERT_TRUE(later_connection);
      auto later = rank::CheckReader::open(**later_connection, ws_);
      ASSERT_TRUE(later);
      EXPECT_NE(sweep_all(*later), expected);
    }
    store::end_snapshot(**helped_connection);
    store::end_snapshot(**alone_connection);
    (void)rank::take_unsaved_marks();
  }
}

// The client report reads the same with helpers as alone, cold, for a window shorter than
// the history (its own sweeps get helpers) and for a year (the chart's marks serve it).
TEST_F(RankEquivalence, TheReportWithHelpersEqualsTheReportReadAlone) {
  generate(5150);
  ok("rank_overview", workspace_args(ws_));  // the read schema, as the first read makes it
  for (const std::int64_t days : {30, 365}) {
    SCOPED_TRACE(std::to_string(days) + " days");
    std::string pages[2];
    for (int helped = 0; helped < 2; ++helped) {
      auto connection = store::read_db(*db_);
      ASSERT_TRUE(connection);
      ASSERT_TRUE(store::begin_snapshot(**connection));
      auto html = reports::build_report_html(**connection, ws_, days, clock_,
                                             helped == 1 ? db_.get() : nullptr);
      store::end_snapshot(**connection);
      (void)rank::take_unsaved_marks();  // nothing kept: each build starts cold
      ASSERT_TRUE(html) << html.error().message();
      pages[helped] = std::move(*html);
    }
    EXPECT_EQ(pages[1], pages[0]);
  }
}

// The chart reads only own ranks: after a change of competitors or of other channels'
// tracked videos it reads them all from the cache, and the reads that need competitor
// ranks work those out again.
TEST_F(RankEquivalence, ACompetitorChangeKeepsTheCachedOwnRanksAndEveryReadStaysRight) {
  generate(31);
  expect_equal_to_reference("as generated", true);
  // Each cached row's check and the context it was worked out for.
  const std::string rows =
      "SELECT group_concat(check_id || ':' || context) FROM "
      "(SELECT check_id, context FROM check_marks ORDER BY check_id)";
  const auto expect_chart_from_cache = [&] {
    const std::string cached = text_of(rows);
    ok("rank_visibility", R"({"workspaceId":1,"days":1000})");
    EXPECT_EQ(text_of(rows), cached);  // no row was worked out again
  };

  const char* const competitors[] = {
      R"({"workspaceId":1,"input":"@other3"})",
      R"({"workspaceId":1,"input":"https://www.youtube.com/@nobody"})",
  };
  for (const char* competitor : competitors) {
    SCOPED_TRACE(competitor);
    ok("add_competitor_channel", competitor);
    expect_chart_from_cache();
    expect_equal_to_reference("a competitor added", true);
  }
  ok("delete_competitor_channel", R"({"id":1})");
  expect_chart_from_cache();
  expect_equal_to_reference("a competitor removed", true);
  ok("add_tracked_video", R"({"workspaceId":1,"input":"PlainVid004","isOwn":false})");
  expect_chart_from_cache();
  expect_equal_to_reference("another's video tracked", true);

  // The own part changes: every own rank is worked out again.
  ok("add_tracked_video", R"({"workspaceId":1,"input":"PlainVid004","isOwn":true})");
  expect_equal_to_reference("another's video tracked as own", true);
  ok("update_workspace", R"({"id":1,"name":"Bakery","channelUrl":"youtube.com/@other3"})");
  expect_equal_to_reference("the channel link changed", true);
}

// A cache filled before the own fingerprint was kept: it gets the column, and its rows,
// even with the whole context's fingerprint current, are worked out again.
TEST_F(RankEquivalence, ACacheWithoutTheOwnFingerprintGetsItAndItsRowsWorkedOutAgain) {
  generate(11);
  ok("rank_overview", workspace_args(ws_));
  ok("rank_visibility", R"({"workspaceId":1,"days":365})");
  run_sql(
      "CREATE TABLE saved AS SELECT keyword_id, completed_at, check_id, context, result_count "
      "FROM check_marks; DROP TABLE check_marks;"
      "CREATE TABLE check_marks (keyword_id INTEGER NOT NULL, completed_at TEXT NOT NULL, "
      "check_id INTEGER NOT NULL UNIQUE REFERENCES checks(id) ON DELETE CASCADE, "
      "context INTEGER NOT NULL, result_count INTEGER NOT NULL, own_rank INTEGER, "
      "competitor_rank INTEGER, PRIMARY KEY (keyword_id, completed_at, check_id)) WITHOUT ROWID;"
      "INSERT INTO check_marks SELECT keyword_id, completed_at, check_id, context, result_count, "
      "99, 98 FROM saved; DROP TABLE saved");
  expect_equal_to_reference("an old cache with wrong ranks", true);
  EXPECT_EQ(text_of("SELECT COUNT(*) FROM pragma_table_info('check_marks') "
                    "WHERE name = 'own_context'"),
            "1");
  EXPECT_EQ(text_of("SELECT COUNT(*) FROM check_marks WHERE own_context IS NULL"), "0");
  EXPECT_EQ(text_of("SELECT user_version FROM pragma_user_version"), "7");
}

TEST_F(RankEquivalence, AFileWithoutTheCacheOrItsIndexesGetsThemOnTheFirstRead) {
  generate(7);
  ok("rank_summary", workspace_args(ws_));
  run_sql("DROP TABLE check_marks; DROP INDEX idx_check_items_rank; DROP INDEX idx_checks_keyword");
  EXPECT_EQ(text_of("SELECT user_version FROM pragma_user_version"), "7");
  expect_equal_to_reference("after the cache was dropped");
  EXPECT_EQ(text_of("SELECT COUNT(*) FROM sqlite_master WHERE name IN "
                    "('check_marks', 'idx_check_items_rank', 'idx_checks_keyword')"),
            "3");
  EXPECT_EQ(text_of("SELECT user_version FROM pragma_user_version"), "7");

  // Every read left the connection outside any transaction, with its marks kept.
  auto guard = store::lock_db(*db_);
  ASSERT_TRUE(guard);
  EXPECT_NE(sqlite3_get_autocommit((*guard)->handle()), 0);
  auto kept = (*guard)->query_one("SELECT COUNT(*) FROM check_marks", store::first_int64);
  ASSERT_TRUE(kept);
  EXPECT_GT(*kept, 100);
}

// Each statement that the read commands run, planned by SQLite: none reads a whole table
// of checks, results or marks.
TEST_F(RankEquivalence, ReadsSearchByIndexAndNeverScanChecksOrResults) {
  generate(99);
  ok("rank_overview", workspace_args(ws_));  // creates the read schema first

  std::set<std::string> statements;
  const auto trace = [&statements](store::Connection& connection) {
    sqlite3_trace_v2(
        connection.handle(), SQLITE_TRACE_STMT,
        [](unsigned, void* seen, void* statement, void*) {
          static_cast<std::set<std::string>*>(seen)->insert(
              sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
          return 0;
        },
        &statements);
  };
  {
    auto guard = store::lock_db(*db_);
    ASSERT_TRUE(guard);
    trace(**guard);
  }
  {
    // The reads run on a read-only connection that the Db lends and keeps for the next
    // read: the one traced here, given back before the reads.
    auto reader = store::read_db(*db_);
    ASSERT_TRUE(reader);
    trace(**reader);
  }
  run_sql("DELETE FROM check_marks");  // so the marks are worked out and written, too
  ok("rank_overview", workspace_args(ws_));
  ok("rank_summary", workspace_args(ws_));
  ok("keyword_detail", R"({"keywordId":1})");
  ok("rank_visibility", R"({"workspaceId":1,"days":365})");
  {
    auto guard = store::lock_db(*db_);
    ASSERT_TRUE(guard);
    sqlite3_trace_v2((*guard)->handle(), 0, nullptr, nullptr);
    auto reader = store::read_db(*db_);
    ASSERT_TRUE(reader);
    sqlite3_trace_v2((*reader)->handle(), 0, nullptr, nullptr);
  }
  ASSERT_GT(statements.size(), 10u);

  int planned = 0;
  for (const std::string& sql : statements) {
    if (sql.rfind("SELECT", 0) != 0 && sql.rfind("INSERT", 0) != 0) continue;
    if (sql.find("check") == std::string::npos) continue;
    // Whether the read schema is there: a look at the schema, not at checks or results.
    if (sql.find("sqlite_master") != std::string::npos ||
        sql.find("pragma_table_info") != std::string::npos) {
      continue;
    }
    SCOPED_TRACE(sql);
    ++planned;
    auto guard = store::lock_db(*db_);
    ASSERT_TRUE(guard);
    auto plan = (*guard)->query("EXPLAIN QUERY PLAN " + sql,
                                [](const store::Row& row) { return row.text(3); });
    ASSERT_TRUE(plan) << plan.error().message();
    for (const std::string& step : *plan) {
      if (step == "SCAN CONSTANT ROW") continue;  // the one row of SELECT EXISTS(…)
      EXPECT_NE(step.rfind("SCAN", 0), 0u) << step;
      EXPECT_EQ(step.find("TEMP B-TREE"), std::string::npos) << step;
    }
  }
  EXPECT_GT(planned, 8);
}

}  // namespace
}  // namespace korvanta
