#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace korvanta::util {

// A UTC time as RFC 3339 text: "2026-12-14T05:52:50+00:00", with a fraction of 3, 6 or
// 9 digits (the fewest that show the nanoseconds exactly) only when it is not zero.
// Every stored time has this form, so stored times compare correctly as text.
std::string format_rfc3339(std::chrono::system_clock::time_point time);

// Reads an RFC 3339 time ("2026-12-14T05:52:50Z", "…50.25+02:00"; "t"/"z" and a blank
// for the "T" allowed); none when the text is not one, or names a time outside the
// clock's reach (about 1677 to 2262).
std::optional<std::chrono::system_clock::time_point> parse_rfc3339(std::string_view text);

// The UTC calendar date of `time` as "%Y-%m-%d".
std::string format_utc_date(std::chrono::sys_days day);

// The current time in that form.
std::string now_rfc3339();

// The calendar date of `time` in the local time zone, as "%Y-%m-%d" (file names).
std::string format_local_date(std::chrono::system_clock::time_point time);

}  // namespace korvanta::util
