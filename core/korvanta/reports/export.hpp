#pragma once

// The CSV export of a workspace's rank history, one line per completed check, and the
// naming of the files that the export and the client report write into Downloads.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "korvanta/error.hpp"
#include "korvanta/store/db.hpp"
#include "korvanta/util/clock.hpp"

namespace korvanta::reports {

struct RankHistoryCsv {
  std::string text;
  std::uint64_t rows = 0;  // check lines, the header not counted
};

// One keyword of the export.
struct ExportKeyword {
  std::int64_t id = 0;
  std::string keyword;
  std::int64_t location_code = 0;
};

// A row of "SELECT id, keyword, location_code FROM keywords …".
ExportKeyword export_keyword_from_row(const store::Row& row);

// The whole history as UTF-8 text with a byte order mark and CR LF line ends. The caller
// holds the Db lock for the whole call or reads in one snapshot.
Result<RankHistoryCsv> build_rank_history_csv(store::Connection& connection,
                                              std::int64_t workspace_id);

// One cell as written into the file: a text that a spreadsheet would read as a formula
// gets an apostrophe in front; a cell with a comma, a quote or a line break is quoted.
std::string csv_cell(std::string_view text);

// Every character that is not a letter or a number (of any script) replaced by "-".
std::string file_slug(std::string_view text);

// The workspace's name as a file-name stem: dashes between the words of `file_slug`, at
// most 40 characters; "workspace" when nothing is left.
std::string workspace_file_stem(std::string_view name);

// Writes the CSV text as "Korvanta-{stem}-rankings-{local date}.csv" in `folder`, or
// with "-2" … "-999" before the extension when that name is taken.
Result<std::filesystem::path> save_export_file(const std::filesystem::path& folder,
                                               std::string_view workspace_name,
                                               std::string_view csv,
                                               const util::Clock& clock = util::system_clock());

}  // namespace korvanta::reports
