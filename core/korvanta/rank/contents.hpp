#pragma once

// A workspace's contents as the rank tracker keeps them: the keywords that rank checks
// look up, the videos it tracks (its own or other people's) and its competitor channels.
// Each function takes the open connection; the caller holds the Db lock for the whole
// call, except the `_locked` wrappers, which take it themselves.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvanta/error.hpp"
#include "korvanta/records/rank.hpp"
#include "korvanta/store/db.hpp"
#include "korvanta/store/shared_db.hpp"
#include "korvanta/util/clock.hpp"

namespace korvanta::rank {

// Adds each keyword trimmed and lower-cased, blank ones skipped, one statement each and
// no transaction; one the workspace already has with the same location and language is
// ignored. Answers how many rows were added; the first failure ends the call and the
// keywords added before it stay.
Result<std::uint64_t> insert_keywords(store::Connection& connection, std::int64_t workspace_id,
                                      const std::vector<std::string>& keywords,
                                      std::int64_t location_code, std::string_view language_code,
                                      const util::Clock& clock = util::system_clock());
Result<std::uint64_t> insert_keywords_locked(store::Db& db, std::int64_t workspace_id,
                                             const std::vector<std::string>& keywords,
                                             std::int64_t location_code,
                                             std::string_view language_code,
                                             const util::Clock& clock = util::system_clock());

// Deletes the keyword with its checks and their results; an unknown id is no error.
Result<void> delete_keyword_row(store::Connection& connection, std::int64_t keyword_id);

// Tracks the video that `input` names (a bare id or a link), or updates the ownership
// and label of one already tracked; answers the video id. The label is passed trimmed,
// none when blank.
Result<std::string> insert_tracked_video(store::Connection& connection, std::int64_t workspace_id,
                                         std::string_view input, bool is_own,
                                         const std::optional<std::string>& label);
// Trims the label (blank is none) before it takes the lock.
Result<std::string> insert_tracked_video_locked(store::Db& db, std::int64_t workspace_id,
                                                std::string_view input, bool is_own,
                                                const std::optional<std::string>& label);

// Own videos first, each group by ascending row id.
Result<std::vector<records::TrackedVideo>> load_tracked_videos(store::Connection& connection,
                                                               std::int64_t workspace_id);

// Deletes by row id alone; an unknown id is no error.
Result<void> delete_tracked_video_row(store::Connection& connection, std::int64_t id);

// Adds the channel that `input` names and answers its canonical link. Refuses, in this
// order: a link that is not a channel (the parser's message), a blank input, the
// workspace's own channel, and a channel the workspace already has.
Result<std::string> insert_competitor_channel(store::Connection& connection,
                                              std::int64_t workspace_id, std::string_view input,
                                              const std::optional<std::string>& label,
                                              const util::Clock& clock = util::system_clock());
Result<std::string> insert_competitor_channel_locked(
    store::Db& db, std::int64_t workspace_id, std::string_view input,
    const std::optional<std::string>& label, const util::Clock& clock = util::system_clock());

// Ordered by label, or by link where there is none, byte by byte.
Result<std::vector<records::CompetitorChannel>> load_competitor_channels(
    store::Connection& connection, std::int64_t workspace_id);

// Deletes by row id alone; an unknown id is no error.
Result<void> delete_competitor_channel_row(store::Connection& connection, std::int64_t id);

// The workspace's stored channel link; none when the workspace or its link is missing.
Result<std::optional<std::string>> workspace_channel_url(store::Connection& connection,
                                                         std::int64_t workspace_id);

}  // namespace korvanta::rank
