#include "korvanta/store/migrations.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace korvanta::store {

namespace {

constexpr std::string_view kStep1 = R"sql(
CREATE TABLE workspaces (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    channel_url TEXT,
    created_at TEXT NOT NULL
);
CREATE TABLE keywords (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    workspace_id INTEGER NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
    keyword TEXT NOT NULL,
    location_code INTEGER NOT NULL,
    language_code TEXT NOT NULL,
    created_at TEXT NOT NULL,
    UNIQUE (workspace_id, keyword, location_code, language_code)
);
CREATE TABLE tracked_videos (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    workspace_id INTEGER NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
    video_id TEXT NOT NULL,
    is_own INTEGER NOT NULL DEFAULT 1,
    label TEXT,
    UNIQUE (workspace_id, video_id)
);
CREATE TABLE rank_snapshots (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    keyword_id INTEGER NOT NULL REFERENCES keywords(id) ON DELETE CASCADE,
    video_id TEXT NOT NULL,
    rank INTEGER NOT NULL,
    source TEXT NOT NULL, -- 'youtube' | 'google_video'
    checked_at TEXT NOT NULL
);
CREATE INDEX idx_rank_kw_time ON rank_snapshots(keyword_id, checked_at);
CREATE TABLE api_calls (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    workspace_id INTEGER REFERENCES workspaces(id) ON DELETE SET NULL,
    endpoint TEXT NOT NULL,
    cost_usd REAL NOT NULL,
    status_code INTEGER NOT NULL,
    created_at TEXT NOT NULL
);
CREATE INDEX idx_api_calls_time ON api_calls(created_at);
CREATE TABLE settings (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
)sql";

constexpr std::string_view kStep2 = R"sql(
DROP TABLE rank_snapshots;
CREATE TABLE checks (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    keyword_id INTEGER NOT NULL REFERENCES keywords(id) ON DELETE CASCADE,
    mode TEXT NOT NULL, -- 'standard' | 'live'
    task_id TEXT,
    status TEXT NOT NULL, -- 'pending' | 'done' | 'failed'
    cost_usd REAL NOT NULL DEFAULT 0,
    error TEXT,
    posted_at TEXT NOT NULL,
    completed_at TEXT
);
CREATE INDEX idx_checks_kw ON checks(keyword_id, status, completed_at);
CREATE INDEX idx_checks_status ON checks(status);
CREATE TABLE check_items (
    check_id INTEGER NOT NULL REFERENCES checks(id) ON DELETE CASCADE,
    rank INTEGER NOT NULL,
    video_id TEXT NOT NULL,
    title TEXT NOT NULL,
    channel_name TEXT,
    channel_id TEXT,
    channel_url TEXT,
    views_count INTEGER
);
CREATE INDEX idx_check_items_check ON check_items(check_id);
)sql";

constexpr std::string_view kStep3 = R"sql(
CREATE TABLE explorations (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    keyword TEXT NOT NULL,
    location_code INTEGER NOT NULL,
    language_code TEXT NOT NULL,
    difficulty INTEGER NOT NULL,
    data TEXT NOT NULL, -- JSON: results, trend, difficulty breakdown
    cost_usd REAL NOT NULL,
    created_at TEXT NOT NULL
);
CREATE INDEX idx_explorations_time ON explorations(created_at);
)sql";

// Fetches of queued task results are free and are not kept in the ledger.
constexpr std::string_view kStep4 = R"sql(
DELETE FROM api_calls WHERE endpoint = 'serp/youtube/organic/task_get/advanced';
)sql";

constexpr std::string_view kStep5 = R"sql(
CREATE TABLE audits (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    video_id TEXT NOT NULL,
    keyword TEXT NOT NULL,
    title TEXT NOT NULL,
    location_code INTEGER NOT NULL,
    score INTEGER NOT NULL,
    data TEXT NOT NULL, -- JSON: video info, transcript summary, checks
    cost_usd REAL NOT NULL,
    created_at TEXT NOT NULL
);
CREATE INDEX idx_audits_time ON audits(created_at);
)sql";

constexpr std::string_view kStep6 = R"sql(
CREATE TABLE keyword_ideas (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    seed TEXT NOT NULL,
    location_code INTEGER NOT NULL,
    language_code TEXT NOT NULL,
    deep INTEGER NOT NULL,
    idea_count INTEGER NOT NULL,
    data TEXT NOT NULL,
    cost_usd REAL NOT NULL,
    created_at TEXT NOT NULL
);
CREATE INDEX idx_keyword_ideas_time ON keyword_ideas(created_at);
)sql";

constexpr std::string_view kStep7 = R"sql(
CREATE TABLE competitor_channels (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    workspace_id INTEGER NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
    channel_url TEXT NOT NULL,
    label TEXT,
    created_at TEXT NOT NULL,
    UNIQUE (workspace_id, channel_url)
);
)sql";

constexpr std::array<std::string_view, 7> kSteps = {kStep1, kStep2, kStep3, kStep4,
                                                    kStep5, kStep6, kStep7};

