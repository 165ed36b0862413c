/*
 * Builds a workspace's rank history as CSV text and saves it under a dated, numbered file name.
 * build_rank_history_csv lists the workspace's keywords and opens one CheckReader for the
 * workspace. It then loads each keyword's history and writes one line per check, comparing each
 * check with the previous one for the same keyword. Every cell passes through csv_cell, and
 * save_export_file derives the name through file_slug and workspace_file_stem.
 */
#include "korvanta/reports/export.hpp"

#include <optional>
#include <utility>
#include <vector>

#include "korvanta/rank/channel.hpp"
#include "korvanta/rank/marks.hpp"
#include "korvanta/rank/overview.hpp"
#include "korvanta/util/text.hpp"
#include "korvanta/util/unique_file.hpp"

namespace korvanta::reports {

namespace {

// Written first so spreadsheet programs read the file as UTF-8.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";
// Eleven column names; build_rank_history_csv fills its cells vector in this order.
constexpr std::string_view kHeader =
    "Checked at (UTC),Keyword,Location,Your rank,Change,Your video,Your video URL,"
    "Top competitor rank,Top competitor video,Competitor channel,Results checked";
constexpr std::size_t kStemCharacters = 40;
constexpr int kMaxNumber = 999;

// The country of a location code, else the code in decimal.
std::string location_text(std::int64_t code) {
  // Only these six codes are named; any other prints as its number, e.g. 1234 stays "1234".
  switch (code) {
    case 2036:
      return "Australia";
    case 2124:
      return "Canada";
    case 2356:
      return "India";
    case 2704:
      return "Vietnam";
    case 2826:
      return "United Kingdom";
    case 2840:
      return "United States";
    default:
      return std::to_string(code);
  }
}

// The first `count` characters of a UTF-8 text (a malformed byte counts as one).
std::string_view first_characters(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < count && pos < text.size(); ++n) util::next_code_point(text, pos);
  return text.substr(0, pos);
}

// "2026-01-05T14:03:00+00:00" as "2026-01-05 14:03".
std::string checked_at_text(std::string_view completed_at) {
  // Every T is replaced, then the first 16 characters are kept: date, space, hours and minutes.
  std::string text(completed_at);
  for (char& c : text) {
    if (c == 'T') c = ' ';
  }
  return std::string(first_characters(text, 16));
}

// Carried from one check to the next of the same keyword.
struct Previous {
  bool seen = false;  // the keyword had a check before this one
  std::optional<std::int64_t> own_rank;
};

// Change is previous rank minus current, so #8 to #5 gives +3 and #5 to #8 gives -3; a keyword's
// first check gets an empty cell.
std::string change_text(const Previous& previous, std::optional<std::int64_t> own_rank) {
  if (!previous.seen) return "";
  if (own_rank && previous.own_rank) {
    // Wraps instead of overflowing on absurd stored ranks.
    const auto change = static_cast<std::int64_t>(static_cast<std::uint64_t>(*previous.own_rank) -
                                                  static_cast<std::uint64_t>(*own_rank));
    if (change == 0) return "0";
    return (change > 0 ? "+" : "") + std::to_string(change);
  }
  // Ranked now but not before reads new; dropped out is the reverse, and unranked both times stays
  // empty.
  if (own_rank) return "new";
  if (previous.own_rank) return "dropped out";
  return "";
}

// Joins the quoted cells with commas and ends the line with CRLF.
void append_line(std::string& out, const std::vector<std::string>& cells) {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) out += ',';
    out += csv_cell(cells[i]);
  }
  out += kLineEnd;
}

}  // namespace

// Expects id, keyword, location_code in that order, as the query below selects them.
ExportKeyword export_keyword_from_row(const store::Row& row) {
  return ExportKeyword{row.int64(0), row.text(1), row.int64(2)};
}

