// Feeds arbitrary bytes to the value reader and to the strict record reader. Every input
// must either read, and then write and read back to the same text, or be refused with a
// message and a position inside the input; and any bytes written as a JSON string must
// read back. Anything else aborts.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "korvanta/json/record.hpp"
#include "support/sample_record.hpp"

namespace {

using korvanta::json::ReadError;

void check_refusal(const ReadError& error, std::string_view input) {
  if (error.message.empty() || error.line < 1 || error.column > input.size()) std::abort();
  if (error.text().find(" at line ") == std::string::npos) std::abort();
}

template <class T>
void check_round_trip(std::string_view input) {
  T value{};
  ReadError error;
  if (!korvanta::json::read_document(input, value, error)) {
    check_refusal(error, input);
    return;
  }
  const auto text = korvanta::json::to_json(value);
  T again{};
  if (!korvanta::json::read_document(text, again, error)) {
    // Only a float that is not finite writes as something unreadable, and the reader
    // never produces one.
    std::abort();
  }
  if (korvanta::json::to_json(again) != text) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check_round_trip<korvanta::json::Value>(input);
  check_round_trip<korvanta::support::Sample>(input);
  check_round_trip<std::vector<korvanta::support::Item>>(input);
  check_round_trip<korvanta::support::Mode>(input);

  // Any bytes at all, written as a JSON string, read back as a string.
  std::string written;
  korvanta::json::write_string(written, input);
  std::string text;
  korvanta::json::Reader reader(written);
  if (!reader.read_string(text, "a string") || !reader.finish()) std::abort();
  return 0;
}
