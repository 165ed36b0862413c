#pragma once

// What the user types to name their own channel or a video, turned into the one form we
// compare search results against. A channel is stored only as
// "https://www.youtube.com/@handle" or "https://www.youtube.com/channel/UC…", because those
// are the only forms that search results carry.

#include <optional>
#include <string>
#include <string_view>

#include "korvanta/error.hpp"

namespace korvanta::rank {

inline constexpr std::string_view kYoutubeOrigin = "https://www.youtube.com";
inline constexpr std::string_view kYoutubeDomain = "youtube.com";
inline constexpr std::string_view kYoutubeShortHost = "youtu.be";

// The canonical channel URL for a handle, a channel ID or a channel link. Blank input means
// "no channel" (nullopt); anything we cannot turn into a channel gives a sentence that tells
// the user what to type instead.
Result<std::optional<std::string>, std::string> parse_channel_input(std::string_view input);

// The parser's message for a stored channel that no longer parses (for instance one saved
// by an older version); none when nothing is stored or it parses.
std::optional<std::string> channel_warning_for(const std::optional<std::string>& stored);

// A handle without its "@": 3 to 30 UTF-8 bytes of letters and numbers of any script,
// '-', '.' and '_'.
bool is_valid_handle(std::string_view text);

// "UC" followed by 22 characters of ASCII letters, digits, '-' and '_'.
bool is_channel_id(std::string_view text);

// A link reduced for loose comparison: lower case, without scheme, "www.", "m." and
// trailing slashes. Never fails; may return an empty string.
std::string normalize_url(std::string_view text);

// The path segment right after the first `marker` in `text`, up to the next '/', '?' or '#'
// (possibly empty); none when `marker` does not occur.
std::optional<std::string_view> segment_after(std::string_view text, std::string_view marker);

// The eleven-character video ID in a bare ID or in a watch, short, shorts, live or embed link.
std::optional<std::string> video_id_from_input(std::string_view input);

}  // namespace korvanta::rank
