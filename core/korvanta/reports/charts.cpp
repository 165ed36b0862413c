// The report's charts as inline SVG and the position and change cells of its table.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "korvanta/reports/report.hpp"

namespace korvanta::reports {

namespace {

// Trend chart geometry.
constexpr double kTrendWidth = 420;
constexpr double kTrendHeight = 140;
constexpr double kPlotLeft = 34;
constexpr double kPlotRight = kTrendWidth - 10;
// The plot sits in a 420 by 140 box with margins of 34 left, 10 right, 10 top and 18 bottom;
// kPlotWidth 376 equals kPlotRight minus kPlotLeft (410 − 34) and has to be changed by hand if
// either edge moves.
constexpr double kPlotWidth = 376;
constexpr double kPlotTop = 10;
constexpr double kPlotBottom = kTrendHeight - 18;
// 112 units tall, the distance from kPlotTop 10 down to kPlotBottom 122.
constexpr double kPlotHeight = kTrendHeight - 10 - 18;
// Axis numbers are right-aligned at x 28, left of the plot edge at 34, and drawn 3 units below
// their grid line so they sit level with it.
constexpr double kAxisLabelX = 28;
constexpr double kLabelOffset = 3;

// Sparkline geometry.
constexpr double kSparkWidth = 120;
constexpr double kSparkHeight = 28;
constexpr double kSparkInset = 3;
// A 3-unit inset on every side leaves a drawable span of 120 − 6 = 114 wide and 28 − 6 = 22 tall;
// a lone point is centred at x 60.
constexpr double kSparkSpanX = 114;
constexpr double kSparkSpanY = 22;
constexpr double kSparkMiddle = 60;
constexpr std::int64_t kGuideRank = 10;

// One coordinate pair with one decimal each, e.g. 34.0,122.0.
std::string point_text(double x, double y) { return one_decimal(x) + "," + one_decimal(y); }

}  // namespace

// The shortest text that reads back as the same double, so 420.0 becomes "420" and 0.5 stays
// "0.5".
std::string shortest_number(double value) {
  char buffer[32];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, written.ptr);
}

// Fixed notation with one decimal, e.g. 13.421 gives "13.4"; the buffer is large enough for the
// full integer part of any double.
std::string one_decimal(double value) {
  char buffer[400];
  const auto written =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
  return std::string(buffer, written.ptr);
}

std::string trend_svg(const std::vector<std::optional<double>>& values, double top, bool inverted,
                      std::string_view label) {
  const std::size_t n = values.size();
  // Fewer than two values give no chart at all, since the x step divides by n − 1.
  if (n < 2) return "";
  const double base = inverted ? 1 : 0;
  // Kept at least 1 so a top equal to base cannot divide by zero; inverted with top 1 gives range
  // 1 instead of 0.
  const double range = std::max(top - base, 1.0);
  const auto y_of = [&](double v) {
    const double f = (v - base) / range;
    // Inverted, base 1 sits at the top. Inverted with top 21 gives range 20, and value 11 gives f
    // 0.5, so y = 10 + 112 × 0.5 = 66; not inverted with top 100, value 50 lands at 122 − 56 = 66.
    return inverted ? kPlotTop + kPlotHeight * f : kPlotBottom - kPlotHeight * f;
  };

  std::string path;
  for (std::size_t i = 0; i < n; ++i) {
    if (!values[i]) continue;
    // x comes from the index, not from the count of present values, so a missing value leaves its
    // slot empty and the next present one joins the previous by a straight segment.
    const double x = static_cast<double>(i) * kPlotWidth / static_cast<double>(n - 1) + kPlotLeft;
    path += path.empty() ? 'M' : 'L';
    path += point_text(x, y_of(*values[i]));
  }

  std::vector<double> grid;
  // Candidates are base, half of top rounded, and top; one whose integer part matches an earlier
  // one is dropped, so inverted with top 1 keeps a single line at 1.
  for (const double g : {base, std::round(top / 2), top}) {
    const bool repeated = std::any_of(grid.begin(), grid.end(), [g](double earlier) {
      return std::trunc(earlier) == std::trunc(g);
    });
    if (!repeated) grid.push_back(g);
  }

  std::string svg = "<svg class=\"trend\" viewBox=\"0 0 " + shortest_number(kTrendWidth) + " " +
                    shortest_number(kTrendHeight) + "\" role=\"img\" aria-label=\"" +
                    html_escape(label) + "\">";
  for (const double g : grid) {
    const double y = y_of(g);
    svg += "<line x1=\"" + shortest_number(kPlotLeft) + "\" x2=\"" + shortest_number(kPlotRight) +
           "\" y1=\"" + one_decimal(y) + "\" y2=\"" + one_decimal(y) + "\" class=\"grid\"/>";
    svg += "<text x=\"" + shortest_number(kAxisLabelX) + "\" y=\"" + one_decimal(y + kLabelOffset) +
           "\" text-anchor=\"end\" class=\"axis\">" + (inverted ? "#" : "") + shortest_number(g) +
           "</text>";
  }
  svg += "<path d=\"" + path + "\" class=\"line\"/></svg>";
  return svg;
}

