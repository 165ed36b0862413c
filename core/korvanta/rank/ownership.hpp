#pragma once

// Which stored results belong to a workspace. Nothing stored says so: every read marks
// the results against the workspace's current own channel, tracked videos and
// competitor channels, so a change of any of them re-marks every past check at once.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "korvanta/error.hpp"
#include "korvanta/records/rank.hpp"
#include "korvanta/store/db.hpp"

namespace korvanta::rank {

// Hashes texts and views alike, so that a set of texts is searched with a view.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const {
    return std::hash<std::string_view>{}(text);
  }
};
using TextSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;

// What one read operation marks results against; built once per operation.
struct OwnershipContext {
  std::optional<std::string> own_channel;  // normalised; none when missing or empty
  TextSet own_videos;                      // video ids exactly as stored
  TextSet other_videos;
  std::vector<std::string> competitors;  // normalised, non-empty, in listing order
};

// The workspace's context; an id that names no workspace gives an empty context.
Result<OwnershipContext> ownership_context(store::Connection& connection,
                                           std::int64_t workspace_id);

// Whether the result belongs to the channel that the normalised link `entry` names: by
// its channel id (lower-cased, found anywhere in the entry), else by its normalised
// channel link (equal, or either one ending with the other).
bool result_matches_channel(std::string_view entry, const records::RankedResult& result);

// A text that differs whenever the marks of some result could differ: two contexts with
// the same fingerprint mark every result alike (a 64-bit hash of the context's parts).
std::int64_t context_fingerprint(const OwnershipContext& context);

// The same for the parts that decide which results are the workspace's own (its channel
// and own videos): two contexts with the same own fingerprint mark the same results own,
// whatever their competitors and other tracked videos.
std::int64_t own_fingerprint(const OwnershipContext& context);

// The key under which a result's channel (its id and link, either may be missing) is
// matched once per operation, and kept once in the digests of checks; written into `out`.
void channel_key(std::optional<std::string_view> channel_id,
                 std::optional<std::string_view> channel_url, std::string& out);

// Marks results against one context. A channel (its id and link) is matched against the
// own channel and the competitors once per marker, however many results carry it.
class Marker {
 public:
  explicit Marker(OwnershipContext context);

  const OwnershipContext& context() const { return context_; }
  std::int64_t fingerprint() const { return fingerprint_; }
  std::int64_t own_fingerprint() const { return own_fingerprint_; }

  // Sets is_own and is_competitor; never both.
  void mark(records::RankedResult& result);

  struct Marks {
    bool own = false;
    bool competitor = false;
  };
  // The marks of a result given by its video id and channel, read without copies.
  Marks marks_of(std::string_view video_id, std::optional<std::string_view> channel_id,
                 std::optional<std::string_view> channel_url);
  // The marks of a result of that channel whose video is none of the tracked ones.
  Marks marks_of_channel(std::optional<std::string_view> channel_id,
                         std::optional<std::string_view> channel_url);

 private:
  const Marks& channel_marks(std::optional<std::string_view> channel_id,
                             std::optional<std::string_view> channel_url);

  OwnershipContext context_;
  std::int64_t fingerprint_;
  std::int64_t own_fingerprint_;
  std::unordered_map<std::string, Marks, TextHash, std::equal_to<>> channels_;
  std::string key_;  // reused buffer of the channel key
};

// The columns that every read of results selects, in this order.
inline constexpr std::string_view kResultColumns =
    "rank, video_id, title, channel_name, channel_id, channel_url, views_count";

// One result from a row of those columns, unmarked.
records::RankedResult result_from_row(const store::Row& row);

// The check's results in rank order, marked.
Result<std::vector<records::RankedResult>> check_items_for(store::Connection& connection,
                                                           std::int64_t check_id, Marker& marker);

}  // namespace korvanta::rank