Result<RankHistoryCsv> build_rank_history_csv(store::Connection& connection,
                                              std::int64_t workspace_id) {
  auto keywords = connection.query(
      "SELECT id, keyword, location_code FROM keywords WHERE workspace_id = ?1 "
      "ORDER BY keyword, location_code",
      export_keyword_from_row, workspace_id);
  // Any error here, from the reader or from a history load returns at once, discarding the text
  // built so far.
  if (!keywords) return unexpected(std::move(keywords).error());
  auto reader = rank::CheckReader::open(connection, workspace_id);
  if (!reader) return unexpected(std::move(reader).error());

  RankHistoryCsv csv;
  csv.text += kByteOrderMark;
  csv.text += kHeader;
  csv.text += kLineEnd;
  // One vector of eleven cells is reused for every line; each pass overwrites all eleven, so
  // nothing carries over.
  std::vector<std::string> cells(11);
  for (const auto& keyword : *keywords) {
    auto history = rank::load_check_history(*reader, keyword.id);
    if (!history) return unexpected(std::move(history).error());
    const std::string location = location_text(keyword.location_code);
    // Reset per keyword so the first check of each keyword shows no change.
    Previous previous;
    for (const auto& check : *history) {
      const auto& own = check.own;
      const auto& competitor = check.competitor;
      const std::optional<std::int64_t> own_rank = own ? std::optional(own->rank) : std::nullopt;
      cells[0] = checked_at_text(check.checked_at);
      cells[1] = keyword.keyword;
      cells[2] = location;
      // A check with no own result still gets a line, with not in results in place of the rank.
      cells[3] = own ? std::to_string(own->rank) : "not in results";
      cells[4] = change_text(previous, own_rank);
      cells[5] = own ? own->title : "";
      cells[6] = own ? std::string(rank::kYoutubeOrigin) + "/watch?v=" + own->video_id : "";
      cells[7] = competitor ? std::to_string(competitor->rank) : "";
      cells[8] = competitor ? competitor->title : "";
      cells[9] = competitor ? competitor->channel_name.value_or("") : "";
      cells[10] = std::to_string(check.result_count);
      append_line(csv.text, cells);
      ++csv.rows;
      // Stored after the line is written, so change_text always compares with the check before.
      previous = Previous{true, own_rank};
    }
  }
  reader->flush();
  return csv;
}

// Text starting with =, +, -, @, tab or CR gets a leading apostrophe so a spreadsheet takes it as
// text, not a formula; this also turns a change of -3 into '-3.
std::string csv_cell(std::string_view text) {
  std::string cell;
  if (!text.empty()) {
    const char first = text.front();
    if (first == '=' || first == '+' || first == '-' || first == '@' || first == '\t' ||
        first == '\r') {
      cell += '\'';
    }
  }
  cell += text;
  // Only cells holding a comma, quote, LF or CR are wrapped, with each inner quote doubled, so a"b
  // becomes "a""b".
  if (cell.find_first_of(",\"\n\r") == std::string::npos) return cell;
  std::string quoted = "\"";
  for (const char c : cell) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

// Keeps each letter or digit code point as its original bytes and turns every other code point
// into one dash, so My Shop! becomes My-Shop-.
std::string file_slug(std::string_view text) {
  std::string slug;
  slug.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t c = util::next_code_point(text, pos);
    if (util::is_letter_or_number(c)) {
      slug += text.substr(start, pos - start);
    } else {
      slug += '-';
    }
  }
  return slug;
}

// Splitting on dashes and rejoining the non-empty pieces collapses runs and trims both ends: My
// Shop! gives My--Shop- and then My-Shop; a name with no letters or digits gives workspace.
std::string workspace_file_stem(std::string_view name) {
  const std::string slug = file_slug(name);
  std::string joined;
  std::size_t start = 0;
  // <= lets the piece after the last dash be taken; start then steps past the end and the loop
  // stops.
  while (start <= slug.size()) {
    std::size_t end = slug.find('-', start);
    if (end == std::string::npos) end = slug.size();
    if (end > start) {
      if (!joined.empty()) joined += '-';
      joined.append(slug, start, end - start);
    }
    start = end + 1;
  }
  if (joined.empty()) return "workspace";
  // Cut after joining, so the stem is at most 40 characters and can end in a dash if the cut lands
  // just after one.
  return std::string(first_characters(joined, kStemCharacters));
}

Result<std::filesystem::path> save_export_file(const std::filesystem::path& folder,
                                               std::string_view workspace_name,
                                               std::string_view csv, const util::Clock& clock) {
  // The name is Korvanta-<stem>-rankings-<local date>, with .csv added first and then -2.csv,
  // -3.csv and so on up to 999 when a name is taken.
  const std::string base = "Korvanta-" + workspace_file_stem(workspace_name) + "-rankings-" +
                           util::format_local_date(clock.now());
  auto written = util::write_numbered_file(
      folder,
      [&base](int n) { return n == 1 ? base + ".csv" : base + "-" + std::to_string(n) + ".csv"; },
      csv, kMaxNumber);
  // The outer result carries a write failure; an empty inner value means every name up to 999 was
  // taken.
  if (!written) return unexpected(AppError::message("Couldn't save the file: " + written.error()));
  if (!*written) return unexpected(AppError::message("Too many exports with the same name today."));
  return std::move(**written);
}

}  // namespace korvanta::reports
