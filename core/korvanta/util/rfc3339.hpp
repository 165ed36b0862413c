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

// Reads RFC 3339 date-time text ("2026-12-14T05:52:50.5+01:00", "...Z"), any offset and
// fraction, into the instant it names; none when the text is not of that form.
std::optional<std::chrono::system_clock::time_point> parse_rfc3339(std::string_view text);

// The current time in that form.
std::string now_rfc3339();

// The calendar date of `time` in the local time zone, as "%Y-%m-%d" (file names).
std::string format_local_date(std::chrono::system_clock::time_point time);

}  // namespace korvanta::util