// Not a numbered step: ensured by the rank reads before their first statement.
// `check_marks` holds, per done check, what the rank read models need of its marked
// results (own rank, top competitor rank, number of results), together with the
// completion time and two fingerprints it was worked out for: `own_context` of the parts
// that decide the own marks (own channel, own videos), `context` of the whole ownership
// context. The own rank and the count hold while the time and `own_context` match, the
// competitor rank only while `context` matches too; otherwise the row is worked out again.
// Its rows lie in the order of a keyword's history, so a window of it is read in one sweep.
// `check_digests` holds, per done check and its completion time, what its results' marks
// depend on, a few bytes per result (see rank/digest.hpp): their ranks, their channels as
// ids of `result_channels` (each channel id and link once) and hashes of their video ids,
// so that the marks of every check can be worked out again under a new context without
// reading the results themselves.
constexpr std::string_view kReadSchema = R"sql(
CREATE INDEX IF NOT EXISTS idx_check_items_rank ON check_items(check_id, rank);
CREATE INDEX IF NOT EXISTS idx_checks_keyword ON checks(keyword_id);
CREATE TABLE IF NOT EXISTS check_marks (
    keyword_id INTEGER NOT NULL,
    completed_at TEXT NOT NULL,
    check_id INTEGER NOT NULL UNIQUE REFERENCES checks(id) ON DELETE CASCADE,
    context INTEGER NOT NULL,
    result_count INTEGER NOT NULL,
    own_rank INTEGER,
    competitor_rank INTEGER,
    own_context INTEGER,
    PRIMARY KEY (keyword_id, completed_at, check_id)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS result_channels (
    id INTEGER PRIMARY KEY,
    key TEXT NOT NULL UNIQUE,
    channel_id TEXT,
    channel_url TEXT
);
CREATE TABLE IF NOT EXISTS check_digests (
    check_id INTEGER PRIMARY KEY REFERENCES checks(id) ON DELETE CASCADE,
    completed_at TEXT NOT NULL,
    results BLOB NOT NULL
);
)sql";

}  // namespace

bool has_read_schema(Connection& connection) {
  const auto objects = connection.query_one(
      "SELECT COUNT(*) FROM sqlite_master WHERE name IN "
      "('idx_check_items_rank', 'idx_checks_keyword', 'check_marks', 'result_channels', "
      "'check_digests')",
      first_int64);
  if (!objects || *objects != 5) return false;
  const auto own_context = connection.query_one(
      "SELECT COUNT(*) FROM pragma_table_info('check_marks') WHERE name = 'own_context'",
      first_int64);
  return own_context && *own_context == 1;
}

Result<void> ensure_read_schema(Connection& connection) {
  if (auto ensured = connection.execute_batch(kReadSchema); !ensured) return ensured;
  // A cache made before the own fingerprint was kept gets its column; its rows, without
  // one, are worked out again when next read.
  auto columns = connection.query("PRAGMA table_info(check_marks)",
                                  [](const Row& row) { return row.text(1); });
  if (!columns) return unexpected(std::move(columns).error());
  if (std::find(columns->begin(), columns->end(), "own_context") != columns->end()) return {};
  return connection.execute_batch("ALTER TABLE check_marks ADD COLUMN own_context INTEGER");
}

std::span<const std::string_view> migration_steps() { return kSteps; }

Result<std::int64_t> schema_version(Connection& connection) {
  return connection.query_one("PRAGMA user_version", first_int64);
}

Result<void> run_migration_steps(Connection& connection, std::span<const std::string_view> steps) {
  const auto version = schema_version(connection);
  if (!version) return unexpected(version.error());
  // A negative version compares as a huge unsigned number: a file we don't know.
  const auto current = static_cast<std::uint64_t>(*version);
  if (current >= steps.size()) return {};
  for (std::size_t n = current + 1; n <= steps.size(); ++n) {
    auto transaction = Transaction::begin(connection);
    if (!transaction) return unexpected(std::move(transaction).error());
    if (auto ran = connection.execute_batch(steps[n - 1]); !ran) return ran;
    if (auto set = connection.execute_batch("PRAGMA user_version = " + std::to_string(n)); !set) {
      return set;
    }
    if (auto committed = transaction->commit(); !committed) return committed;
  }
  return {};
}

Result<void> run_migrations(Connection& connection) {
  return run_migration_steps(connection, migration_steps());
}

Result<Connection> open_database(const std::filesystem::path& path) {
  auto connection = Connection::open(path);
  if (!connection) return connection;
  // SQLite's own page cache of 2 MiB: the rank reads go through the read-only connections
  // of shared_db.cpp, and what the writer reads in a sweep (the start's check of the marks)
  // is not read again soon.
  if (auto set = connection->execute_batch("PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL;");
      !set) {
    return unexpected(std::move(set).error());
  }
  if (auto migrated = run_migrations(*connection); !migrated) {
    return unexpected(std::move(migrated).error());
  }
  return connection;
}

}  // namespace korvanta::store
