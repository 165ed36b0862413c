#include "korvanta/rank/channel.hpp"

#include <cstddef>
#include <utility>

#include "korvanta/util/text.hpp"

namespace korvanta::rank {
namespace {

constexpr std::size_t kMinHandleBytes = 3;
constexpr std::size_t kMaxHandleBytes = 30;
constexpr std::size_t kChannelIdBytes = 24;
constexpr std::size_t kVideoIdBytes = 11;

bool is_ascii_alnum(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
}

// The alphabet of channel and video IDs.
bool is_id_char(char c) {
  return is_ascii_alnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
}

bool is_id_text(std::string_view text) {
  for (char c : text) {
    if (!is_id_char(c)) return false;
  }
  return true;
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Whether `host` occurs in `lower` as the host of a link rather than inside a path or a
// handle: at the start, after white space or a '/' (as in "https://"), perhaps behind
// "www." or "m.", and followed by the end, white space, or a port, path, query or fragment.
// A handle can hold neither white space nor '/', so "@youtu.beauty" names no host.
bool names_host(std::string_view lower, std::string_view host) {
  for (std::size_t at = lower.find(host); at != std::string_view::npos;
       at = lower.find(host, at + 1)) {
    std::string_view before = lower.substr(0, at);
    if (before.ends_with("www.")) {
      before.remove_suffix(4);
    } else if (before.ends_with("m.")) {
      before.remove_suffix(2);
    }
    const std::string_view after = lower.substr(at + host.size());
    const bool starts = before.empty() || before.find_last_of("/ \t\r\n") == before.size() - 1;
    const bool ends = after.empty() || after.find_first_of(":/?# \t\r\n") == 0;
    if (starts && ends) return true;
  }
  return false;
}

std::string channel_url(std::string_view path_prefix, std::string_view name) {
  std::string url(kYoutubeOrigin);
  url += path_prefix;
  url += name;
  return url;
}

std::string concat(std::string_view a, std::string_view b, std::string_view c) {
  std::string text(a);
  text += b;
  text += c;
  return text;
}

// Removes `prefix` from the front of `text` as often as it repeats there.
void strip_repeated_prefix(std::string_view& text, std::string_view prefix) {
  while (text.starts_with(prefix)) text.remove_prefix(prefix.size());
}

}  // namespace

bool is_valid_handle(std::string_view text) {
  if (text.size() < kMinHandleBytes || text.size() > kMaxHandleBytes) return false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = util::next_code_point(text, pos);
    if (is_ascii_alnum(c) || c == U'-' || c == U'.' || c == U'_') continue;
    // Below U+00AA the rest is ASCII punctuation, controls and Latin-1 symbols.
    if (c < U'\u00AA' || !util::is_letter_or_number(c)) return false;
  }
  return true;
}

bool is_channel_id(std::string_view text) {
  return text.size() == kChannelIdBytes && text.starts_with("UC") && is_id_text(text);
}

std::optional<std::string_view> segment_after(std::string_view text, std::string_view marker) {
  const std::size_t at = text.find(marker);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view rest = text.substr(at + marker.size());
  return rest.substr(0, rest.find_first_of("/?#"));
}

Result<std::optional<std::string>, std::string> parse_channel_input(std::string_view input) {
  const std::string_view text = util::trim_white_space(input);
  if (text.empty()) return std::nullopt;

  if (text.starts_with('@')) {
    const std::string_view handle = text.substr(1);
    if (is_valid_handle(handle)) return channel_url("/@", handle);
    return unexpected(
        std::string("That handle doesn't look right. It should look like @yourchannel."));
  }
  if (is_channel_id(text)) return channel_url("/channel/", text);

  // Hosts and path keywords are matched in any case; handles and IDs keep the case typed.
  const std::string lower = util::to_lower(text);
  if (!contains(lower, kYoutubeDomain)) {
    return unexpected(
        std::string("Enter a YouTube channel link, an @handle, or a channel ID starting with UC."));
  }
  // A video link may name its channel too, but the user most likely pasted the wrong link.
  if (contains(lower, "/watch") || contains(lower, "/shorts/") ||
      names_host(lower, kYoutubeShortHost)) {
    return unexpected(concat("That's a video link. Enter the channel's link instead (",
                             kYoutubeDomain, "/@\u2026)."));
  }
  if (const auto handle = segment_after(text, "/@")) {
    if (is_valid_handle(*handle)) return channel_url("/@", *handle);
    return unexpected(concat("That handle doesn't look right. It should look like ", kYoutubeDomain,
                             "/@yourchannel."));
  }
  if (const auto id = segment_after(text, "/channel/")) {
    if (is_channel_id(*id)) return channel_url("/channel/", *id);
    return unexpected(std::string(
        "That channel ID doesn't look right. It should start with UC and be 24 characters."));
  }
  // Search results never show these names, so such a channel could never be found.
  if (contains(lower, "/user/") || contains(lower, "/c/")) {
    return unexpected(concat(
        "Old-style /user/ and /c/ links can't be matched to search results. Open the channel on "
        "YouTube and copy the link that starts with ",
        kYoutubeDomain, "/@\u2026"));
  }
  return unexpected(
      concat("Enter the channel's link in the form ", kYoutubeDomain, "/@yourchannel."));
}

std::optional<std::string> channel_warning_for(const std::optional<std::string>& stored) {
  if (!stored || util::trim_white_space(*stored).empty()) return std::nullopt;
  auto parsed = parse_channel_input(*stored);
  if (parsed) return std::nullopt;
  return std::move(parsed).error();
}

std::string normalize_url(std::string_view text) {
  const std::string lower = util::to_lower(util::trim_white_space(text));
  std::string_view rest = lower;
  // One pass per prefix, in this order, so "https://" uncovered by removing "http://" stays.
  strip_repeated_prefix(rest, "https://");
  strip_repeated_prefix(rest, "http://");
  strip_repeated_prefix(rest, "www.");
  strip_repeated_prefix(rest, "m.");
  while (rest.ends_with('/')) rest.remove_suffix(1);
  return std::string(rest);
}

std::optional<std::string> video_id_from_input(std::string_view input) {
  const std::string_view text = util::trim_white_space(input);
  if (text.size() == kVideoIdBytes && is_id_text(text)) return std::string(text);

  std::string short_link(kYoutubeShortHost);
  short_link += '/';
  const std::string_view markers[] = {"v=", short_link, "/shorts/", "/live/", "/embed/"};
  for (const std::string_view marker : markers) {
    const std::size_t at = text.find(marker);
    if (at == std::string_view::npos) continue;
    const std::string_view id = text.substr(at + marker.size(), kVideoIdBytes);
    if (id.size() == kVideoIdBytes && is_id_text(id)) return std::string(id);
  }
  return std::nullopt;
}

}  // namespace korvanta::rank
