// Feeds arbitrary bytes as a channel or video link typed by the user. A channel link that is
// stored must read back as itself without a warning, and a video ID found must be one that
// reads back as itself.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "korvanta/rank/channel.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace rank = korvanta::rank;
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const auto channel = rank::parse_channel_input(input);
  if (!channel) {
    if (channel.error().empty()) std::abort();
  } else if (*channel) {
    const auto again = rank::parse_channel_input(**channel);
    if (!again || *again != *channel) std::abort();
    if (rank::channel_warning_for(*channel)) std::abort();
    if (rank::normalize_url(**channel).empty()) std::abort();
  }

  if (const auto id = rank::video_id_from_input(input)) {
    if (id->size() != 11 || rank::video_id_from_input(*id) != id) std::abort();
  }
  (void)rank::normalize_url(input);
  return 0;
}
