#include "korvanta/util/rfc3339.hpp"

#include <cstdio>
#include <ctime>

#include "korvanta/util/clock.hpp"

namespace korvanta::util {

std::string format_rfc3339(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto ns_total = time_point_cast<nanoseconds>(time);
  const auto day = floor<days>(ns_total);
  const year_month_day date{day};
  const hh_mm_ss<nanoseconds> clock{ns_total - day};
  const auto nanos = clock.subseconds().count();

  char buffer[64];
  int length = std::snprintf(
      buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
      static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
      static_cast<int>(clock.seconds().count()));
  std::string text(buffer, static_cast<std::size_t>(length));
  if (nanos != 0) {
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

std::string now_rfc3339() { return system_clock().now_rfc3339(); }

std::string format_local_date(std::chrono::system_clock::time_point time) {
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
  static const SystemClock clock;
  return clock;
}

}  // namespace korvanta::util
