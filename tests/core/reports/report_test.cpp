// The client report as a whole page, against a small workspace at a fixed time.

#include "korvanta/reports/report.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "core/rank/rank_fixture.hpp"

namespace korvanta::reports {
namespace {

// The kept copy of the whole page, under the test data directory given at build time. It is
// written and read in binary mode, so line endings stay byte-exact on every platform.
const std::filesystem::path kGolden = std::filesystem::path(KORVANTA_TEST_DATA) / "report.html";

class ClientReport : public support::RankFixture {
 protected:
  // Holds the database lock while the page is built and passes the fixture's clock, so every date
  // on the page comes from that fixed clock and not from wall time. A lock that cannot be taken
  // comes back as the error instead of a page.
  Result<std::string> build(std::int64_t workspace_id, std::int64_t days) {
    auto guard = store::lock_db(*db_);
    if (!guard) return unexpected(guard.error());
    return build_report_html(**guard, workspace_id, days, clock_);
  }

  // Records a test failure on error but still returns an empty string. Later find checks then fail
  // cleanly instead of reading a missing value.
  std::string page(std::int64_t workspace_id, std::int64_t days) {
    auto html = build(workspace_id, days);
    EXPECT_TRUE(html) << html.error().message();
    return html ? *html : "";
  }

  // Same as the fixture's keyword helper but with an explicit location code, so the sample can
  // spread keywords over several locations. The language is always en.
  std::int64_t keyword_at(std::int64_t workspace_id, const std::string& text,
                          std::int64_t location_code) {
    return insert(
        "INSERT INTO keywords (workspace_id, keyword, location_code, language_code, created_at) "
        "VALUES (?1, ?2, ?3, 'en', '2026-01-01T00:00:00+00:00')",
        workspace_id, text, location_code);
  }

