/*
 * ensure_workspace decides whether to build. has_shape opens the file and compares the text stored
 * under kShapeKey with Shape::text(). Only when the file is missing or the text differs does
 * generate delete the file with its -wal and -shm companions and write it again. generate writes
 * the fixed rows and one check per keyword per day in a single transaction, storing the shape text
 * just before COMMIT, so a run that fails partway leaves no matching shape and the next call
 * regenerates. The seed is fixed, but check dates follow the current day.
 */
#pragma once

// The year-long workspace of the rank benchmarks: one workspace whose keywords were
// checked daily with 100 results each, some of them the workspace's own, some its
// competitors'. Its size comes from KORVANTA_BENCH_KEYWORDS and KORVANTA_BENCH_DAYS
// (300 and 365 by default), so the benchmarks can be run small. The file is generated
// once and reused while it has the asked-for shape.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "korvanta/store/migrations.hpp"
#include "korvanta/store/settings.hpp"
#include "korvanta/util/rfc3339.hpp"

namespace korvanta::bench {

// Ranks per check. It also appears in Shape::text(), so changing it makes every existing file
// regenerate.
constexpr int kResults = 100;
// The settings key whose value records the shape that the file was written with.
constexpr std::string_view kShapeKey = "bench:shape";

using Clock = std::chrono::steady_clock;

// Milliseconds as a fraction; callers divide by 1000 to print seconds.
inline double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Prints the error's message and returns false, so the bool functions can end with `return
// fail(...)`.
inline bool fail(const AppError& error) {
  std::fprintf(stderr, "%s\n", error.message().c_str());
  return false;
}

struct Shape {
  int keywords = 300;
  int days = 365;

