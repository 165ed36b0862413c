#pragma once

// The video audit: one video's details (and, when asked, one subtitle track) from
// DataForSEO, scored against the checklist and stored as one `audits` row that reopens
// without cost. The Db lock is taken only for the statements of one step, never across a
// request.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvanta/dataforseo/client.hpp"
#include "korvanta/dataforseo/video.hpp"
#include "korvanta/error.hpp"
#include "korvanta/records/audit.hpp"
#include "korvanta/research/text.hpp"
#include "korvanta/store/db.hpp"
#include "korvanta/store/shared_db.hpp"
#include "korvanta/util/clock.hpp"

namespace korvanta::research {

inline constexpr std::string_view kNoVideoId = "That doesn't look like a YouTube video URL or ID";
inline constexpr std::string_view kNoVideoDetails =
    "YouTube returned no details for this video (private, removed, or age-restricted?)";
inline constexpr std::int64_t kRecentAuditsLimit = 30;

// A number that goes into a stored document: one that is not finite (an overflowing sum)
// would be written as null and make the document unreadable, so it counts as 0.
inline double finite_or_zero(double value) { return std::isfinite(value) ? value : 0.0; }

struct AuditRequest {
  std::string video;    // a link or a bare id
  std::string keyword;  // as typed; may be empty
  std::int64_t location_code = 0;
  std::string language_code;
  bool include_transcript = false;
  std::optional<std::int64_t> workspace_id;  // of the ledger rows only
};

// Runs one audit and stores it.
Result<records::Audit> audit_video(store::Db& db, const dataforseo::Access& access,
                                   const util::Clock& clock, const AuditRequest& request);

// The video's details, or the "no details" message.
Result<records::VideoInfo> require_video_info(std::optional<records::VideoInfo> video);

// The track to read: uploaded in the language, any in the language, any uploaded, the
// first; none without tracks. A track's language matches by its primary subtag.
std::optional<records::SubtitleTrack> choose_subtitle_track(
    const std::vector<records::SubtitleTrack>& tracks, std::string_view language_code);

struct SpokenHits {
  std::uint64_t word_count = 0;
  std::vector<records::SpokenHit> hits;
};

// Counts the transcript's words and finds where the keyword's words are said, across
// segment boundaries; at most one hit per segment start.
SpokenHits find_spoken_hits(const std::vector<dataforseo::SubtitleSegment>& segments,
                            const Words& keyword_words);

// ---- Stored audits. The caller holds the Db lock.

// One audit in full; "Query returned no rows" when the id names none.
Result<records::Audit> load_audit(store::Connection& connection, std::int64_t id);

// The newest audits first, at most `limit`.
Result<std::vector<records::AuditSummary>> load_recent_audits(store::Connection& connection,
                                                              std::int64_t limit);

// Up to ten titles that rank for the keyword: from the newest exploration of it, else from
// the newest completed rank check of a keyword with the same text and location.
Result<std::vector<std::string>> load_suggestion_context(store::Connection& connection,
                                                         std::string_view keyword,
                                                         std::int64_t location_code);

// Puts the suggestions into the audit's document, replacing earlier ones, and adds their
// cost to the audit's cost.
Result<void> save_audit_suggestions(store::Connection& connection, std::int64_t audit_id,
                                    const records::Suggestions& suggestions);

}  // namespace korvanta::research
