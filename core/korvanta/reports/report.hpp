#pragma once

// The client report: one self-contained HTML page (its stylesheet inside, no scripts, no
// outside files) with a workspace's rank tracking over its last N days, for sending to a
// client or printing. The page's pieces, its charts and its table cells are free
// functions of their own so that each can be checked alone.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvanta/error.hpp"
#include "korvanta/records/rank.hpp"
#include "korvanta/store/db.hpp"
#include "korvanta/store/shared_db.hpp"
#include "korvanta/util/clock.hpp"

namespace korvanta::reports {

// The check that a keyword's change is measured from.
struct Baseline {
  std::optional<std::int64_t> own_rank;  // none: the check had no own result
};

// One keyword of the report's table.
struct ReportRow {
  std::optional<std::int64_t> own_rank;  // of the newest done check
  std::optional<Baseline> baseline;      // none: no check to compare with
  std::int64_t change = 0;               // baseline rank minus own rank, when both exist
  std::string keyword;
  std::string location;
  std::vector<std::optional<std::int64_t>> period_ranks;  // oldest first
  struct Competitor {
    std::int64_t rank = 0;
    std::string name;
  };
  std::optional<Competitor> competitor;
  bool checked = false;  // the keyword has a done check
};

// The whole page for `days` from 1 to 365 (checked by the caller, who holds the Db lock
// for the whole call or reads in one snapshot). An unknown workspace is "Workspace not
// found". `helpers_db` as for the visibility chart.
Result<std::string> build_report_html(store::Connection& connection, std::int64_t workspace_id,
                                      std::int64_t days,
                                      const util::Clock& clock = util::system_clock(),
                                      store::Db* helpers_db = nullptr);

// The first free one of "{base}.html", "{base}-2.html" … "{base}-{last}.html" in `folder`,
// created exclusively with `html` written into it; none when every name is taken; the
// operating system's error text when the file cannot be created or written.
Result<std::optional<std::filesystem::path>, std::string> create_report_file(
    const std::filesystem::path& folder, std::string_view base_name, std::string_view html,
    int last = 999);

// Numbers in the page: the shortest text that reads back as the same double (no point
// for a whole number), and one digit after the point (exact ties to even).
std::string shortest_number(double value);
std::string one_decimal(double value);

// Pieces of the page.
std::string html_escape(std::string_view text);
std::string report_date_text(std::chrono::system_clock::time_point time);  // "5 Mar 2026"
std::string percent_text(std::uint64_t whole, std::uint64_t part);
std::string average_position_text(std::optional<double> value, std::string_view fallback);
std::string muted_line(const std::optional<std::string>& text, std::string_view fallback);
enum class Direction { Gains, Drops };
std::string movers_list(const std::vector<records::Movement>& movements, Direction direction);
std::string movement_item(const records::Movement& movement, Direction direction);
std::vector<std::string> report_rank_rows(const std::vector<ReportRow>& rows, std::int64_t scale);

// Charts and cells. `trend_svg` draws one value per day (fewer than two: empty text) on a
// scale from 0 (1 when `inverted`, for ranks, with 1 at the top) to `top`;
// `sparkline_svg` draws a keyword's ranks of the period on a scale of 1 to `scale`.
std::string trend_svg(const std::vector<std::optional<double>>& values, double top, bool inverted,
                      std::string_view label);
std::string sparkline_svg(const std::vector<std::optional<std::int64_t>>& ranks,
                          std::int64_t scale);
std::string position_cell(std::optional<std::int64_t> own_rank);
std::string rank_change_cell(const ReportRow& row);

}  // namespace korvanta::reports
