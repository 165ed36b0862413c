/*
 * Decides which stored results are the workspace's own and which are a competitor's.
 * ownership_context loads the channel link, the tracked videos and the competitor links once. A
 * Marker keeps that context, two fingerprints hashed from it, and a cache of channel matches, so
 * that each distinct pair of channel id and link is compared against the own channel and the
 * competitors only once. Video ids are checked before the channel, and an own mark rules out a
 * competitor mark. check_items_for reads a check's rows in rank order through result_from_row and
 * marks each one.
 */
#include "korvanta/rank/ownership.hpp"

#include <algorithm>

#include "korvanta/rank/channel.hpp"
#include "korvanta/rank/contents.hpp"
#include "korvanta/util/text.hpp"

namespace korvanta::rank {

namespace {

bool ends_with(std::string_view text, std::string_view suffix) {
  // The size is compared first, so substr never gets an offset past the end of the text.
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::vector<std::string> sorted(const TextSet& set) {
  // Sorting makes the hashed text independent of the set's iteration order, so two sets with the
  // same texts give the same list.
  std::vector<std::string> items(set.begin(), set.end());
  std::sort(items.begin(), items.end());
  return items;
}

// Each text with its length in front, so that no two lists write the same bytes.
void append_list(std::string& out, char tag, const std::vector<std::string>& items) {
  // For tag 'o' and items "ab" and "c" this appends o2:2:ab:1:c. The count and the lengths keep
  // ["a:b"] (o1:3:a:b) apart from ["a","b"] (o2:1:a:1:b).
  out += tag;
  out += std::to_string(items.size());
  for (const auto& item : items) {
    out += ':';
    out += std::to_string(item.size());
    out += ':';
    out += item;
  }
}

// 64-bit FNV-1a.
std::uint64_t fnv1a(std::string_view text) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char c : text) {
    // Each byte is widened as unsigned char, so text with high bytes hashes the same whether char
    // is signed or not.
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  return hash;
}

// The own channel and own videos, after the marking rules' own version: a change of the
// rules changes every fingerprint.
std::string own_parts(const OwnershipContext& context) {
  // The own channel is length-prefixed and a missing one writes '-', so a channel "ab" gives
  // marks-1|c2:ab, followed by the o list.
  std::string text = "marks-1|";
  text += context.own_channel
              ? "c" + std::to_string(context.own_channel->size()) + ":" + *context.own_channel
              : std::string("-");
  append_list(text, 'o', sorted(context.own_videos));
  return text;
}

}  // namespace

Result<OwnershipContext> ownership_context(store::Connection& connection,
                                           std::int64_t workspace_id) {
  OwnershipContext context;
  auto channel = workspace_channel_url(connection, workspace_id);
  if (!channel) return unexpected(std::move(channel).error());
  auto videos = load_tracked_videos(connection, workspace_id);
  if (!videos) return unexpected(std::move(videos).error());
  for (auto& video : *videos) {
    (video.is_own ? context.own_videos : context.other_videos).insert(std::move(video.video_id));
  }
  auto competitors = load_competitor_channels(connection, workspace_id);
  if (!competitors) return unexpected(std::move(competitors).error());
  for (const auto& competitor : *competitors) {
    // Competitor links that normalise to empty are dropped: an empty entry would count as a suffix
    // of every link and would match every result.
    std::string normalized = normalize_url(competitor.channel_url);
    if (!normalized.empty()) context.competitors.push_back(std::move(normalized));
  }
  if (*channel) {
    std::string normalized = normalize_url(**channel);
    // An own link that normalises to empty leaves own_channel unset, for the same reason.
    if (!normalized.empty()) context.own_channel = std::move(normalized);
  }
  return context;
}

bool result_matches_channel(std::string_view entry, const records::RankedResult& result) {
  // An empty channel id is skipped, because finding an empty text succeeds in any entry; otherwise
  // the entry is searched for the lower-cased id.
  if (result.channel_id && !result.channel_id->empty()) {
    if (entry.find(util::to_lower(*result.channel_id)) != std::string_view::npos) return true;
  }
  if (result.channel_url) {
    const std::string link = normalize_url(*result.channel_url);
    // With entry "a/b/c", the links "a/b/c", "b/c" and "x/a/b/c" all match, while "b" does not.
    if (!link.empty() && (link == entry || ends_with(entry, link) || ends_with(link, entry))) {
      return true;
    }
  }
  return false;
}

std::int64_t own_fingerprint(const OwnershipContext& context) {
  // The "own|" prefix makes the hashed text differ from the text that context_fingerprint hashes.
  return static_cast<std::int64_t>(fnv1a("own|" + own_parts(context)));
}

std::int64_t context_fingerprint(const OwnershipContext& context) {
  // Competitor order does not change any mark, so the list is sorted.
  std::string text = own_parts(context);
  append_list(text, 'v', sorted(context.other_videos));
  // The competitors are copied, sorted and deduplicated, so the same competitors listed twice or
  // in another order give one fingerprint.
  auto competitors = context.competitors;
  std::sort(competitors.begin(), competitors.end());
  competitors.erase(std::unique(competitors.begin(), competitors.end()), competitors.end());
  append_list(text, 'k', competitors);

  return static_cast<std::int64_t>(fnv1a(text));
}

// Members are initialised in declaration order, so context_ is filled before both fingerprints
// read it. The fingerprints read the moved-in context_, not the moved-from parameter.
Marker::Marker(OwnershipContext context)
    : context_(std::move(context)),
      fingerprint_(context_fingerprint(context_)),
      own_fingerprint_(rank::own_fingerprint(context_)) {}

void channel_key(std::optional<std::string_view> channel_id,
                 std::optional<std::string_view> channel_url, std::string& out) {
  // The id is length-prefixed and the link comes last, so id "a" with link "bc" gives i1:aubc and
  // a link "x" with no id gives ux. The length marks where the id ends.
  out.clear();
  if (channel_id) {
    out += 'i';
    out += std::to_string(channel_id->size());
    out += ':';
    out += *channel_id;
  }
  if (channel_url) {
    out += 'u';
    out += *channel_url;
  }
}

const Marker::Marks& Marker::channel_marks(std::optional<std::string_view> channel_id,
                                           std::optional<std::string_view> channel_url) {
  // key_ is a reused buffer, so building the key allocates only when it grows; the key is copied
  // into the map when it is inserted.
  channel_key(channel_id, channel_url, key_);
  auto found = channels_.find(key_);
  if (found != channels_.end()) return found->second;
  // A channel not seen before in this operation: matched once, by the rules on a result.
  records::RankedResult result;
  if (channel_id) result.channel_id = std::string(*channel_id);
  if (channel_url) result.channel_url = std::string(*channel_url);
  Marks marks;
  // Both marks are stored for the channel, whichever one the caller asked for, so a later call for
  // the other mark is answered from the cache.
  marks.own = context_.own_channel && result_matches_channel(*context_.own_channel, result);
  marks.competitor =
      std::any_of(context_.competitors.begin(), context_.competitors.end(),
                  [&](const std::string& entry) { return result_matches_channel(entry, result); });
  // The returned reference stays valid across later inserts, because an unordered_map does not
  // move its elements when it rehashes.
  return channels_.emplace(key_, marks).first->second;
}

Marker::Marks Marker::marks_of(std::string_view video_id,
                               std::optional<std::string_view> channel_id,
                               std::optional<std::string_view> channel_url) {
  Marks marks;
  // The emptiness checks skip hashing the id when no video of that kind is tracked.
  if (!context_.own_videos.empty() && context_.own_videos.contains(video_id)) {
    marks.own = true;
  } else if (context_.own_channel) {
    marks.own = channel_marks(channel_id, channel_url).own;
  }
  // An own mark returns here, so a result marked own is never also marked competitor; this keeps
  // mark's never-both rule.
  if (marks.own) return marks;
  if (!context_.other_videos.empty() && context_.other_videos.contains(video_id)) {
    marks.competitor = true;
  } else if (!context_.competitors.empty()) {
    marks.competitor = channel_marks(channel_id, channel_url).competitor;
  }
  return marks;
}

Marker::Marks Marker::marks_of_channel(std::optional<std::string_view> channel_id,
                                       std::optional<std::string_view> channel_url) {
  Marks marks;
  if (context_.own_channel) marks.own = channel_marks(channel_id, channel_url).own;
  if (!marks.own && !context_.competitors.empty()) {
    marks.competitor = channel_marks(channel_id, channel_url).competitor;
  }
  return marks;
}

void Marker::mark(records::RankedResult& result) {
  const auto view = [](const std::optional<std::string>& text) {
    return text ? std::optional<std::string_view>(*text) : std::nullopt;
  };
  const Marks marks = marks_of(result.video_id, view(result.channel_id), view(result.channel_url));
  result.is_own = marks.own;
  result.is_competitor = marks.competitor;
}

records::RankedResult result_from_row(const store::Row& row) {
  records::RankedResult result;
  result.rank = row.int64(0);
  result.video_id = row.text(1);
  result.title = row.text(2);
  result.channel_name = row.optional_text(3);
  result.channel_id = row.optional_text(4);
  result.channel_url = row.optional_text(5);
  result.views_count = row.optional_int64(6);
  return result;
}

Result<std::vector<records::RankedResult>> check_items_for(store::Connection& connection,
                                                           std::int64_t check_id, Marker& marker) {
  auto results = connection.query(
      "SELECT rank, video_id, title, channel_name, channel_id, channel_url, views_count "
      "FROM check_items WHERE check_id = ?1 ORDER BY rank",
      result_from_row, check_id);
  // A failed query returns its error as it is, with nothing marked.
  if (!results) return results;
  for (auto& result : *results) marker.mark(result);
  return results;
}

}  // namespace korvanta::rank
