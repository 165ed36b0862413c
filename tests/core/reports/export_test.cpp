// The CSV export: its cells, lines and file names, read back with a CSV reader.

#include "korvanta/reports/export.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "core/rank/rank_fixture.hpp"
#include "core/reports/csv_reader.hpp"

namespace korvanta::reports {
namespace {

using support::CsvRecord;

// The eleven column titles that every export must start with, in this order.
const CsvRecord kHeader = {"Checked at (UTC)",
                           "Keyword",
                           "Location",
                           "Your rank",
                           "Change",
                           "Your video",
                           "Your video URL",
                           "Top competitor rank",
                           "Top competitor video",
                           "Competitor channel",
                           "Results checked"};

// Reads in binary mode, so line endings come back exactly as written.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A leading =, +, -, @ or tab gets an apostrophe, which also turns the plain number -2 into text.
// A comma, quote, CR or LF makes the cell quoted, with inner quotes doubled. The guard is applied
// before the quoting, so =a,b becomes "'=a,b". Only the first character is looked at, which leaves
// 0 and a=b unchanged.
TEST(CsvCell, GuardsFormulasAndQuotesWhatNeedsIt) {
  struct Case {
    std::string text;
    std::string cell;
  };
  const Case cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"Top 10, ranked", "\"Top 10, ranked\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"=SUM(A1)", "'=SUM(A1)"},
      {"+3", "'+3"},
      {"-2", "'-2"},
      {"@cmd", "'@cmd"},
      {"\tx", "'\tx"},
      {"\rx", "\"'\rx\""},
      {"=a,b", "\"'=a,b\""},
      {"two\nlines", "\"two\nlines\""},
      {"0", "0"},
      {"a=b", "a=b"},
      {"Caf\u00E9", "Caf\u00E9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(csv_cell(c.text), c.cell);
  }
}

// A run of anything other than letters and digits becomes a single dash, and leading and trailing
// runs are trimmed. A name with nothing left gives workspace. The result is cut at 40 bytes after
// the dashes are placed, so 39 b's and " c" keep a trailing dash. The invalid byte 0xFF acts as a
// separator.
TEST(WorkspaceFileStem, KeepsLettersAndDigitsOfAnyScriptBetweenSingleDashes) {
  struct Case {
    std::string name;
    std::string stem;
  };
  const Case cases[] = {
      {"  My Channel!! (EN) ", "My-Channel-EN"},
      {"!!! ...", "workspace"},
      {"", "workspace"},
      {std::string(60, 'a'), std::string(40, 'a')},
      {"Caf\u00E9 Ni\u00F1o", "Caf\u00E9-Ni\u00F1o"},
      {"\u6771\u4EAC 2026", "\u6771\u4EAC-2026"},
      {std::string(39, 'b') + " c", std::string(39, 'b') + "-"},
      {"a\xFF"
       "b",
       "a-b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(workspace_file_stem(c.name), c.stem);
  }
  // file_slug also turns each separator into a dash and keeps the non-ASCII letter.
  EXPECT_EQ(file_slug("a b!\u00E9"), "a-b-\u00E9");
}

class RankHistoryCsvTest : public support::RankFixture {
 protected:
  // Builds the export under the database lock. A failure is recorded by the EXPECTs, and an empty
  // RankHistoryCsv is returned so that the test goes on to fail on its content.
  RankHistoryCsv build(std::int64_t workspace_id) {
    auto guard = store::lock_db(*db_);
    EXPECT_TRUE(guard);
    auto csv = build_rank_history_csv(**guard, workspace_id);
    EXPECT_TRUE(csv) << csv.error().message();
    return csv ? *csv : RankHistoryCsv{};
  }
};

// Only done checks give lines: ten checks minus one pending and one failed leave eight. Each
// change is measured against the previous done check, so 8 to 5 is "+3", which is written guarded
// as '+3. A rank after a check without one reads new, losing the rank reads dropped out, and two
// checks in a row without a rank leave the cell empty. Times are cut to the minute, so 14:03:59
// becomes 14:03. The second location is written as its bare code, 2250.
TEST_F(RankHistoryCsvTest, WritesOneLinePerDoneCheckWithChangesSinceThePreviousCheck) {
  const auto ws = workspace();
  track_videos(ws);
  const auto guitar = keyword(ws, "guitar");
  ranked(guitar, "2026-01-05T14:03:59+00:00", 8, 10, 2);
  ranked(guitar, "2026-01-06T14:03:00+00:00", 5, 10);
  check(guitar, std::nullopt, "pending");
  ranked(guitar, "2026-01-07T14:03:00+00:00", std::nullopt, 10, 1);
  check(guitar, std::nullopt, "failed", "boom");
  ranked(guitar, "2026-01-08T14:03:00+00:00", 4, 10);
  ranked(guitar, "2026-01-09T14:03:00+00:00", 4, 5);
  ranked(guitar, "2026-01-10T14:03:00+00:00", std::nullopt, 3);
  ranked(guitar, "2026-01-11T14:03:00+00:00", std::nullopt, 3);
  // Another location of the same keyword comes before it (by location code); a title that looks
  // like a formula, one with a comma and one with quotes; a competitor without a channel name.
  const auto other = insert(
      "INSERT INTO keywords (workspace_id, keyword, location_code, language_code, created_at) "
      "VALUES (?1, 'guitar', 2250, 'fr', '2026-01-01T00:00:00+00:00')",
      ws);
  const auto tricky = check(other, "2026-01-05T09:00:00+00:00");
  item(tricky, {1, kOtherVideo, "Top 10, ranked", std::nullopt, std::nullopt, std::nullopt, {}});
  item(tricky, {2, kOwnVideo, "=SUM(A1)", "Me", std::nullopt, std::nullopt, {}});
  item(tricky, {3, "filler00003", "say \"hi\"", "x", std::nullopt, std::nullopt, {}});
  // A keyword that sorts first but was never checked gives no line.
  keyword(ws, "accordion");

  const RankHistoryCsv csv = build(ws);
  EXPECT_EQ(csv.rows, 8u);
  ASSERT_TRUE(csv.text.starts_with("\xEF\xBB\xBF"));
  // The text starts with three marker bytes, which are skipped before the strict reader parses the
  // rest.
  const auto records = support::read_csv(std::string_view(csv.text).substr(3));
  ASSERT_TRUE(records) << csv.text;
  const std::string own_url = "https://www.youtube.com/watch?v=OwnVideo001";
  const std::vector<CsvRecord> expected = {
      kHeader,
      {"2026-01-05 09:00", "guitar", "2250", "2", "", "'=SUM(A1)", own_url, "1", "Top 10, ranked",
       "", "3"},
      {"2026-01-05 14:03", "guitar", "United States", "8", "", "title OwnVideo001", own_url, "2",
       "title OtherVid001", "name OtherVid001", "10"},
      {"2026-01-06 14:03", "guitar", "United States", "5", "'+3", "title OwnVideo001", own_url, "",
       "", "", "10"},
      {"2026-01-07 14:03", "guitar", "United States", "not in results", "dropped out", "", "", "1",
       "title OtherVid001", "name OtherVid001", "10"},
      {"2026-01-08 14:03", "guitar", "United States", "4", "new", "title OwnVideo001", own_url, "",
       "", "", "10"},
      {"2026-01-09 14:03", "guitar", "United States", "4", "0", "title OwnVideo001", own_url, "",
       "", "", "5"},
      {"2026-01-10 14:03", "guitar", "United States", "not in results", "dropped out", "", "", "",
       "", "", "3"},
      {"2026-01-11 14:03", "guitar", "United States", "not in results", "", "", "", "", "", "",
       "3"},
  };
  EXPECT_EQ(*records, expected);
  // The raw text of the guarded and quoted cells.
  EXPECT_NE(csv.text.find(",'+3,"), std::string::npos);
  EXPECT_NE(csv.text.find(",'=SUM(A1),"), std::string::npos);
  EXPECT_NE(csv.text.find(",\"Top 10, ranked\","), std::string::npos);
}

// A fall from 5 to 7 is written as -2 and guarded as '-2. The keyword is quoted with its quotes
// doubled and its accents kept. The competitor columns stay empty when there is no competitor.
TEST_F(RankHistoryCsvTest, AFallIsWrittenWithItsSignAndQuotesAreDoubled) {
  const auto ws = workspace();
  track_videos(ws);
  const auto kw = keyword(ws, "caf\u00E9 \"cr\u00E8me\"");
  ranked(kw, "2026-01-05T10:00:00+00:00", 5, 9);
  ranked(kw, "2026-01-06T10:00:00+00:00", 7, 9);
  const RankHistoryCsv csv = build(ws);
  EXPECT_EQ(
      csv.text,
      "\xEF\xBB\xBF"
      "Checked at (UTC),Keyword,Location,Your rank,Change,Your video,Your video URL,"
      "Top competitor rank,Top competitor video,Competitor channel,Results checked\r\n"
      "2026-01-05 10:00,\"caf\u00E9 \"\"cr\u00E8me\"\"\",United States,5,,title OwnVideo001,"
      "https://www.youtube.com/watch?v=OwnVideo001,,,,9\r\n"
      "2026-01-06 10:00,\"caf\u00E9 \"\"cr\u00E8me\"\"\",United States,7,'-2,title OwnVideo001,"
      "https://www.youtube.com/watch?v=OwnVideo001,,,,9\r\n");
}

// Pending and failed checks alone give only the header, with rows at 0.
TEST_F(RankHistoryCsvTest, KeywordsWithoutDoneChecksGiveTheHeaderOnly) {
  const auto ws = workspace();
  const auto kw = keyword(ws, "bread");
  check(kw, std::nullopt, "pending");
  check(kw, std::nullopt, "failed", "boom");
  const RankHistoryCsv csv = build(ws);
  EXPECT_EQ(csv.rows, 0u);
  const auto records = support::read_csv(std::string_view(csv.text).substr(3));
  ASSERT_TRUE(records);
  EXPECT_EQ(*records, std::vector<CsvRecord>{kHeader});
}

class SaveExportFile : public support::CommandTest {};

// The first save takes the bare name Korvanta-<stem>-rankings-<local date>.csv, and later numbers
// start at -2. A directory at -2 and a dangling link at -3 are skipped. The final check shows that
// the link's target was never created, so the save doesn't write through the link.
TEST_F(SaveExportFile, NamesTheFileAfterTheWorkspaceAndTakesTheNextFreeNumber) {
  const std::string date = util::format_local_date(clock_.now());
  const std::string base = "Korvanta-My-Channel-EN-rankings-" + date;
  auto first = save_export_file(downloads(), "  My Channel!! (EN) ", "one", clock_);
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(*first, downloads() / (base + ".csv"));
  // A name taken by something else than a regular file, a dangling link included, is
  // skipped and left alone.
  std::filesystem::create_directory(downloads() / (base + "-2.csv"));
  std::filesystem::create_symlink(dir_ / "nowhere", downloads() / (base + "-3.csv"));
  auto second = save_export_file(downloads(), "  My Channel!! (EN) ", "two", clock_);
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_EQ(*second, downloads() / (base + "-4.csv"));
  EXPECT_EQ(read_file(*first), "one");
  EXPECT_EQ(read_file(*second), "two");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "nowhere"));
}

// The bare name and -2 through -999 make 999 names, and with all of them taken the save refuses.
// No -1000 file is created and the files already there keep their content.
TEST_F(SaveExportFile, RefusesWhenEveryNameOfTheDayIsTaken) {
  const std::string base = "Korvanta-w-rankings-" + util::format_local_date(clock_.now());
  std::ofstream(downloads() / (base + ".csv")) << "kept";
  for (int n = 2; n <= 999; ++n) {
    std::ofstream(downloads() / (base + "-" + std::to_string(n) + ".csv")) << "kept";
  }
  auto saved = save_export_file(downloads(), "w", "new", clock_);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message(), "Too many exports with the same name today.");
  EXPECT_EQ(read_file(downloads() / (base + ".csv")), "kept");
  EXPECT_EQ(read_file(downloads() / (base + "-999.csv")), "kept");
  EXPECT_FALSE(std::filesystem::exists(downloads() / (base + "-1000.csv")));
}

// Saving into a folder that doesn't exist fails with the system's error text appended to the
// message.
TEST_F(SaveExportFile, AFolderThatCannotBeWrittenIsAFailedSave) {
  auto saved = save_export_file(dir_ / "missing", "w", "x", clock_);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message(), "Couldn't save the file: No such file or directory");
}

}  // namespace
}  // namespace korvanta::reports
