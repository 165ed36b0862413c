// The report's charts, table cells and small texts.

#include <gtest/gtest.h>

#include "korvanta/reports/report.hpp"

namespace korvanta::reports {
namespace {

using Ranks = std::vector<std::optional<std::int64_t>>;
using Values = std::vector<std::optional<double>>;

// Builds the expected markup of one grid line that spans x 34 to 410 at height y, followed by its
// axis label aligned right at x 28. Every call here passes a label_y that is 3 below y.
std::string grid_line(const std::string& y, const std::string& label_y, const std::string& label) {
  return "<line x1=\"34\" x2=\"410\" y1=\"" + y + "\" y2=\"" + y +
         "\" class=\"grid\"/><text x=\"28\" y=\"" + label_y +
         "\" text-anchor=\"end\" class=\"axis\">" + label + "</text>";
}

// Fewer than two values draw nothing. With a top of 10 and no inversion, 0 maps to y 122 and 10 to
// y 10 across 112 units, and 5 lands at 122 − 56 = 66. The special characters of the label are
// escaped in aria-label.
TEST(TrendChart, NeedsTwoValuesAndSpansThePlotFromLeftToRight) {
  EXPECT_EQ(trend_svg({}, 10, false, "x"), "");
  EXPECT_EQ(trend_svg({4.0}, 10, false, "x"), "");
  EXPECT_EQ(trend_svg({0.0, 10.0}, 10, false, "a <b> & \"c\""),
            "<svg class=\"trend\" viewBox=\"0 0 420 140\" role=\"img\" "
            "aria-label=\"a &lt;b&gt; &amp; &quot;c&quot;\">" +
                grid_line("122.0", "125.0", "0") + grid_line("66.0", "69.0", "5") +
                grid_line("10.0", "13.0", "10") +
                "<path d=\"M34.0,122.0L410.0,10.0\" class=\"line\"/></svg>");
}

// Inverted, rank 1 sits at y 10 and rank 20 at y 122. Grid labels take a "#", and the #10 line
// lies at 10 + 9/19 × 112 ≈ 63.05, which is written as 63.1. The missing middle value adds no
// point, so the path joins the first and last x.
TEST(TrendChart, InvertedScaleOfTwentyPutsRankOneAtTheTop) {
  EXPECT_EQ(trend_svg({1.0, std::nullopt, 20.0}, 20, true, "Average position by day"),
            "<svg class=\"trend\" viewBox=\"0 0 420 140\" role=\"img\" "
            "aria-label=\"Average position by day\">" +
                grid_line("10.0", "13.0", "#1") + grid_line("63.1", "66.1", "#10") +
                grid_line("122.0", "125.0", "#20") +
                "<path d=\"M34.0,10.0L410.0,122.0\" class=\"line\"/></svg>");
}

// A top of 1 gives only the 0 and 1 lines. A top of 7 gives a middle line labelled 4 at y 58.0,
// which is 122 − 4/7 × 112. Values that are all missing still draw the grid but give an empty
// path.
TEST(TrendChart, GridValuesWithTheSameWholePartAppearOnce) {
  struct Case {
    double top;
    std::string expected_grid;
  };
  const Case cases[] = {
      {1, grid_line("122.0", "125.0", "0") + grid_line("10.0", "13.0", "1")},
      {7, grid_line("122.0", "125.0", "0") + grid_line("58.0", "61.0", "4") +
              grid_line("10.0", "13.0", "7")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.top);
    const std::string svg = trend_svg({std::nullopt, std::nullopt}, c.top, false, "t");
    EXPECT_EQ(svg, "<svg class=\"trend\" viewBox=\"0 0 420 140\" role=\"img\" aria-label=\"t\">" +
                       c.expected_grid + "<path d=\"\" class=\"line\"/></svg>");
  }
}

// For a scale of 20, the top-10 guide lies at 3 + 9/19 × 22 and is written with full double
// precision, while the points are written with one decimal. Rank 5 maps the same way to 3 + 4/19 ×
// 22 ≈ 7.6.
const std::string kSparkStart =
    "<svg class=\"spark\" viewBox=\"0 0 120 28\" width=\"120\" height=\"28\" role=\"img\" "
    "aria-label=\"Rank over the period\"><line x1=\"0\" y1=\"13.421052631578947\" x2=\"120\" "
    "y2=\"13.421052631578947\" class=\"top10\"/>";

// Points run from x 3 to 117; four values are 38 apart (3, 41, 79, 117), and a single value is
// centred at x 60. Rank 40 is drawn at 25, like rank 20, the bottom of a scale of 20. A point with
// gaps on both sides becomes a small circle. The larger end circle is drawn only when the last
// value is present.
TEST(Sparkline, DrawsRunsLonePointsAndTheEndPoint) {
  EXPECT_EQ(sparkline_svg({}, 20), "");
  EXPECT_EQ(sparkline_svg({1, 20, 40}, 20),
            kSparkStart +
                "<polyline points=\"3.0,3.0 60.0,25.0 117.0,25.0\"/>"
                "<circle class=\"end\" cx=\"117.0\" cy=\"25.0\" r=\"2.6\"/></svg>");
  EXPECT_EQ(sparkline_svg({5}, 20),
            kSparkStart +
                "<circle cx=\"60.0\" cy=\"7.6\" r=\"1.6\"/>"
                "<circle class=\"end\" cx=\"60.0\" cy=\"7.6\" r=\"2.6\"/></svg>");
  EXPECT_EQ(sparkline_svg({5, std::nullopt, 7, 8}, 20),
            kSparkStart +
                "<circle cx=\"3.0\" cy=\"7.6\" r=\"1.6\"/>"
                "<polyline points=\"79.0,9.9 117.0,11.1\"/>"
                "<circle class=\"end\" cx=\"117.0\" cy=\"11.1\" r=\"2.6\"/></svg>");
  EXPECT_EQ(sparkline_svg({5, 6, std::nullopt}, 20),
            kSparkStart + "<polyline points=\"3.0,7.6 60.0,8.8\"/></svg>");
}

// With a scale of 1, the guide is written as the integer 3, and rank 3 is drawn at the top just
// like rank 1.
TEST(Sparkline, AScaleOfOneDrawsEveryRankAtTheTop) {
  EXPECT_EQ(sparkline_svg({1, 3}, 1),
            "<svg class=\"spark\" viewBox=\"0 0 120 28\" width=\"120\" height=\"28\" role=\"img\" "
            "aria-label=\"Rank over the period\"><line x1=\"0\" y1=\"3\" x2=\"120\" y2=\"3\" "
            "class=\"top10\"/><polyline points=\"3.0,3.0 117.0,3.0\"/>"
            "<circle class=\"end\" cx=\"117.0\" cy=\"3.0\" r=\"2.6\"/></svg>");
}

TEST(ReportCells, PositionAndChangeFollowTheBaseline) {
  EXPECT_EQ(position_cell(7), "#7");
  EXPECT_EQ(position_cell(std::nullopt), "<span class=\"muted\">not ranking</span>");

  struct Case {
    std::optional<Baseline> baseline;
    std::optional<std::int64_t> own_rank;
    std::string cell;
  };
  // Without a baseline, the cell reads new whether or not there is a rank now. Change is the
  // baseline rank minus the current rank, so going from 8 to 5 is a rise of 3.
  const Case cases[] = {
      {std::nullopt, 4, "<span class=\"muted\">new</span>"},
      {std::nullopt, std::nullopt, "<span class=\"muted\">new</span>"},
      {Baseline{}, std::nullopt, "<span class=\"muted\">\u2014</span>"},
      {Baseline{6}, std::nullopt, "<span class=\"down\">dropped out</span>"},
      {Baseline{}, 3, "<span class=\"up\">now ranking</span>"},
      {Baseline{8}, 5, "<span class=\"up\">\u25B2 3</span>"},
      {Baseline{5}, 8, "<span class=\"down\">\u25BC 3</span>"},
      {Baseline{5}, 5, "<span class=\"muted\">\u00B10</span>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cell);
    ReportRow row;
    row.baseline = c.baseline;
    row.own_rank = c.own_rank;
    row.checked = true;
    // change is set only when both ranks are present, just as the report row holds it.
    if (c.baseline && c.baseline->own_rank && c.own_rank) {
      row.change = *c.baseline->own_rank - *c.own_rank;
    }
    EXPECT_EQ(rank_change_cell(row), c.cell);
  }
}

// The ampersand of an existing entity is escaped again. The time of day is dropped, so 23:00 still
// gives 5 Mar. Percentages are rounded to the nearest whole number, so 2/3 gives 67%, and a total
// of 0 gives the fallback. A whole average is shown without decimals, and 4.5 is shown as is.
TEST(ReportTexts, EscapingDatesPercentagesAndPositions) {
  EXPECT_EQ(html_escape("a&b<c>\"d\"'e'"), "a&amp;b&lt;c&gt;&quot;d&quot;&#39;e&#39;");
  EXPECT_EQ(html_escape("&lt;"), "&amp;lt;");
  using namespace std::chrono;
  EXPECT_EQ(report_date_text(sys_days(year{2026} / 3 / 5) + hours{23}), "5 Mar 2026");
  EXPECT_EQ(report_date_text(sys_days(year{2026} / 12 / 31)), "31 Dec 2026");
  EXPECT_EQ(percent_text(3, 1), "33%");
  EXPECT_EQ(percent_text(3, 2), "67%");
  EXPECT_EQ(percent_text(2, 1), "50%");
  EXPECT_EQ(percent_text(0, 0), "\u2014");
  EXPECT_EQ(average_position_text(12.0, "-"), "#12");
  EXPECT_EQ(average_position_text(4.5, "-"), "#4.5");
  EXPECT_EQ(average_position_text(std::nullopt, "\u2014"), "\u2014");
  EXPECT_EQ(muted_line(std::string("<x>"), ""), "<div class=\"muted\">&lt;x&gt;</div>");
  EXPECT_EQ(muted_line(std::nullopt, ""), "");
}

// An empty list gives None. Gains are marked up and drops down, and a missing rank on either side
// of the arrow reads not ranking.
TEST(ReportTexts, MoversListTheirRanksOrNone) {
  EXPECT_EQ(movers_list({}, Direction::Gains), "<p class=\"muted\">None</p>");
  const std::vector<records::Movement> moved = {{1, "a&b", 9, 2}, {2, "c", std::nullopt, 4}};
  EXPECT_EQ(movers_list(moved, Direction::Gains),
            "<ul class=\"movers\"><li><span>a&amp;b</span><span class=\"up\">#9 \u2192 #2</span>"
            "</li><li><span>c</span><span class=\"up\">not ranking \u2192 #4</span></li></ul>");
  EXPECT_EQ(movement_item({3, "d", 4, std::nullopt}, Direction::Drops),
            "<li><span>d</span><span class=\"down\">#4 \u2192 not ranking</span></li>");
}

}  // namespace
}  // namespace korvanta::reports
