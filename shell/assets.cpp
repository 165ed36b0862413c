/*
 * Restores one embedded file with Brotli's one-shot decoder.
 */
#include "assets.hpp"

#include <brotli/decode.h>

#include <cstdint>

namespace korvanta::shell {

std::optional<std::string> decompress(const Asset& asset) {
  std::string out(asset.size, '\0');
  // Passed in as the buffer's capacity and set to the bytes written, so a short stream shows up
  // below.
  std::size_t written = out.size();
  const BrotliDecoderResult result =
      BrotliDecoderDecompress(asset.compressed.size(), asset.compressed.data(), &written,
                              reinterpret_cast<std::uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || written != asset.size) return std::nullopt;
  return out;
}

}  // namespace korvanta::shell
