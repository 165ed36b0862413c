/*
 * Builds the client report page for one workspace and saves it under a numbered file name.
 * build_report_html reads the workspace row and reads the caller's clock once. It then asks the
 * rank module for the summary, the daily visibility and the keyword overview, and sweeps each
 * keyword's done checks through a single CheckReader to fill one ReportRow per keyword. The rows
 * are sorted and share one sparkline scale before they become table rows. The page is concatenated
 * from fixed markup, the helpers here and escaped database text; the location cell alone comes
 * from a fixed table and is not escaped.
 */
#include "korvanta/reports/report.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <utility>

#include "korvanta/rank/marks.hpp"
#include "korvanta/rank/overview.hpp"
#include "korvanta/rank/summary.hpp"
#include "korvanta/rank/visibility.hpp"
#include "korvanta/util/rfc3339.hpp"
#include "korvanta/util/unique_file.hpp"

namespace korvanta::reports {

namespace {

using std::chrono::system_clock;

// Turns the `days` argument into the period's start: 7 days is 604,800 seconds before now, at the
// same time of day, with no calendar alignment.
constexpr std::int64_t kSecondsPerDay = 86400;
// Lowest sparkline scale. With ranks of 3 and 5 only, every sparkline is drawn from 1 to 20; a
// single rank of 45 in any row raises the scale to 45 for all rows.
constexpr std::int64_t kMinSparkScale = 20;
// Lowest top of the inverted average-position chart; a worse average raises it (see
// visibility_section).
constexpr double kMinAverageTop = 20;

// Indexed by the month number minus one in report_date_text.
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Goes into the page's own <style> element, so the saved file needs no outside stylesheet; the
// class names here are the ones the builders below emit, and the print rule keeps a table row from
// breaking across pages.
constexpr std::string_view kStylesheet =
    "  :root { --ink:#16181d; --muted:#6a6f7b; --line:#e3e5ea; --soft:#f5f6f8; --accent:#d9722b; "
    "--up:#1f7a45; --down:#c0392b; }\n"
    "  * { box-sizing: border-box; }\n"
    "  body { margin: 0; background: #fff; color: var(--ink); font: 14px/1.5 -apple-system, "
    "\"Segoe UI\", Roboto, Helvetica, Arial, sans-serif; }\n"
    "  main { max-width: 960px; margin: 0 auto; padding: 40px 32px 56px; }\n"
    "  header { display: flex; justify-content: space-between; align-items: flex-end; gap: 24px; "
    "border-bottom: 3px solid var(--accent); padding-bottom: 16px; }\n"
    "  h1 { margin: 0; font-size: 28px; letter-spacing: -0.02em; }\n"
    "  h2 { font-size: 16px; margin: 32px 0 12px; }\n"
    "  .muted { color: var(--muted); }\n"
    "  .meta { text-align: right; color: var(--muted); font-size: 13px; }\n"
    "  .stats { display: grid; grid-template-columns: repeat(5, 1fr); gap: 10px; margin-top: "
    "24px; }\n"
    "  .stat { background: var(--soft); border-radius: 10px; padding: 12px 14px; }\n"
    "  .stat b { display: block; font-size: 24px; font-variant-numeric: tabular-nums; }\n"
    "  .stat span { color: var(--muted); font-size: 12px; }\n"
    "  .grid2 { display: grid; grid-template-columns: 1fr 1fr; gap: 24px; }\n"
    "  .movers { list-style: none; margin: 0; padding: 0; }\n"
    "  .movers li { display: flex; justify-content: space-between; gap: 12px; padding: 6px 0; "
    "border-bottom: 1px solid var(--line); }\n"
    "  .up { color: var(--up); font-weight: 600; }\n"
    "  .down { color: var(--down); font-weight: 600; }\n"
    "  table { width: 100%; border-collapse: collapse; }\n"
    "  th { text-align: left; font-size: 11px; text-transform: uppercase; letter-spacing: .05em; "
    "color: var(--muted); font-weight: 600; padding: 8px 8px; border-bottom: 2px solid "
    "var(--line); }\n"
    "  td { padding: 8px; border-bottom: 1px solid var(--line); vertical-align: middle; }\n"
    "  .num { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }\n"
    "  .kw { font-weight: 600; }\n"
    "  .spark { display: block; }\n"
    "  .spark polyline { fill: none; stroke: var(--accent); stroke-width: 1.6; stroke-linejoin: "
    "round; }\n"
    "  .spark circle { fill: var(--accent); }\n"
    "  .spark circle.end { fill: #fff; stroke: var(--accent); stroke-width: 1.6; }\n"
    "  .spark .top10 { stroke: var(--line); stroke-dasharray: 2 2; }\n"
    "  .trend { width: 100%; height: auto; display: block; }\n"
    "  .trend .grid { stroke: var(--line); stroke-dasharray: 2 3; }\n"
    "  .trend .axis { fill: var(--muted); font-size: 10px; }\n"
    "  .trend .line { fill: none; stroke: var(--accent); stroke-width: 2; stroke-linejoin: round; "
    "}\n"
    "  footer { margin-top: 32px; color: var(--muted); font-size: 12px; }\n"
    "  @media print { main { padding: 0; } tr { break-inside: avoid; } }\n";

// The location's country, "Other" for a code not listed.
std::string_view location_name(std::int64_t code) {
  // The code written in the table's Location cell; any code not listed, 0 included, shows "Other".
  switch (code) {
    case 2840:
      return "United States";
    case 2826:
      return "United Kingdom";
    case 2356:
      return "India";
    case 2036:
      return "Australia";
    case 2124:
      return "Canada";
    case 2704:
      return "Vietnam";
    default:
      return "Other";
  }
}

// Correct only for 0 to 99, which holds for the hours and minutes passed in; 9 gives "09".
std::string two_digits(unsigned value) {
  return std::string{static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
}

// "14 Dec 2026, 09:05 UTC".
std::string generated_text(system_clock::time_point time) {
  // Splits the time into its UTC day and the time since midnight; 09:05:42 gives "09:05", with the
  // seconds dropped rather than rounded.
  const auto day = std::chrono::floor<std::chrono::days>(time);
  const std::chrono::hh_mm_ss clock_time(std::chrono::floor<std::chrono::seconds>(time - day));
  return report_date_text(time) + ", " +
         two_digits(static_cast<unsigned>(clock_time.hours().count())) + ":" +
         two_digits(static_cast<unsigned>(clock_time.minutes().count())) + " UTC";
}

// A baseline rank minus the current rank; wraps instead of overflowing on absurd ranks.
std::int64_t rank_change(std::int64_t before, std::int64_t after) {
  // The subtraction is done in unsigned arithmetic, where wrap-around is defined, then cast back:
  // baseline 12, now 4 gives 8 (eight places gained); baseline 4, now 12 gives -8.
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(before) -
                                   static_cast<std::uint64_t>(after));
}

// A missing rank means no own video was in the results; 7 gives "#7".
std::string rank_text(const std::optional<std::int64_t>& rank) {
  return rank ? "#" + std::to_string(*rank) : "not ranking";
}

// The own ranks of a keyword's done checks: those of the period and the baseline.
Result<void> read_period(rank::CheckReader& reader, std::int64_t keyword_id,
                         system_clock::time_point period_start, ReportRow& row) {
  // Each check before period_start overwrites this, so with checks swept oldest first (the order
  // period_ranks keeps) it ends as the newest check before the period.
  std::optional<Baseline> before_period;
  bool first_in_period_set = false;
  Baseline first_in_period;
  auto swept = reader.sweep(keyword_id, "", rank::Need::Own,
                            [&](std::string_view completed_at, const rank::CheckMarks& marks) {
                              const auto time = util::parse_rfc3339(completed_at);
                              // A completed_at that does not parse is skipped, so that check
                              // counts neither as a baseline nor in the sparkline.
                              if (!time) return;
                              if (*time < period_start) {
                                before_period = Baseline{marks.own_rank};  // the newest so far
                              } else {
                                // The separate flag is needed because the first check's own_rank
                                // may be empty, so first_in_period cannot show by itself whether
                                // it was set.
                                if (!first_in_period_set)
                                  first_in_period = Baseline{marks.own_rank};
                                first_in_period_set = true;
                                // Unranked checks are added too, as empty entries, so the
                                // sparkline keeps one point slot per check.
                                row.period_ranks.push_back(marks.own_rank);
                              }
                            });
  // On a failed sweep the row may be partly filled; the caller returns the error and drops the
  // row.
  if (!swept) return swept;
  // The newest check before the period wins. Failing that, the first check inside the period is
  // used, but only when the period holds at least two checks, so a keyword checked once has no
  // baseline and no change.
  if (before_period) {
    row.baseline = before_period;
  } else if (row.period_ranks.size() >= 2) {
    row.baseline = first_in_period;
  }
  return {};
}

// With no compared_days the note says changes are still to come. When fewer days than asked were
// compared, e.g. 12 of 30, it reads "…the oldest check, 12 days ago." (1 gives "1 day"). Otherwise
// it names the period's start date.
std::string comparison_note(const records::RankSummary& summary, std::int64_t days,
                            system_clock::time_point period_start) {
  if (!summary.compared_days) {
    return "Changes appear once keywords have been checked on more than one day.";
  }
  const std::int64_t compared = *summary.compared_days;
  if (compared < days) {
    return "Changes compare with the oldest check, " + std::to_string(compared) + " day" +
           (compared == 1 ? "" : "s") + " ago.";
  }
  return "Changes compare with " + report_date_text(period_start) + ".";
}

// Fewer than two days gives empty text, which drops the heading too. The top-10 chart is scaled to
// the most keywords checked on any day. The average chart is inverted, topped by the larger of 20
// and the ceiling of the worst daily average: averages 12.4 and 23.2 give 24.
std::string visibility_section(const std::vector<records::VisibilityDay>& days) {
  if (days.size() < 2) return "";
  std::vector<std::optional<double>> top10;
  std::vector<std::optional<double>> average;
  // Starts at 1 so the top-10 chart's scale is never 0, even when no day had a checked keyword.
  std::uint64_t most_checked = 1;
  double average_top = kMinAverageTop;
  for (const auto& day : days) {
    top10.emplace_back(static_cast<double>(day.top10));
    most_checked = std::max(most_checked, day.checked);
    average.push_back(day.avg_rank);
    // A day without an average stays an empty entry in `average` and does not move average_top.
    if (day.avg_rank) average_top = std::max(average_top, std::ceil(*day.avg_rank));
  }
  // The "now" figures come from the last entry of `days`.
  const auto& last = days.back();
  return "<h2>Visibility over the period</h2>\n"
         "  <div class=\"grid2\">\n"
         "    <div><div class=\"muted\">Keywords in the top 10 \u00B7 now " +
         std::to_string(last.top10) + " of " + std::to_string(last.checked) + "</div>" +
         trend_svg(top10, static_cast<double>(most_checked), false,
                   "Keywords in the top 10 by day") +
         "</div>\n"
         "    <div><div class=\"muted\">Average position \u00B7 now " +
         average_position_text(last.avg_rank, "\u2014") + "</div>" +
         trend_svg(average, average_top, true, "Average position by day") +
         "</div>\n"
         "  </div>";
}

// Freezes the time read at the start, so every part of the report sees the same now.
class FrozenClock final : public util::Clock {
 public:
  explicit FrozenClock(system_clock::time_point time) : time_(time) {}
  // Returns the same instant on every call, so the summary and visibility helpers, which take a
  // Clock, measure their periods from the instant that period_start uses.
  system_clock::time_point now() const override { return time_; }

