// The client report and the CSV export: read in one snapshot beside the Db lock, then
// written into the Downloads folder, each under a name that nothing has yet. A path
// that is not UTF-8 reaches the page with U+FFFD in place of its odd bytes (the JSON
// writer's rule).

#include <filesystem>

#include "korvanta/commands/handlers.hpp"
#include "korvanta/commands/rank_reads.hpp"
#include "korvanta/commands/reply.hpp"
#include "korvanta/records/core.hpp"
#include "korvanta/reports/export.hpp"
#include "korvanta/reports/report.hpp"
#include "korvanta/util/rfc3339.hpp"

namespace korvanta::commands {

namespace {

// Inclusive bounds on the "days" input of create_report, so 0, a negative count or 366 is refused
// before anything is read.
constexpr std::int64_t kMinReportDays = 1;
constexpr std::int64_t kMaxReportDays = 365;

// The workspace's name; any failure of the lookup is "Workspace not found".
Result<std::string> workspace_name(store::Connection& connection, std::int64_t workspace_id) {
  auto name = connection.query_one(
      "SELECT name FROM workspaces WHERE id = ?1",
      [](const store::Row& row) { return row.text(0); }, workspace_id);
  if (!name) return unexpected(AppError::message("Workspace not found"));
  return name;
}

// Turns the app's Downloads lookup into a Result whose error text names this step, so the page can
// tell a missing folder apart from a failed write.
Result<std::filesystem::path> downloads_folder(const AppHandle& app) {
  auto folder = app.downloads_dir();
  if (!folder) {
    return unexpected(
        AppError::message("Couldn't find the Downloads folder: " + std::move(folder).error()));
  }
  return std::move(*folder);
}

}  // namespace

// Checks the inputs, reads the workspace name and the report HTML inside one read_ranks call, and
// only after that read has returned looks up the folder and writes the file.
Answer create_report(Context& context, Inputs& in) {
  AppHandle* app = in.app();
  store::Db* db = in.db();
  const auto workspace_id = in.get<std::int64_t>("workspaceId");
  const auto days = in.get<std::int64_t>("days");
  // Both inputs are read before this one check, so a single refusal covers any of them.
  if (in.refusal()) return refused(in);
  if (days < kMinReportDays || days > kMaxReportDays) {
    return reply_error(AppError::message("Choose a period between 1 and 365 days."));
  }
  // Carries the name and the HTML out of the lambda together, so both come from the same read.
  struct Built {
    std::string name;
    std::string html;
  };
  // The lambda stops at the first failure, and read_ranks hands that error back as its own result.
  auto built = read_ranks(context, *db, [&](store::Connection& connection) -> Result<Built> {
    auto name = workspace_name(connection, workspace_id);
    if (!name) return unexpected(std::move(name).error());
    auto html = reports::build_report_html(connection, workspace_id, days, context.clock, db);
    if (!html) return unexpected(std::move(html).error());
    return Built{std::move(*name), std::move(*html)};
  });
  if (!built) return reply_error(built.error());

  auto folder = downloads_folder(*app);
  if (!folder) return reply_error(folder.error());
  // The file's base name is the fixed prefix, the workspace's file stem and today's local date;
  // create_report_file chooses a name not yet taken that starts from this base.
  const std::string base = "Korvanta-report-" + reports::workspace_file_stem(built->name) + "-" +
                           util::format_local_date(context.clock.now());
  // The result has two levels: an error means the disk write failed, and an empty value means no
  // free name was left for this base.
  auto written = reports::create_report_file(*folder, base, built->html);
  if (!written) {
    return reply_error(AppError::message("Couldn't save the report: " + written.error()));
  }
  if (!*written) {
    return reply_error(AppError::message("Too many reports with the same name today."));
  }
  // The page receives the saved file's path as text.
  return reply_value((*written)->string());
}

Answer export_rank_history(Context& context, Inputs& in) {
  AppHandle* app = in.app();
  store::Db* db = in.db();
  const auto workspace_id = in.get<std::int64_t>("workspaceId");
  if (in.refusal()) return refused(in);
  struct Built {
    std::string name;
    reports::RankHistoryCsv csv;
  };
  auto built = read_ranks(context, *db, [&](store::Connection& connection) -> Result<Built> {
    auto name = workspace_name(connection, workspace_id);
    if (!name) return unexpected(std::move(name).error());
    auto csv = reports::build_rank_history_csv(connection, workspace_id);
    if (!csv) return unexpected(std::move(csv).error());
    return Built{std::move(*name), std::move(*csv)};
  });
  if (!built) return reply_error(built.error());
  // A history with no rows is refused before the Downloads folder is looked up, so no empty file
  // is written.
  if (built->csv.rows == 0) {
    return reply_error(
        AppError::message("Nothing to export yet: no completed rank checks in this workspace."));
  }
  auto folder = downloads_folder(*app);
  if (!folder) return reply_error(folder.error());
  // Unlike the report, the export passes the raw workspace name and the clock, and
  // save_export_file builds the file name itself.
  auto saved = reports::save_export_file(*folder, built->name, built->csv.text, context.clock);
  if (!saved) return reply_error(saved.error());
  // The reply carries the saved path together with the number of exported rows.
  return reply_value(records::ExportResult{saved->string(), built->csv.rows});
}

}  // namespace korvanta::commands
