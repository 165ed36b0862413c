// Feeds arbitrary bytes as the release manifest: an offer is only ever a newer version with
// a package for our platform, and the page's answer about it is well-formed JSON.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "korvanta/json/reader.hpp"
#include "korvanta/update/feed.hpp"
#include "korvanta/update/semver.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace update = korvanta::update;
  const std::string_view manifest(reinterpret_cast<const char*>(data), size);
  const update::FeedSettings settings{"https://korvanta.app/updates/latest.json", "0.2.3",
                                      "linux-x86_64", ""};
  const auto offer = update::read_offer(manifest, settings);
  if (!offer) {
    if (offer.error().message().empty()) std::abort();
    return 0;
  }
  if (!*offer) return 0;
  const update::Offer& found = **offer;
  const auto offered = update::parse_semver(found.version);
  const auto running = update::parse_semver(settings.current_version);
  if (!offered || !running || update::precedence(*offered, *running) <= 0) std::abort();
  if (found.package.version != found.version || found.package.target != settings.target ||
      !found.package.url.starts_with("https://")) {
    std::abort();
  }
  korvanta::json::Value answer;
  korvanta::json::ReadError error;
  if (!korvanta::json::read_value_document(update::offer_json(1, found), answer, error)) {
    std::abort();
  }
  return 0;
}