// Ranks 1 to scale run from the top inset down to the bottom, and a guide line marks rank 10.
std::string sparkline_svg(const std::vector<std::optional<std::int64_t>>& ranks,
                          std::int64_t scale) {
  const std::size_t n = ranks.size();
  if (n == 0) return "";
  // A scale of 1 would give a zero divisor, so 1 is used instead; every rank then clamps to 1 and
  // sits at the top inset.
  const double d = scale == 1 ? 1.0 : static_cast<double>(scale - 1);
  const auto y_of = [&](std::int64_t rank) {
    const double c =
        static_cast<double>(std::clamp<std::int64_t>(rank, 1, std::max<std::int64_t>(scale, 1)));
    return (c - 1) / d * kSparkSpanY + kSparkInset;
  };
  const auto x_of = [&](std::size_t i) {
    if (n == 1) return kSparkMiddle;
    return static_cast<double>(i) * kSparkSpanX / static_cast<double>(n - 1) + kSparkInset;
  };
  // With scale 20 the guide sits at 9 / 19 × 22 + 3 ≈ 13.42; with scale 5 it falls to rank 5, at
  // the bottom.
  const double y10 =
      static_cast<double>(std::min(scale, kGuideRank) - 1) / d * kSparkSpanY + kSparkInset;

  const std::string width = shortest_number(kSparkWidth);
  const std::string height = shortest_number(kSparkHeight);
  std::string svg = "<svg class=\"spark\" viewBox=\"0 0 " + width + " " + height + "\" width=\"" +
                    width + "\" height=\"" + height +
                    "\" role=\"img\" aria-label=\"Rank over the period\"><line x1=\"0\" y1=\"" +
                    shortest_number(y10) + "\" x2=\"" + width + "\" y2=\"" + shortest_number(y10) +
                    "\" class=\"top10\"/>";

  std::size_t i = 0;
  // Walks runs of consecutive present ranks; a missing rank ends a run, so gaps break the line
  // rather than bridging it.
  while (i < n) {
    if (!ranks[i]) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < n && ranks[end]) ++end;
    // A run of one cannot form a polyline, so it is drawn as a small dot.
    if (end - i == 1) {
      svg += "<circle cx=\"" + one_decimal(x_of(i)) + "\" cy=\"" + one_decimal(y_of(*ranks[i])) +
             "\" r=\"1.6\"/>";
    } else {
      svg += "<polyline points=\"";
      for (std::size_t j = i; j < end; ++j) {
        if (j > i) svg += ' ';
        svg += point_text(x_of(j), y_of(*ranks[j]));
      }
      svg += "\"/>";
    }
    i = end;
  }
  // The last rank gets a larger end marker over its own point, only when that rank is present.
  if (ranks[n - 1]) {
    svg += "<circle class=\"end\" cx=\"" + one_decimal(x_of(n - 1)) + "\" cy=\"" +
           one_decimal(y_of(*ranks[n - 1])) + "\" r=\"2.6\"/>";
  }
  svg += "</svg>";
  return svg;
}

std::string position_cell(std::optional<std::int64_t> own_rank) {
  if (own_rank) return "#" + std::to_string(*own_rank);
  return "<span class=\"muted\">not ranking</span>";
}

// No baseline reads new; a lost rank reads dropped out, a gained one now ranking, and otherwise
// the sign of row.change picks up, down or ±0.
std::string rank_change_cell(const ReportRow& row) {
  if (!row.baseline) return "<span class=\"muted\">new</span>";
  const bool had_rank = row.baseline->own_rank.has_value();
  if (!row.own_rank) {
    return had_rank ? "<span class=\"down\">dropped out</span>"
                    : "<span class=\"muted\">\u2014</span>";
  }
  if (!had_rank) return "<span class=\"up\">now ranking</span>";
  if (row.change > 0) return "<span class=\"up\">\u25B2 " + std::to_string(row.change) + "</span>";
  if (row.change < 0) {
    // The magnitude, without the sign (computed from the ranks so no negation can wrap).
    const std::uint64_t magnitude = static_cast<std::uint64_t>(*row.own_rank) -
                                    static_cast<std::uint64_t>(*row.baseline->own_rank);
    // For example, baseline #3 and now #7 give 7 − 3 = 4, shown as ▼ 4.
    return "<span class=\"down\">\u25BC " + std::to_string(magnitude) + "</span>";
  }
  return "<span class=\"muted\">\u00B1"
         "0</span>";
}

}  // namespace korvanta::reports
