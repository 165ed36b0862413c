/*
 * Tests the RFC 3339 helpers. format_rfc3339 writes a system_clock time in UTC with a +00:00
 * offset, now_rfc3339 does the same for the current time, and parse_rfc3339 reads such a text back
 * to an instant or yields nothing. The cases pin the fraction rules, the accepted offsets and
 * separators, and the edges of what the clock can hold.
 */
#include "korvanta/util/rfc3339.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace korvanta::util {
namespace {

using namespace std::chrono;

TEST(Rfc3339, FractionOnlyWhenNotZeroInThreeSixOrNineDigits) {
  const auto base = sys_days{year{2026} / December / 14} + 5h + 52min + 50s;
  struct Case {
    nanoseconds sub;
    std::string text;
  };
  // The fraction is left out when zero and otherwise written in the fewest of 3, 6 or 9 digits
  // that hold it exactly. So 500ms gives .500, 120us is not a whole number of milliseconds and
  // needs six digits, and 100ns needs nine.
  const std::vector<Case> cases = {
      {0ns, "2026-12-14T05:52:50+00:00"},
      {500ms, "2026-12-14T05:52:50.500+00:00"},
      {1ms, "2026-12-14T05:52:50.001+00:00"},
      {120us, "2026-12-14T05:52:50.000120+00:00"},
      {123456us, "2026-12-14T05:52:50.123456+00:00"},
      {100ns, "2026-12-14T05:52:50.000000100+00:00"},
      {999999999ns, "2026-12-14T05:52:50.999999999+00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(format_rfc3339(system_clock::time_point(
                  duration_cast<system_clock::duration>(base.time_since_epoch() + c.sub))),
              c.text);
  }
}

TEST(Rfc3339, DatesPadAndMidnightIsZeroHours) {
  EXPECT_EQ(format_rfc3339(sys_days{year{2024} / February / 29}), "2024-02-29T00:00:00+00:00");
  EXPECT_EQ(format_rfc3339(sys_days{year{1970} / January / 1}), "1970-01-01T00:00:00+00:00");
  EXPECT_EQ(format_rfc3339(sys_days{year{2026} / January / 5} + 23h + 59min + 59s),
            "2026-01-05T23:59:59+00:00");
}

TEST(Rfc3339, NowHasTheStoredForm) {
  // The optional fraction allows only the three widths the formatter writes.
  const std::regex form(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.(\d{3}|\d{6}|\d{9}))?\+00:00)");
  const auto text = now_rfc3339();
  EXPECT_TRUE(std::regex_match(text, form)) << text;
}

TEST(Rfc3339, ParsesStoredAndOtherwiseOffsetTimesToTheInstantTheyName) {
  const auto base = sys_days(2026y / 3 / 1) + 12h;
  struct Case {
    const char* text;
    std::optional<system_clock::time_point> expected;
  };
  // The offset is subtracted to reach UTC, so 13:30 at +01:30 and 07:00 at -05:00 name the same
  // instant as 12:00 in UTC. A day that the year lacks, a missing offset, an empty fraction, hour
  // 24 and a trailing blank are all refused.
  const Case cases[] = {
      {"2026-03-01T12:00:00+00:00", base},
      {"2026-03-01T12:00:00Z", base},
      {"2026-03-01T13:30:00+01:30", base},
      {"2026-03-01T07:00:00-05:00", base},
      {"2026-03-01T12:00:00.250+00:00", base + 250ms},
      {"2026-03-01T12:00:00.123456789+00:00", base + 123456789ns},
      {"2026-02-29T12:00:00+00:00", std::nullopt},
      {"2026-03-01 12:00:00+00:00", base},  // a blank may stand for the "T"
      {"2026-03-01T12:00:00", std::nullopt},
      {"2026-03-01T12:00:00.+00:00", std::nullopt},
      {"2026-03-01T24:00:00+00:00", std::nullopt},
      {"2026-03-01T12:00:00+00:00 ", std::nullopt},
      {"last tuesday", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_rfc3339(c.text), c.expected);
  }
  // The cast to the clock's own duration lets the round trip compare exactly.
  const auto now = time_point_cast<system_clock::duration>(base + 5ns);
  EXPECT_EQ(parse_rfc3339(format_rfc3339(now)), now);
}

TEST(Rfc3339, TimesOutsideTheClocksReachAreUnreadable) {
  struct Case {
    const char* text;
    std::optional<sys_seconds> expected;
  };
  // The readable range is judged after the offset is applied. A local time written before the
  // first readable second can still name an instant inside the range, while a one-minute negative
  // offset pushes the last readable second out of it.
  const Case cases[] = {
      {"0000-01-01T00:00:00+00:00", std::nullopt},
      {"1066-10-14T09:00:00+00:00", std::nullopt},
      {"1677-09-21T00:12:44+00:00", std::nullopt},
      {"1677-09-21T00:12:45+00:00", sys_days(1677y / 9 / 21) + 12min + 45s},
      {"1677-09-21T01:12:45+01:00", sys_days(1677y / 9 / 21) + 12min + 45s},
      {"1677-09-21T00:12:45-01:00", sys_days(1677y / 9 / 21) + 1h + 12min + 45s},
      {"2262-04-11T23:47:15+00:00", sys_days(2262y / 4 / 11) + 23h + 47min + 15s},
      {"2262-04-11T23:47:15-00:01", std::nullopt},
      {"2262-04-11T23:47:16+00:00", std::nullopt},
      {"2262-04-12T00:47:15+01:00", sys_days(2262y / 4 / 11) + 23h + 47min + 15s},
      {"2263-01-01T00:00:00+00:00", std::nullopt},
      {"9999-12-31T23:59:59.999999999+00:00", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<system_clock::time_point> expected = c.expected;
    EXPECT_EQ(parse_rfc3339(c.text), expected);
  }
  // The last readable second still takes a full nine-digit fraction and formats back unchanged.
  const auto last = parse_rfc3339("2262-04-11T23:47:15.999999999+00:00");
  ASSERT_TRUE(last);
  EXPECT_EQ(format_rfc3339(*last), "2262-04-11T23:47:15.999999999+00:00");
  // On the first day the day's start lies outside the clock's reach.
  const auto first = parse_rfc3339("1677-09-21T00:12:45.000000001+00:00");
  ASSERT_TRUE(first);
  EXPECT_EQ(format_rfc3339(*first), "1677-09-21T00:12:45.000000001+00:00");
  // A time late on that first day formats with its date intact and a three-digit fraction.
  EXPECT_EQ(format_rfc3339(sys_days(1677y / 9 / 21) + 23h + 59min + 59s + 500ms),
            "1677-09-21T23:59:59.500+00:00");
}

}  // namespace
}  // namespace korvanta::util
