// The report and export commands through the command layer: their checks, their files in
// Downloads and the numbering of taken names, where nothing is ever overwritten.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "core/rank/rank_fixture.hpp"
#include "korvanta/json/json.hpp"

namespace korvanta {
namespace {

namespace fs = std::filesystem;

// Drives the report and export commands by name through the RankFixture command helpers, then
// checks both their answers and the files left in the Downloads folder. checked_workspace seeds a
// workspace with one keyword ranked on two days. downloads_unavailable swaps the folder lookup for
// one that always fails. The remaining helpers build argument JSON and read files back. The tests
// cover numbered names on the same day, the order in which the commands check the workspace, the
// data and the folder, and the poisoned database lock that stops both commands before any file is
// written.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// No escaping is applied, so this only matches answers for paths that contain no characters JSON
// would escape.
std::string quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

class ReportCommands : public support::RankFixture {
 protected:
  // Days are passed through unchecked so that tests can send 0 or negative values; for example,
  // (3, 7) gives {"workspaceId":3,"days":7}.
  std::string report_args(std::int64_t workspace_id, std::int64_t days) const {
    return R"({"workspaceId":)" + std::to_string(workspace_id) + R"(,"days":)" +
           std::to_string(days) + "}";
  }
  // Date part of every file name, taken from the fixture clock so that the expected names are
  // predictable within a test.
  std::string date() const { return util::format_local_date(clock_.now()); }
  // Counts every entry in downloads(), which lets tests assert that refusals write nothing and
  // that other files stay.
  std::size_t files_in_downloads() const {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(downloads()), fs::directory_iterator()));
  }
  // Replaces the app's folder lookup with one that always fails; its text "no such folder"
  // reappears inside the command's error message.
  void downloads_unavailable() {
    context_.app.downloads_dir = []() -> Result<fs::path, std::string> {
      return unexpected(std::string("no such folder"));
    };
  }
  // A workspace named "Bakery" with one keyword checked twice.
  std::int64_t checked_workspace() {
    const auto ws = workspace();
    track_videos(ws);
    const auto kw = keyword(ws, "bread");
    // The later check, position 2 after 4, is the row the export shows with a change of '+2.
    ranked(kw, "2026-02-27T10:00:00+00:00", 4, 10);
    ranked(kw, "2026-02-28T10:00:00+00:00", 2, 10);
    return ws;
  }
};

TEST_F(ReportCommands, ReportRefusesPeriodsOutsideOneToAYear) {
  const auto ws = checked_workspace();
  // Both out-of-range ends and a negative value get the same message; 1 and 365 are the inclusive
  // bounds and pass.
  for (const int days : {0, 366, -1}) {
    SCOPED_TRACE(days);
    EXPECT_EQ(error("create_report", report_args(ws, days)),
              "Choose a period between 1 and 365 days.");
  }
  for (const int days : {1, 365}) {
    SCOPED_TRACE(days);
    ok("create_report", report_args(ws, days));
  }
}

TEST_F(ReportCommands, ReportOfAnUnknownWorkspaceIsNotFoundEvenWithoutDownloads) {
  // With the folder lookup failing, an unknown id still gives "Workspace not found", so both
  // commands look up the workspace before the folder.
  downloads_unavailable();
  EXPECT_EQ(error("create_report", report_args(999, 7)), "Workspace not found");
  EXPECT_EQ(error("export_rank_history", workspace_args(999)), "Workspace not found");
}

TEST_F(ReportCommands, ReportsOfOneDayAreNumberedAndNeverOverwriteAFile) {
  const auto ws = checked_workspace();
  const std::string base = "Korvanta-report-Bakery-" + date();
  const fs::path first = downloads() / (base + ".html");
  // The first report of the day takes the bare name; each later one on the same day gets -2, -3
  // and so on, skipping any name already present.
  EXPECT_EQ(ok("create_report", report_args(ws, 7)), quoted(first));
  EXPECT_TRUE(read_file(first).starts_with("<!doctype html>\n"));
  EXPECT_TRUE(read_file(first).ends_with("</html>\n"));

  EXPECT_EQ(ok("create_report", report_args(ws, 7)), quoted(downloads() / (base + "-2.html")));
  // A file that someone else put under the next name stays as it is.
  std::ofstream(downloads() / (base + "-3.html")) << "mine";
  // -3 is already taken by a foreign file, so the next free number, 4, is used.
  EXPECT_EQ(ok("create_report", report_args(ws, 7)), quoted(downloads() / (base + "-4.html")));
  EXPECT_EQ(read_file(downloads() / (base + "-3.html")), "mine");
  // Three reports plus the foreign file; nothing was replaced.
  EXPECT_EQ(files_in_downloads(), 4u);
}

