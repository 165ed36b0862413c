// Backup, restore, showing a saved file and the diagnostics report, through the command
// layer.

#include <gtest/gtest.h>

#include <fstream>

#include "support/commands.hpp"

namespace korvanta {
namespace {

namespace fs = std::filesystem;

class FileCommands : public support::CommandTest {
 protected:
  static std::string quoted(const fs::path& path) { return json::to_json(path.string()); }
  void touch(const fs::path& path) { std::ofstream(path) << "x"; }
};

TEST_F(FileCommands, DiagnosticsOfAFreshDatabase) {
  EXPECT_EQ(ok("diagnostics"),
            json::to_json(
                std::string("Korvanta 0.2.3\n"
                            "System: linux (x86_64)\n"
                            "Data version: 7\n"
                            "DataForSEO connected: no\n"
                            "Anthropic key set: no\n"
                            "Workspaces: 0 \u00b7 keywords: 0 \u00b7 competitor channels: 0\n"
                            "Rank checks: 0 done, 0 waiting, 0 failed \u00b7 last done: never\n"
                            "Last check error: none\n"
                            "Daily checks: on \u00b7 menu bar mode: on \u00b7 notifications: on")));
}

TEST_F(FileCommands, DiagnosticsOfAUsedDatabase) {
  EXPECT_EQ(ok("save_credentials", R"({"login":"user","password":"hunter2-secret"})"), "null");
  store_.entries[{"app.korvanta.desktop", "anthropic"}] = "sk-ant-secret";
  run_sql(R"(
    INSERT INTO workspaces (id, name, channel_url, created_at)
      VALUES (1, 'Private name', 'https://www.youtube.com/@private', 't');
    INSERT INTO keywords (id, workspace_id, keyword, location_code, language_code, created_at)
      VALUES (1, 1, 'secret keyword', 2840, 'en', 't');
    INSERT INTO checks (keyword_id, mode, status, posted_at, completed_at)
      VALUES (1, 'live', 'done', 't', '2026-02-28T09:15:42.5+00:00');
    INSERT INTO checks (keyword_id, mode, status, posted_at, completed_at)
      VALUES (1, 'live', 'done', 't', '2026-03-01');
    INSERT INTO checks (keyword_id, mode, status, posted_at, error)
      VALUES (1, 'standard', 'failed', 't', 'Task failed: 40501');
    INSERT INTO checks (keyword_id, mode, status, posted_at) VALUES (1, 'standard', 'pending', 't');
    INSERT INTO settings (key, value) VALUES ('auto_check', '0'), ('notify_rank_changes', 'false');
  )");
  auto report = *json::parse_document<std::string>(ok("diagnostics"));
  EXPECT_EQ(report,
            "Korvanta 0.2.3\n"
            "System: linux (x86_64)\n"
            "Data version: 7\n"
            "DataForSEO connected: yes\n"
            "Anthropic key set: yes\n"
            "Workspaces: 1 \u00b7 keywords: 1 \u00b7 competitor channels: 0\n"
            "Rank checks: 2 done, 1 waiting, 1 failed \u00b7 last done: 2026-03-01\n"
            "Last check error: Task failed: 40501\n"
            "Daily checks: off \u00b7 menu bar mode: on \u00b7 notifications: on");
  for (const char* hidden : {"hunter2", "sk-ant", "Private", "private", "secret keyword"}) {
    EXPECT_EQ(report.find(hidden), std::string::npos) << hidden;
  }

  // The failed check with the highest id decides line 8, even with no text; the longer
  // completion time is cut to minutes; a table that cannot be counted shows -1.
  run_sql(R"(
    UPDATE checks SET completed_at = '2026-02-28T09:15:42.5+00:00' WHERE completed_at = '2026-03-01';
    INSERT INTO checks (keyword_id, mode, status, posted_at) VALUES (1, 'standard', 'failed', 't');
    DROP TABLE competitor_channels;
  )");
  report = *json::parse_document<std::string>(ok("diagnostics"));
  EXPECT_NE(report.find("competitor channels: -1\n"), std::string::npos) << report;
  EXPECT_NE(report.find("last done: 2026-02-28T09:15\n"), std::string::npos) << report;
  EXPECT_NE(report.find("Last check error: none\n"), std::string::npos) << report;

  poison_db();
  EXPECT_EQ(error("diagnostics"), "DB lock poisoned");
}

TEST_F(FileCommands, BackupThenRestoreThroughTheCommands) {
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(ok("create_workspace", R"({"name":"Kept"})"), "1");
  const fs::path first = downloads() / "Korvanta-backup-2026-03-01.korvanta";
  const fs::path second = downloads() / "Korvanta-backup-2026-03-01-2.korvanta";
  EXPECT_EQ(ok("backup_data"), quoted(first));
  EXPECT_EQ(ok("backup_data"), quoted(second));

  EXPECT_EQ(ok("create_workspace", R"({"name":"Later"})"), "2");
  EXPECT_EQ(ok("restore_data", "{\"path\":" + quoted(first) + "}"), "null");
  EXPECT_EQ(text_of("SELECT group_concat(name) FROM workspaces"), "Kept");
  EXPECT_EQ(text_of("SELECT value FROM settings WHERE key = 'rank_notify_since'"),
            "2026-03-01T12:00:00+00:00");

  // Refusals by name, before the file is opened.
  for (const char* name : {"b.KORVANTA", "b.korvanta.bak", "b.korvanta ", ".korvanta", "b",
                           "dir.korvanta/b", "b.korvant"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(error("restore_data", "{\"path\":" + quoted(downloads() / name) + "}"),
              "Choose a Korvanta backup file (.korvanta).");
  }
  // A path cut short at a NUL would name the first backup.
  EXPECT_EQ(error("restore_data", "{\"path\":" +
                                      quoted(first.string() + std::string(1, '\0') + ".korvanta") +
                                      "}"),
            "Choose a Korvanta backup file (.korvanta).");
  touch(downloads() / "text.korvanta");
  EXPECT_EQ(error("restore_data", "{\"path\":" + quoted(downloads() / "text.korvanta") + "}"),
            "That file isn't a Korvanta backup.");
  EXPECT_EQ(text_of("SELECT group_concat(name) FROM workspaces"), "Kept");

  context_.app.downloads_dir = []() -> Result<fs::path, std::string> {
    return unexpected(std::string("XDG_DOWNLOAD_DIR is not set"));
  };
  EXPECT_EQ(error("backup_data"),
            "Couldn't find the Downloads folder: XDG_DOWNLOAD_DIR is not set");
  poison_db();
  EXPECT_EQ(error("restore_data", "{\"path\":" + quoted(first) + "}"), "DB lock poisoned");
}

TEST_F(FileCommands, RevealShowsOnlyFilesDirectlyInDownloads) {
  fs::create_directory(downloads() / "sub");
  touch(downloads() / "report.html");
  touch(downloads() / "sub" / "inner.html");
  struct Case {
    std::string path;
    bool shown;
  };
  const std::string d = downloads().string();
  const Case cases[] = {
      {d + "/report.html", true},
      {d + "//report.html", true},
      {d + "/./report.html", true},
      {d + "/sub/inner.html", false},
      {d + "/sub/../report.html", true},
      {d + "/sub/../sub/inner.html", false},
      {d + "/gone.html", false},
      {d + "/", false},
      {d, false},
      {d + "/..", false},
      {d + "/.", false},
      {d + "/sub/..", false},
      {d + "/sub/.", false},
      {d + "/report.html/..", false},
      {d + "/report.html" + std::string(1, '\0') + "gone", false},
      {"report.html", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    revealed_.clear();
    auto answer = call("reveal_file", "{\"path\":" + json::to_json(c.path) + "}");
    if (c.shown) {
      EXPECT_TRUE(answer.ok) << answer.body;
      ASSERT_EQ(revealed_.size(), 1u);
      EXPECT_EQ(revealed_[0].string(), downloads().string() + "/report.html");
    } else {
      EXPECT_EQ(answer.body, "That file is no longer in Downloads.");
      EXPECT_TRUE(revealed_.empty());
    }
  }
  context_.app.reveal = [](const fs::path&) -> Result<void, std::string> {
    return unexpected(std::string("no file manager"));
  };
  EXPECT_EQ(error("reveal_file", "{\"path\":" + json::to_json(d + "/report.html") + "}"),
            "Couldn't open the folder: no file manager");
  context_.app.downloads_dir = []() -> Result<fs::path, std::string> {
    return unexpected(std::string("no Downloads folder"));
  };
  EXPECT_EQ(error("reveal_file", "{\"path\":" + json::to_json(d + "/report.html") + "}"),
            "no Downloads folder");
}

}  // namespace
}  // namespace korvanta
