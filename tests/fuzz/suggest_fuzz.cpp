// Feeds arbitrary bytes as the body of a search-suggestion reply: the suggestions read from
// it are never blank and never start or end with white space.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "korvanta/suggest/client.hpp"
#include "korvanta/util/text.hpp"
#include "support/fake_transport.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  korvanta::support::FakeTransport transport;
  transport.reply(200, std::string(reinterpret_cast<const char*>(data), size));
  const korvanta::suggest::Client client{&transport, "http://127.0.0.1:1"};
  const auto suggestions = korvanta::suggest::fetch_google_suggestions(client, "query", "en", 2840);
  if (!suggestions) {
    if (suggestions.error().empty()) std::abort();
    return 0;
  }
  for (const auto& suggestion : *suggestions) {
    if (suggestion.empty() || korvanta::util::trim_white_space(suggestion) != suggestion) {
      std::abort();
    }
  }
  return 0;
}