TEST_F(ReportCommands, ReportRefusesWhenEveryNameOfTheDayIsTaken) {
  const auto ws = checked_workspace();
  const std::string base = "Korvanta-report-Bakery-" + date();
  std::ofstream(downloads() / (base + ".html")) << "kept";
  // Together with the bare name this fills 999 names, so the command finds no free number on that
  // day.
  for (int n = 2; n <= 999; ++n) {
    std::ofstream(downloads() / (base + "-" + std::to_string(n) + ".html")) << "kept";
  }
  EXPECT_EQ(error("create_report", report_args(ws, 7)),
            "Too many reports with the same name today.");
  EXPECT_EQ(read_file(downloads() / (base + ".html")), "kept");
  // The refusal adds no file and leaves the existing ones intact.
  EXPECT_EQ(files_in_downloads(), 999u);
}

TEST_F(ReportCommands, ReportNeedsAFolderToWriteIn) {
  const auto ws = checked_workspace();
  downloads_unavailable();
  EXPECT_EQ(error("create_report", report_args(ws, 7)),
            "Couldn't find the Downloads folder: no such folder");
  // The folder is found but does not exist, so the failure comes from writing the file and carries
  // the system's error text instead of the lookup message.
  context_.app.downloads_dir = [this]() -> Result<fs::path, std::string> { return dir_ / "gone"; };
  EXPECT_EQ(error("create_report", report_args(ws, 7)),
            "Couldn't save the report: No such file or directory");
}

TEST_F(ReportCommands, ExportWritesTheHistoryAndAnswersItsPathAndRows) {
  const auto ws = checked_workspace();
  const std::string base = "Korvanta-Bakery-rankings-" + date();
  const fs::path first = downloads() / (base + ".csv");
  // Export answers an object with the written path and the number of rows, here the two done
  // checks.
  EXPECT_EQ(ok("export_rank_history", workspace_args(ws)),
            R"({"path":)" + quoted(first) + R"(,"rows":2})");
  const std::string csv = read_file(first);
  EXPECT_TRUE(
      csv.starts_with("\xEF\xBB\xBF"
                      "Checked at (UTC),Keyword,"));
  // Rows end in CRLF, and the change against the earlier check is written with a leading
  // apostrophe.
  EXPECT_NE(csv.find("\r\n2026-02-28 10:00,bread,United States,2,'+2,"), std::string::npos);

  std::ofstream(downloads() / (base + "-2.csv")) << "mine";
  // Export numbering works like the report's: -2 is taken, so the second export lands at -3 with
  // identical content.
  EXPECT_EQ(ok("export_rank_history", workspace_args(ws)),
            R"({"path":)" + quoted(downloads() / (base + "-3.csv")) + R"(,"rows":2})");
  EXPECT_EQ(read_file(downloads() / (base + "-2.csv")), "mine");
  EXPECT_EQ(read_file(downloads() / (base + "-3.csv")), csv);
}

TEST_F(ReportCommands, ExportWithoutDoneChecksWritesNothingAndNeedsNoFolder) {
  const auto ws = workspace();
  // The only check is still pending, so there is nothing done to export; the second call shows
  // that this refusal comes before any folder lookup.
  check(keyword(ws, "bread"), std::nullopt, "pending");
  EXPECT_EQ(error("export_rank_history", workspace_args(ws)),
            "Nothing to export yet: no completed rank checks in this workspace.");
  EXPECT_EQ(files_in_downloads(), 0u);
  downloads_unavailable();
  EXPECT_EQ(error("export_rank_history", workspace_args(ws)),
            "Nothing to export yet: no completed rank checks in this workspace.");
}

TEST_F(ReportCommands, ExportNeedsADownloadsFolder) {
  const auto ws = checked_workspace();
  downloads_unavailable();
  EXPECT_EQ(error("export_rank_history", workspace_args(ws)),
            "Couldn't find the Downloads folder: no such folder");
}

TEST_F(ReportCommands, APoisonedLockEndsBothCommands) {
  const auto ws = checked_workspace();
  // With the lock poisoned, both commands fail with the lock message, and the count shows that no
  // file was created.
  poison_db();
  EXPECT_EQ(error("create_report", report_args(ws, 7)), "DB lock poisoned");
  EXPECT_EQ(error("export_rank_history", workspace_args(ws)), "DB lock poisoned");
  EXPECT_EQ(files_in_downloads(), 0u);
}

TEST_F(ReportCommands, MissingArgumentsRefuseTheCall) {
  // Without days, argument decoding fails, and the message names both the key and the command.
  EXPECT_EQ(error("create_report", R"({"workspaceId":1})"),
            "invalid args `days` for command `create_report`: command create_report missing "
            "required key days");
}

}  // namespace
}  // namespace korvanta
