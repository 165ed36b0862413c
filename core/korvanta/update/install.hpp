#pragma once

// Downloading an offered package and putting it in place of the installed executable.
//
// The package (the executable itself) is streamed into a new file beside the installed
// one, its minisign signature is checked (and its trusted comment must name the version and
// platform that the package is offered as), and only then is the file made executable and
// renamed over the installed program, which is replaced at once as a whole. On any failure
// the new file is removed and the installed program is left as it was.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "korvanta/error.hpp"
#include "korvanta/http/transport.hpp"
#include "korvanta/update/feed.hpp"
#include "korvanta/update/minisign.hpp"

namespace korvanta::update {

// A package larger than this is refused.
inline constexpr std::uint64_t kMaxPackageSize = std::uint64_t{1} << 30;
// The new file's name beside the installed executable, before its random part.
inline constexpr std::string_view kPartFilePrefix = ".korvanta-update-";

enum class DownloadEventKind { Started, Progress, Finished };

struct DownloadEvent {
  DownloadEventKind kind = DownloadEventKind::Started;
  std::optional<std::uint64_t> content_length;  // Started: the announced size, if any
  std::uint64_t chunk_length = 0;               // Progress: the bytes that arrived
};

// The event as the page's channel gets it: {"event": "Started", "data": {"contentLength":
// 1000 or null}}, {"event": "Progress", "data": {"chunkLength": 125}}, {"event": "Finished"}.
std::string download_event_json(const DownloadEvent& event);

using DownloadProgress = std::function<void(const DownloadEvent&)>;

// Downloads `package`, checks it against `key` and replaces `installed` with it. Reports
// Started when the package's answer begins, Progress for each piece, and Finished when the
// whole package is in, before it is checked.
Result<void> download_and_install(http::Transport& transport, const Package& package,
                                  const PublicKey& key, const std::filesystem::path& installed,
                                  const DownloadProgress& progress,
                                  std::uint64_t max_size = kMaxPackageSize);

}  // namespace korvanta::update
