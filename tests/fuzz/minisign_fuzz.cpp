// Feeds arbitrary bytes as a minisign public-key file, as the Base64 form of one that a
// build carries, and as a signature file. Each is read or refused with a message; a trusted
// comment read is one line.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "korvanta/http/transport.hpp"
#include "korvanta/update/minisign.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace update = korvanta::update;
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  if (const auto key = update::read_public_key_file(input); !key) {
    if (key.error().message().empty()) std::abort();
  }
  if (const auto key = update::read_public_key(input); !key) {
    if (key.error().message().empty()) std::abort();
  }
  if (const auto signature = update::read_signature(input)) {
    if (signature->trusted_comment.find('\n') != std::string::npos) std::abort();
  } else if (signature.error().message().empty()) {
    std::abort();
  }

  // Whatever decodes encodes to Base64 that decodes to the same bytes.
  std::string bytes;
  if (update::base64_decode(input, bytes)) {
    std::string again;
    if (!update::base64_decode(korvanta::http::base64_encode(bytes), again) || again != bytes) {
      std::abort();
    }
  }
  return 0;
}