  // A workspace whose name, channel link, keywords and competitor names all need
  // escaping, with every kind of change cell; the clock stands at 1 Mar 2026 12:00 UTC.
  std::int64_t sample_workspace() {
    const auto ws =
        insert("INSERT INTO workspaces (name, channel_url, created_at) VALUES (?1, ?2, ?3)",
               std::string("Tom & Jerry's <Bakery> \"EN\""),
               std::string("https://www.youtube.com/@tomjerry?a=<1>&b"),
               std::string("2026-01-01T00:00:00+00:00"));
    track_videos(ws);
    // The ranking goes 8, 5, 3. Only the 20 Feb check falls before the seven-day period of the
    // golden test: 1 Mar less 7 days is 22 Feb, the same arithmetic that puts the 30-day period at
    // 30 Jan.
    const auto bread = keyword(ws, "bread <recipe>");
    ranked(bread, "2026-02-20T10:00:00+00:00", 8, 10, 2);
    ranked(bread, "2026-02-25T10:00:00+00:00", 5, 10);
    ranked(bread, "2026-02-28T10:00:00+00:00", 3, 10, 1);
    const auto cake = keyword(ws, "cake & co");
    // Checked twice with no position, so the keyword is tracked but not ranking.
    ranked(cake, "2026-02-26T10:00:00+00:00", std::nullopt, 5);
    ranked(cake, "2026-02-27T10:00:00+00:00", std::nullopt, 5);
    // A keyword that is never checked at all.
    keyword(ws, "zeta");
    ranked(keyword(ws, "apple pie"), "2026-02-28T09:00:00+00:00", 12, 20);
    const auto donut = keyword(ws, "donut");
    ranked(donut, "2026-02-23T10:00:00+00:00", 35, 40);
    // The returned check id lets a competitor row, with quotes, an ampersand and angle brackets in
    // both title and channel, hang off the 27 Feb donut check.
    const auto late = ranked(donut, "2026-02-27T10:00:00+00:00", 30, 32);
    item(
        late,
        {33, kOtherVideo, "Donuts \"best\"", "Rival \"R\" & <Co>", std::nullopt, std::nullopt, {}});
    // A non-ASCII keyword whose only check, on 10 Feb, lies before the seven-day period.
    ranked(keyword_at(ws, "\u00E9clair", 2250), "2026-02-10T10:00:00+00:00", 4, 10);
    const auto granola = keyword_at(ws, "granola", 2826);
    // Granola falls from 2 to 6 and hummus loses its rank, giving drops beside bread's gain.
    ranked(granola, "2026-02-21T10:00:00+00:00", 2, 10);
    ranked(granola, "2026-02-28T10:00:00+00:00", 6, 10);
    const auto hummus = keyword_at(ws, "hummus", 2704);
    ranked(hummus, "2026-02-15T10:00:00+00:00", 3, 10);
    ranked(hummus, "2026-02-26T10:00:00+00:00", std::nullopt, 10);
    ranked(hummus, "2026-02-27T10:00:00+00:00", std::nullopt, 10);
    // A competitor result without a channel name shows its title.
    const auto icing = keyword_at(ws, "icing", 9999);
    const auto icing_check = check(icing, "2026-02-28T11:00:00+00:00");
    item(icing_check,
         {1, kOtherVideo, "Icing 'how to'", std::nullopt, std::nullopt, std::nullopt, {}});
    item(icing_check, {2, kOwnVideo, "mine", std::nullopt, std::nullopt, std::nullopt, {}});
    return ws;
  }
};

TEST_F(ClientReport, WholePageMatchesTheKeptCopy) {
  const std::string html = page(sample_workspace(), 7);
  // When the golden-update environment variable is set, the fresh page overwrites the kept copy
  // first. The comparison below then passes, and the new copy becomes the reference.
  if (std::getenv("KORVANTA_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(kGolden, std::ios::binary) << html;
  }
  std::ifstream in(kGolden, std::ios::binary);
  ASSERT_TRUE(in) << kGolden;
  // Reads the whole file byte for byte.
  const std::string golden(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(html, golden);
  // Nothing from the workspace reaches the page unescaped.
  EXPECT_EQ(html.find("<Bakery>"), std::string::npos);
  EXPECT_EQ(html.find("<recipe>"), std::string::npos);
  EXPECT_EQ(html.find("<Co>"), std::string::npos);
  EXPECT_EQ(html.find("<1>"), std::string::npos);
  EXPECT_EQ(html.find("'how to'"), std::string::npos);
  EXPECT_EQ(html.find("<script"), std::string::npos);
}

// The fixture's plain workspace has no keywords. Every count, summary and table still renders,
// with dashes where no value exists. The 30-day period runs from 30 Jan to the clock's 1 Mar.
TEST_F(ClientReport, AWorkspaceWithoutKeywordsHasAnEmptyTableAndNoCharts) {
  const std::string html = page(workspace(), 30);
  // Each fragment is searched separately under its own trace, so a failure names the fragment that
  // went missing.
  for (const std::string& part : {
           std::string("<h2>All keywords (0)</h2>"),
           std::string("    <tbody></tbody>\n"),
           std::string("<b>0 / 0</b><span>keywords ranking</span>"),
           std::string("<span>in the top 3 (\u2014)</span>"),
           std::string("<span>in the top 10 (\u2014)</span>"),
           std::string("<b>\u2014</b><span>average position</span>"),
           std::string("<div><div class=\"muted\">Gains</div><p class=\"muted\">None</p></div>"),
           std::string("<div><div class=\"muted\">Drops</div><p class=\"muted\">None</p></div>"),
           std::string("Changes appear once keywords have been checked on more than one day."),
           std::string("</section>\n\n  \n\n  <h2>Biggest changes</h2>"),
           std::string("a video from your tracked videos holds"),
           std::string("<title>Bakery \u00B7 Ranking report 2026-03-01</title>"),
           std::string("<div class=\"meta\">30 Jan 2026 \u2013 1 Mar 2026<br>Last 30 days</div>"),
           std::string("Generated by Korvanta on 1 Mar 2026, 12:00 UTC."),
       }) {
    SCOPED_TRACE(part);
    EXPECT_NE(html.find(part), std::string::npos);
  }
}

TEST_F(ClientReport, OneDayHasNoVisibilitySectionAndRanksShareOneScale) {
  // Two checks five days apart: the one-day period holds only the 1 Mar check, while the week
  // holds both.
  const auto ws = workspace();
  track_videos(ws);
  const auto kw = keyword(ws, "bread");
  ranked(kw, "2026-02-24T10:00:00+00:00", 35, 40);
  ranked(kw, "2026-03-01T08:00:00+00:00", 4, 10);
  // Only the last check is in a one-day period, on the scale of 20.
  const std::string day = page(ws, 1);
  EXPECT_EQ(day.find("Visibility over the period"), std::string::npos);
  // The exact y1 coordinate ties the drawing to the scale that each period's ranks set.
  EXPECT_NE(day.find("y1=\"13.421052631578947\""), std::string::npos) << day;
  // A week holds rank 35, which sets the scale.
  const std::string week = page(ws, 7);
  EXPECT_NE(week.find("Visibility over the period"), std::string::npos);
  EXPECT_NE(week.find("y1=\"8.823529411764707\""), std::string::npos) << week;
}

TEST_F(ClientReport, AnUnknownWorkspaceIsNotFound) {
  // An id with no workspace row yields this error rather than an empty page.
  auto html = build(999, 7);
  ASSERT_FALSE(html);
  EXPECT_EQ(html.error().message(), "Workspace not found");
}

}  // namespace
}  // namespace korvanta::reports
