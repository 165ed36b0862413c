/*
 * Converts between system_clock time points and RFC 3339 text and provides the real Clock.
 * format_rfc3339 always writes UTC with "+00:00" and adds a fraction only when it is non-zero.
 * parse_rfc3339 reads a fixed-width date and time, an optional fraction and a required zone, then
 * shifts the result to UTC. now_rfc3339 reads the time through system_clock(). format_utc_date and
 * format_local_date give only the calendar date, in UTC and in the local zone respectively.
 */
#include "korvanta/util/rfc3339.hpp"

#include <cstdio>
#include <ctime>

#include "korvanta/util/clock.hpp"

namespace korvanta::util {

std::string format_rfc3339(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  // Whole seconds and the nanoseconds past them, split in integers: on the clock's first day
  // (1677-09-21) the day's start lies before the earliest time it holds in nanoseconds.
  const auto count = time_point_cast<nanoseconds>(time).time_since_epoch().count();
  // C++ division truncates toward zero, so one nanosecond before the epoch gives nanos = -1, whole
  // = 0. The correction turns this into whole = -1 and nanos = 999999999, which prints as
  // 1969-12-31T23:59:59.999999999.
  auto nanos = count % 1'000'000'000;
  auto whole = count / 1'000'000'000;
  if (nanos < 0) {
    nanos += 1'000'000'000;
    --whole;
  }
  const sys_seconds second{seconds{whole}};
  // floor, not a cast, so a time before the epoch still lands on the start of its own day, and
  // second - day stays within one day.
  const auto day = floor<days>(second);
  const year_month_day date{day};
  const hh_mm_ss<seconds> clock{second - day};

  char buffer[64];
  int length = std::snprintf(
      buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
      static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
      static_cast<int>(clock.seconds().count()));
  std::string text(buffer, static_cast<std::size_t>(length));
  if (nanos != 0) {
    // The shortest exact width is chosen: 250000000 ns gives ".250", 250000 ns gives ".000250",
    // and 1 ns gives ".000000001".
    if (nanos % 1'000'000 == 0) {
      length = std::snprintf(buffer, sizeof buffer, ".%03lld",
                             static_cast<long long>(nanos / 1'000'000));
    } else if (nanos % 1'000 == 0) {
      length =
          std::snprintf(buffer, sizeof buffer, ".%06lld", static_cast<long long>(nanos / 1'000));
    } else {
      length = std::snprintf(buffer, sizeof buffer, ".%09lld", static_cast<long long>(nanos));
    }
    text.append(buffer, static_cast<std::size_t>(length));
  }
  text += "+00:00";
  return text;
}

namespace {

// Reads exactly `count` ASCII digits at `pos`.
bool read_digits(std::string_view text, std::size_t& pos, std::size_t count, int& out) {
  // Fewer than `count` characters left, or any non-digit, fails the read. `pos` moves only on
  // success.
  if (pos + count > text.size()) return false;
  out = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  pos += count;
  return true;
}

bool take(std::string_view text, std::size_t& pos, char expected) {
  if (pos >= text.size() || text[pos] != expected) return false;
  ++pos;
  return true;
}

}  // namespace

std::optional<std::chrono::system_clock::time_point> parse_rfc3339(std::string_view text) {
  using namespace std::chrono;
  std::size_t pos = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!read_digits(text, pos, 4, year) || !take(text, pos, '-') ||
      !read_digits(text, pos, 2, month) || !take(text, pos, '-') ||
      !read_digits(text, pos, 2, day)) {
    return std::nullopt;
  }
  // The date and time may be separated by "T", "t" or a blank, nothing else.
  if (pos >= text.size() || (text[pos] != 'T' && text[pos] != 't' && text[pos] != ' ')) {
    return std::nullopt;
  }
  ++pos;
  if (!read_digits(text, pos, 2, hour) || !take(text, pos, ':') ||
      !read_digits(text, pos, 2, minute) || !take(text, pos, ':') ||
      !read_digits(text, pos, 2, second)) {
    return std::nullopt;
  }
  const year_month_day date{std::chrono::year{year},
                            std::chrono::month{static_cast<unsigned>(month)},
                            std::chrono::day{static_cast<unsigned>(day)}};
  // date.ok() refuses days such as February 30 and month 13. A second of 60 is let through and
  // adds as a full second, so 23:59:60Z becomes 00:00:00 of the next day.
  if (!date.ok() || hour > 23 || minute > 59 || second > 60) return std::nullopt;

  nanoseconds fraction{0};
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    std::size_t digits = 0;
    long long value = 0;
    // ".25" reads digits = 2 and value = 25, and the scaling loop multiplies by 10 seven times to
    // give 250000000 ns. Digits past the ninth are cut off, not rounded.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      // Digits past the ninth are below a nanosecond and are dropped.
      if (digits < 9) value = value * 10 + (text[pos] - '0');
      ++digits;
      ++pos;
    }
    // A dot that is not followed by a digit is refused.
    if (digits == 0) return std::nullopt;
    for (std::size_t i = digits; i < 9; ++i) value *= 10;
    fraction = nanoseconds{value};
  }

  minutes offset{0};
  if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z')) {
    ++pos;
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    const bool negative = text[pos] == '-';
    ++pos;
    int offset_hours = 0, offset_minutes = 0;
    if (!read_digits(text, pos, 2, offset_hours) || !take(text, pos, ':') ||
        !read_digits(text, pos, 2, offset_minutes) || offset_hours > 23 || offset_minutes > 59) {
      return std::nullopt;
    }
    offset = minutes{offset_hours * 60 + offset_minutes};
    if (negative) offset = -offset;
  } else {
    // A time without "Z" or a numeric offset is refused rather than taken as local or UTC.
    return std::nullopt;
  }
  // Anything left after the zone makes the whole text invalid.
  if (pos != text.size()) return std::nullopt;

  // Whole seconds first: the nanosecond clock reaches only from 1677 to 2262, and a time
  // outside that cannot be read as one.
  const sys_seconds whole =
      sys_days(date) + hours{hour} + minutes{minute} + seconds{second} - offset;
  constexpr seconds kReach = duration_cast<seconds>(nanoseconds::max());
  // kReach is the nanosecond range cut to whole seconds. Refusing anything at or past it in either
  // direction keeps the nanosecond cast below within range.
  if (whole.time_since_epoch() >= kReach || whole.time_since_epoch() <= -kReach) {
    return std::nullopt;
  }
  return time_point_cast<system_clock::duration>(time_point_cast<nanoseconds>(whole) + fraction);
}

std::string format_utc_date(std::chrono::sys_days day) {
  const std::chrono::year_month_day date{day};
  char buffer[16];
  const int length =
      std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(date.year()),
                    static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return std::string(buffer, static_cast<std::size_t>(length));
}

std::string now_rfc3339() { return system_clock().now_rfc3339(); }

std::string format_local_date(std::chrono::system_clock::time_point time) {
  // to_time_t gives whole seconds, and localtime_r turns them into the local calendar fields that
  // strftime formats.
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  ::localtime_r(&seconds, &local);
  char text[16];
  const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return std::string(text, n);
}

namespace {

class SystemClock final : public Clock {
 public:
  std::chrono::system_clock::time_point now() const override {
    return std::chrono::system_clock::now();
  }
};

}  // namespace

const Clock& system_clock() {
  // A function-local static is built once, on the first call, and every caller shares the same
  // object.
  static const SystemClock clock;
  return clock;
}

}  // namespace korvanta::util
