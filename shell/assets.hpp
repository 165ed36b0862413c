#pragma once

// The front end's files as the executable carries them: each one Brotli-compressed,
// keyed by its path below the built folder with a leading "/".

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korvanta::shell {

struct Asset {
  std::string_view key;           // "/index.html", "/assets/index-….js"
  std::string_view content_type;  // "text/html", …
  std::span<const unsigned char> compressed;
  std::size_t size = 0;  // the file's own size
};

// The table generated from the built front end at build time.
std::span<const Asset> embedded_assets();

// The file's bytes, or none when the stored stream does not decompress to exactly
// `asset.size` bytes.
std::optional<std::string> decompress(const Asset& asset);

}  // namespace korvanta::shell
