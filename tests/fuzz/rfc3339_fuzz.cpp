// Feeds arbitrary bytes as an RFC 3339 time: a time read is written in the stored form,
// which reads back as the same time and is itself written the same way.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "korvanta/util/rfc3339.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace util = korvanta::util;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto time = util::parse_rfc3339(input);
  if (!time) return 0;
  const auto written = util::format_rfc3339(*time);
  const auto again = util::parse_rfc3339(written);
  if (!again || *again != *time || util::format_rfc3339(*again) != written) std::abort();
  (void)util::format_utc_date(std::chrono::floor<std::chrono::days>(*time));
  return 0;
}