 private:
  system_clock::time_point time_;
};

}  // namespace

// Replaces the five characters that are special in HTML text and in quoted attributes; every other
// byte, UTF-8 sequences included, is copied unchanged. For example Tom's "A&B" becomes Tom&#39;s
// &quot;A&amp;B&quot;.
std::string html_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string report_date_text(system_clock::time_point time) {
  // The date is taken in UTC from whole days since the epoch: the day without a leading zero, the
  // month's short name and the full year.
  const std::chrono::year_month_day date(std::chrono::floor<std::chrono::days>(time));
  return std::to_string(static_cast<unsigned>(date.day())) + " " +
         std::string(kMonths[static_cast<unsigned>(date.month()) - 1]) + " " +
         std::to_string(static_cast<int>(date.year()));
}

std::string percent_text(std::uint64_t whole, std::uint64_t part) {
  // A zero total gives a dash instead of dividing by zero. Adding half the total before the
  // division rounds half up: 1 of 3 is (100 + 1) / 3 = 33 → "33%", and 2 of 3 is (200 + 1) / 3 =
  // 67 → "67%".
  if (whole == 0) return "\u2014";
  return std::to_string((part * 100 + whole / 2) / whole) + "%";
}

std::string average_position_text(std::optional<double> value, std::string_view fallback) {
  // 4.5 gives "#4.5" and 7.0 gives "#7", per shortest_number.
  if (value) return "#" + shortest_number(*value);
  return std::string(fallback);
}

std::string muted_line(const std::optional<std::string>& text, std::string_view fallback) {
  // Only the text is escaped; the fallback is returned as given, so callers pass either markup or
  // an empty string.
  if (text) return "<div class=\"muted\">" + html_escape(*text) + "</div>";
  return std::string(fallback);
}

// The direction only picks the colour class; either side may read "not ranking". A gain from 12 to
// 4 shows "#12 → #4" in the "up" class.
std::string movement_item(const records::Movement& movement, Direction direction) {
  return "<li><span>" + html_escape(movement.keyword) + "</span><span class=\"" +
         (direction == Direction::Gains ? "up" : "down") + "\">" + rank_text(movement.before) +
         " \u2192 " + rank_text(movement.after) + "</span></li>";
}

std::string movers_list(const std::vector<records::Movement>& movements, Direction direction) {
  // An empty list shows a muted "None" rather than an empty <ul>.
  if (movements.empty()) return "<p class=\"muted\">None</p>";
  std::string items;
  for (const auto& movement : movements) items += movement_item(movement, direction);
  return "<ul class=\"movers\">" + items + "</ul>";
}

// One <tr> per row, in the rows' order. Position and Change are filled only for checked keywords.
// A period without a single ranked check shows "not ranking" instead of an empty chart. Every
// sparkline gets the same `scale`, so their heights compare across rows.
std::vector<std::string> report_rank_rows(const std::vector<ReportRow>& rows, std::int64_t scale) {
  std::vector<std::string> out;
  out.reserve(rows.size());
  for (const auto& row : rows) {
    const bool ranked_in_period = std::any_of(row.period_ranks.begin(), row.period_ranks.end(),
                                              [](const auto& rank) { return rank.has_value(); });
    out.push_back("<tr><td class=\"kw\">" + html_escape(row.keyword) + "</td><td>" + row.location +
                  "</td><td class=\"num\">" +
                  (row.checked ? position_cell(row.own_rank)
                               : "<span class=\"muted\">not checked yet</span>") +
                  "</td><td class=\"num\">" + (row.checked ? rank_change_cell(row) : "") +
                  "</td><td>" +
                  (ranked_in_period ? sparkline_svg(row.period_ranks, scale)
                                    : "<span class=\"muted\">not ranking</span>") +
                  "</td><td>" +
                  (row.competitor ? "#" + std::to_string(row.competitor->rank) + " \u00B7 " +
                                        html_escape(row.competitor->name)
                                  : "<span class=\"muted\">\u2014</span>") +
                  "</td></tr>");
  }
  return out;
}

Result<std::string> build_report_html(store::Connection& connection, std::int64_t workspace_id,
                                      std::int64_t days, const util::Clock& clock,
                                      store::Db* helpers_db) {
  // The workspace is read first, so an unknown id fails with "Workspace not found" before any
  // other query runs.
  auto workspace = connection.query(
      "SELECT name, channel_url FROM workspaces WHERE id = ?1",
      [](const store::Row& row) { return std::pair(row.text(0), row.optional_text(1)); },
      workspace_id);
  if (!workspace) return unexpected(std::move(workspace).error());
  if (workspace->empty()) return unexpected(AppError::message("Workspace not found"));
  const auto& [name, channel_url] = workspace->front();

  // The caller's clock is read exactly once; every time on the page, and the periods used inside
  // the rank helpers, derive from this instant.
  const FrozenClock frozen(clock.now());
  const system_clock::time_point now = frozen.now();
  const system_clock::time_point period_start = now - std::chrono::seconds(days * kSecondsPerDay);

  // A failure in any of the three reads ends the build with that error; no partial page is
  // returned.
  auto summary = rank::summarize_ranks(connection, workspace_id, days, frozen);
  if (!summary) return unexpected(std::move(summary).error());
  auto visibility = rank::visibility_by_day(connection, workspace_id, days, frozen, helpers_db);
  if (!visibility) return unexpected(std::move(visibility).error());
  auto overview = rank::load_keyword_overview(connection, workspace_id);
  if (!overview) return unexpected(std::move(overview).error());

  // One reader serves every keyword. keyword_ids lists the ids in overview order so the reader can
  // be given the ones still to come.
  auto reader = rank::CheckReader::open(connection, workspace_id);
  if (!reader) return unexpected(std::move(reader).error());
  std::vector<ReportRow> rows;
  rows.reserve(overview->size());
  std::vector<std::int64_t> keyword_ids;
  for (const auto& keyword : *overview) keyword_ids.push_back(keyword.id);
  for (const auto& keyword : *overview) {
    // Runs once, after the first keyword's row is done: subspan(1) passes the remaining ids,
    // without the first. With a single keyword it never runs.
    if (rows.size() == 1) {
      reader->work_ahead_if_worth_it(helpers_db, std::span(keyword_ids).subspan(1), "");
    }
    ReportRow row;
    row.own_rank = keyword.own_rank;
    row.keyword = keyword.keyword;
    row.location = std::string(location_name(keyword.location_code));
    // Depends only on last_checked_at. An unchecked keyword shows "not checked yet" and an empty
    // Change cell.
    row.checked = keyword.last_checked_at.has_value();
    if (keyword.competitor_rank) {
      // The competitor's name is its channel, else its title, else empty text.
      row.competitor = ReportRow::Competitor{
          *keyword.competitor_rank,
          keyword.competitor_channel.value_or(keyword.competitor_title.value_or(""))};
    }
    if (auto read = read_period(*reader, keyword.id, period_start, row); !read) {
      return unexpected(std::move(read).error());
    }
    // Change is set only when both the baseline and the current rank exist. A keyword that was
    // unranked at the baseline keeps change 0.
    if (row.baseline && row.baseline->own_rank && row.own_rank) {
      row.change = rank_change(*row.baseline->own_rank, *row.own_rank);
    }
    rows.push_back(std::move(row));
  }
  // Called once, after every keyword has been swept.
  reader->flush();

  // Ranked keywords come first by rank ascending, then unranked ones by keyword in byte order. The
  // sort is stable, so equal ranks keep overview order. For example ranks 3, 1, none "apple", none
  // "Zoo" sort as 1, 3, "Zoo", "apple".
  std::stable_sort(rows.begin(), rows.end(), [](const ReportRow& a, const ReportRow& b) {
    if (a.own_rank && b.own_rank) return *a.own_rank < *b.own_rank;
    if (a.own_rank || b.own_rank) return a.own_rank.has_value();
    return a.keyword < b.keyword;
  });
  std::int64_t scale = kMinSparkScale;
  for (const auto& row : rows) {
    for (const auto& rank : row.period_ranks) {
      if (rank) scale = std::max(scale, *rank);
    }
  }
  std::string table_rows;
  for (const auto& line : report_rank_rows(rows, scale)) {
    // Lines are joined with newlines between them and none after the last.
    if (!table_rows.empty()) table_rows += '\n';
    table_rows += line;
  }

  const std::string title = name + " \u00B7 Ranking report " +
                            util::format_utc_date(std::chrono::floor<std::chrono::days>(now));
  // The footer's wording depends only on whether the workspace has a channel URL.
  const std::string subject = channel_url ? "your channel" : "your tracked videos";
  const auto& s = *summary;

  std::string page;
  // Reserves room for the fixed markup plus the table so most appends need no reallocation; the
  // page may still grow past it.
  page.reserve(8192 + table_rows.size());
  page +=
      "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  page += "<title>" + html_escape(title) + "</title>\n";
  page += "<style>\n";
  page += kStylesheet;
  page +=
      "</style>\n</head>\n<body>\n<main>\n  <header>\n    <div>\n"
      "      <div class=\"muted\">Ranking report</div>\n";
  page += "      <h1>" + html_escape(name) + "</h1>\n";
  // With no channel URL the empty fallback leaves a blank indented line.
  page += "      " + muted_line(channel_url, "") + "\n";
  page += "    </div>\n";
  page += "    <div class=\"meta\">" + report_date_text(period_start) + " \u2013 " +
          report_date_text(now) + "<br>Last " + std::to_string(days) + " days</div>\n";
  page += "  </header>\n\n  <section class=\"stats\">\n";
  page += "    <div class=\"stat\"><b>" + std::to_string(s.ranking) + " / " +
          std::to_string(s.checked) + "</b><span>keywords ranking</span></div>\n";
  // Both percentages divide by the checked count; 4 of 9 gives "44%".
  page += "    <div class=\"stat\"><b>" + std::to_string(s.top3) + "</b><span>in the top 3 (" +
          percent_text(s.checked, s.top3) + ")</span></div>\n";
  page += "    <div class=\"stat\"><b>" + std::to_string(s.top10) + "</b><span>in the top 10 (" +
          percent_text(s.checked, s.top10) + ")</span></div>\n";
  page += "    <div class=\"stat\"><b>" + average_position_text(s.avg_rank, "\u2014") +
          "</b><span>average position</span></div>\n";
  page += "    <div class=\"stat\"><b>" + std::to_string(s.improved) + " \u25B2 \u00B7 " +
          std::to_string(s.declined) + " \u25BC</b><span>keywords up \u00B7 down</span></div>\n";
  page += "  </section>\n\n";
  // Empty when there are fewer than two days; only blank lines are left then.
  page += "  " + visibility_section(*visibility) + "\n\n";
  page += "  <h2>Biggest changes</h2>\n  <div class=\"grid2\">\n";
  page += "    <div><div class=\"muted\">Gains</div>" + movers_list(s.winners, Direction::Gains) +
          "</div>\n";
  page += "    <div><div class=\"muted\">Drops</div>" + movers_list(s.losers, Direction::Drops) +
          "</div>\n";
  page += "  </div>\n";
  page +=
      "  <p class=\"muted\">" + html_escape(comparison_note(s, days, period_start)) + "</p>\n\n";
  page += "  <h2>All keywords (" + std::to_string(rows.size()) + ")</h2>\n  <table>\n";
  page +=
      "    <thead><tr><th>Keyword</th><th>Location</th><th class=\"num\">Position</th>"
      "<th class=\"num\">Change</th><th>Last " +
      std::to_string(days) + " days</th><th>Top competitor</th></tr></thead>\n";
  page += "    <tbody>" + table_rows + "</tbody>\n  </table>\n\n  <footer>\n";
  page += "    Position is the best place a video from " + subject +
          " holds in YouTube search results for the keyword, from the most recent check.\n";
  page +=
      "    \"Not ranking\" means none of its videos were in the results. Dashed line in the "
      "charts: position 10.\n";
  page += "    Generated by Korvanta on " + generated_text(now) + ".\n";
  page += "  </footer>\n</main>\n</body>\n</html>\n";
  return page;
}

Result<std::optional<std::filesystem::path>, std::string> create_report_file(
    const std::filesystem::path& folder, std::string_view base_name, std::string_view html,
    int last) {
  const std::string base(base_name);
  // The name function gives n = 1 the bare base and any other n a "-n" suffix ("report.html",
  // "report-2.html"). Trying the numbers up to `last` is up to write_numbered_file.
  return util::write_numbered_file(
      folder,
      [&base](int n) { return n == 1 ? base + ".html" : base + "-" + std::to_string(n) + ".html"; },
      html, last);
}

}  // namespace korvanta::reports