  // This text is the file's identity: has_shape compares it byte for byte with the stored setting.
  // The defaults give "300 keywords x 365 daily checks x 100 results, v1".
  std::string text() const {
    return std::to_string(keywords) + " keywords x " + std::to_string(days) + " daily checks x " +
           std::to_string(kResults) + " results, v1";
  }
};

// The shape asked for by the environment.
inline Shape shape_from_env() {
  Shape shape;
  // A missing, zero or negative value keeps the default, and atoi of "abc" is 0, so "abc" also
  // keeps the default. "50x" reads as 50.
  const auto read = [](const char* name, int fallback) {
    const char* value = std::getenv(name);
    const int n = value != nullptr ? std::atoi(value) : 0;
    return n > 0 ? n : fallback;
  };
  shape.keywords = read("KORVANTA_BENCH_KEYWORDS", shape.keywords);
  shape.days = read("KORVANTA_BENCH_DAYS", shape.days);
  return shape;
}

// Writes the workspace: its own channel, 2 own and 1 other tracked video, 3 competitor
// channels. About 60% of checks hold an own result, most hold a competitor's; the rest of
// the results come from 2000 other channels.
inline bool generate(const std::filesystem::path& path, const Shape& shape) {
  // The database goes with its WAL and shared-memory files, so the new file starts with no journal
  // from an earlier one. A file that is absent is not an error here.
  std::filesystem::remove(path);
  std::filesystem::remove(path.string() + "-wal");
  std::filesystem::remove(path.string() + "-shm");
  auto opened = store::open_database(path);
  if (!opened) return fail(opened.error());
  store::Connection& db = *opened;
  if (auto ensured = store::ensure_read_schema(db); !ensured) return fail(ensured.error());
  // Writing with synchronous OFF inside one transaction speeds up the bulk insert. The transaction
  // opened here stays open through every prepared insert below and is committed only at the end.
  if (auto ran = db.execute_batch(R"sql(
    PRAGMA synchronous = OFF;
    BEGIN;
    INSERT INTO workspaces (id, name, channel_url, created_at)
      VALUES (1, 'Bench', 'https://www.youtube.com/@benchowner', '2025-01-01T00:00:00+00:00');
    INSERT INTO tracked_videos (workspace_id, video_id, is_own) VALUES
      (1, 'OwnVideo001', 1), (1, 'OwnVideo002', 1), (1, 'OtherVid001', 0);
    INSERT INTO competitor_channels (workspace_id, channel_url, label, created_at) VALUES
      (1, 'https://www.youtube.com/@rival1', 'Rival 1', '2025-01-01T00:00:00+00:00'),
      (1, 'https://www.youtube.com/@rival2', NULL, '2025-01-01T00:00:00+00:00'),
      (1, 'https://www.youtube.com/channel/UCrival3rival3rival3riv3', NULL,
       '2025-01-01T00:00:00+00:00');
  )sql");
      !ran) {
    return fail(ran.error());
  }
  auto keyword = db.prepare(
      "INSERT INTO keywords (workspace_id, keyword, location_code, language_code, created_at) "
      "VALUES (1, ?1, 2840, 'en', '2025-01-01T00:00:00+00:00')");
  auto check = db.prepare(
      "INSERT INTO checks (keyword_id, mode, status, posted_at, completed_at) "
      "VALUES (?1, 'standard', 'done', ?2, ?2)");
  auto item = db.prepare(
      "INSERT INTO check_items (check_id, rank, video_id, title, channel_name, channel_id, "
      "channel_url, views_count) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  // Any failed prepare is reported with the same generic message.
  if (!keyword || !check || !item) return fail(AppError::database("prepare failed"));

  // The fixed seed makes ranks, video ids and view counts repeat from run to run. pick(n) returns
  // a value from 0 to n-1.
  std::mt19937 random(365);
  const auto pick = [&](unsigned n) { return static_cast<int>(random() % n); };
  // Today's midnight on the system clock's UTC day, so the newest check falls on today at a random
  // minute.
  const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  for (int k = 0; k < shape.keywords; ++k) {
    keyword->reset();
    if (!keyword->bind(1, "keyword " + std::to_string(k)) || !keyword->run()) {
      return fail(db.failure());
    }
    const std::int64_t keyword_id = db.last_insert_rowid();
    // Days count down, so each keyword's checks are inserted oldest first. With 365 days, d runs
    // from 364 to 0.
    for (int d = shape.days - 1; d >= 0; --d) {
      const auto at = today - std::chrono::days(d) + std::chrono::minutes(pick(24 * 60));
      check->reset();
      if (!check->bind_all(keyword_id, util::format_rfc3339(at)) || !check->run()) {
        return fail(db.failure());
      }
      const std::int64_t check_id = db.last_insert_rowid();
      // own_at is a rank from 1 to 100 in about 6 checks of 10, and otherwise 0, which no rank
      // matches; rival_at is set the same way in about 8 of 10. If both land on the same rank, the
      // own result wins because it is tested first.
      const int own_at = pick(10) < 6 ? 1 + pick(kResults) : 0;
      const int rival_at = pick(10) < 8 ? 1 + pick(kResults) : 0;
      for (int rank = 1; rank <= kResults; ++rank) {
        // By default a result is a video from video1000000 to video1899999 on one of 2000 other
        // channels, with no channel id.
        std::string video = "video" + std::to_string(1000000 + pick(900000));
        std::optional<std::string> channel_id;
        std::string channel_url = "https://www.youtube.com/@channel" + std::to_string(pick(2000));
        if (rank == own_at) {
          // Half of the own results are the tracked OwnVideo001. The other half are untracked ids
          // from benchown100 to benchown999.
          video = pick(2) == 0 ? "OwnVideo001" : "benchown" + std::to_string(100 + pick(900));
          channel_url = "https://www.youtube.com/@BenchOwner";
        } else if (rank == rival_at) {
          // rival is 0, 1 or 2. Values 0 and 1 become @rival1 and @rival2; 2 becomes the third
          // competitor, given by channel id and /channel/ URL.
          const int rival = pick(3);
          if (rival == 2) {
            channel_id = "UCrival3rival3rival3riv3";
            channel_url = "https://www.youtube.com/channel/UCrival3rival3rival3riv3";
          } else {
            channel_url = "https://www.youtube.com/@rival" + std::to_string(rival + 1);
          }
        }
        item->reset();
        if (!item->bind_all(check_id, rank, video, "A video title " + std::to_string(rank),
                            "Channel name", channel_id, channel_url, std::int64_t{pick(100000)}) ||
            !item->run()) {
          return fail(db.failure());
        }
      }
    }
    // Progress is printed after every 50 keywords, that is after k = 49, 99, and so on.
    if (k % 50 == 49) std::fprintf(stderr, "  %d keywords written\n", k + 1);
  }
  keyword = store::Statement();
  check = store::Statement();
  item = store::Statement();
  // The shape is written inside the same transaction, so it becomes visible only together with the
  // data it describes.
  if (auto set = store::set_setting(db, kShapeKey, shape.text()); !set) return fail(set.error());
  // The TRUNCATE checkpoint moves the WAL into the database file and empties it. ANALYZE gathers
  // statistics for the query planner.
  if (auto ran = db.execute_batch("COMMIT; PRAGMA wal_checkpoint(TRUNCATE); ANALYZE;"); !ran) {
    return fail(ran.error());
  }
  return true;
}

inline bool has_shape(const std::filesystem::path& path, const Shape& shape) {
  // A missing file returns false without trying to open it.
  if (!std::filesystem::exists(path)) return false;
  auto db = store::open_database(path);
  if (!db) return false;
  auto stored = store::get_setting(*db, kShapeKey);
  // stored holds an optional value. The result is false on a read error, on an absent key, or on
  // text that differs.
  return stored && *stored && **stored == shape.text();
}

// Generates the file unless it already has the shape.
inline bool ensure_workspace(const std::filesystem::path& path, const Shape& shape) {
  if (has_shape(path, shape)) return true;
  std::fprintf(stderr, "generating %s (%s)...\n", path.c_str(), shape.text().c_str());
  const auto start = Clock::now();
  // Fails only when generation fails; the elapsed time goes to stderr.
  if (!generate(path, shape)) return false;
  std::fprintf(stderr, "generated in %.1f s\n", ms_since(start) / 1000);
  return true;
}

}  // namespace korvanta::bench
