/*
 * Declares the plain value records that the rank-tracking commands send back, each followed by a
 * describe overload that gives the record's name and its JSON keys through json::record, or
 * through json::enumeration for Mode. Each describe overload takes a Tag of its own record type,
 * which ties each type to the overload written beside it. Larger replies are built from smaller
 * ones: KeywordDetail holds HistoryPoint and RankedResult lists, and RankSummary holds two
 * Movement lists. Every record except RunChecksResult and CollectResult compares memberwise
 * through a defaulted operator==.
 */
#pragma once

// Replies of the rank-tracking commands, and the mode of a rank check. Each record's
// JSON form is its member table below: snake_case keys in this order.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvanta/json/record.hpp"

namespace korvanta::records {

using json::field;
using json::Tag;

// How a rank check runs: post a task and collect it later, or fetch at once. The same
// words are stored in the `mode` column of `checks`.
enum class Mode { Standard, Live };
// Maps Standard to "standard" and Live to "live"; renaming either word changes the JSON a client
// sees, so it has to stay in step with the words already written to the mode column.
constexpr auto describe(Tag<Mode>) {
  return json::enumeration<Mode>("Mode", {{Mode::Standard, "standard"}, {Mode::Live, "live"}});
}

// A tracked video row; id defaults to 0 and label is optional, so an unlabelled video carries no
// label at all rather than an empty one.
struct TrackedVideo {
  std::int64_t id = 0;
  std::string video_id;
  bool is_own = false;
  std::optional<std::string> label;
  // The defaulted comparison checks every member in declaration order, id included, so two rows
  // for the same video_id with different ids are unequal.
  friend bool operator==(const TrackedVideo&, const TrackedVideo&) = default;
};
constexpr auto describe(Tag<TrackedVideo>) {
  return json::record<TrackedVideo>(
      "TrackedVideo", field("id", &TrackedVideo::id), field("video_id", &TrackedVideo::video_id),
      field("is_own", &TrackedVideo::is_own), field("label", &TrackedVideo::label));
}

// A competitor channel row, identified by id and by its channel_url text; label may be absent.
struct CompetitorChannel {
  std::int64_t id = 0;
  std::string channel_url;
  std::optional<std::string> label;
  friend bool operator==(const CompetitorChannel&, const CompetitorChannel&) = default;
};
constexpr auto describe(Tag<CompetitorChannel>) {
  return json::record<CompetitorChannel>("CompetitorChannel", field("id", &CompetitorChannel::id),
                                         field("channel_url", &CompetitorChannel::channel_url),
                                         field("label", &CompetitorChannel::label));
}

// One stored result of a rank check, marked for a workspace. The channel's id and link
// are carried for the marking and are not part of the JSON form.
struct RankedResult {
  std::int64_t rank = 0;
  std::string video_id;
  std::string title;
  std::optional<std::string> channel_name;
  std::optional<std::int64_t> views_count;
  bool is_own = false;
  bool is_competitor = false;
  // channel_id and channel_url still take part in the defaulted operator== below although describe
  // leaves them out, so two results with identical JSON can compare unequal.
  std::optional<std::string> channel_id;
  std::optional<std::string> channel_url;
  friend bool operator==(const RankedResult&, const RankedResult&) = default;
};
// Seven keys, rank through is_competitor, in member order; a reader of this JSON never sees the
// channel identifiers.
constexpr auto describe(Tag<RankedResult>) {
  return json::record<RankedResult>(
      "RankedResult", field("rank", &RankedResult::rank),
      field("video_id", &RankedResult::video_id), field("title", &RankedResult::title),
      field("channel_name", &RankedResult::channel_name),
      field("views_count", &RankedResult::views_count), field("is_own", &RankedResult::is_own),
      field("is_competitor", &RankedResult::is_competitor));
}

// One row of the keyword list. Every rank, title and timestamp is optional, so each can be absent
// on its own; the two bools default to false.
struct KeywordOverview {
  std::int64_t id = 0;
  std::string keyword;
  std::int64_t location_code = 0;
  std::string language_code;
  std::optional<std::int64_t> own_rank;
  std::optional<std::string> own_title;
  std::optional<std::int64_t> prev_own_rank;
  // has_prev is kept apart from prev_own_rank: true with prev_own_rank empty says a previous check
  // existed but held no own rank, which the optional alone could not tell apart from having no
  // previous check.
  bool has_prev = false;
  std::optional<std::int64_t> competitor_rank;
  std::optional<std::string> competitor_title;
  std::optional<std::string> competitor_channel;
  std::optional<std::string> last_checked_at;
  bool pending = false;
  std::optional<std::string> last_error;
  friend bool operator==(const KeywordOverview&, const KeywordOverview&) = default;
};
// Fourteen keys in member order; moving a field here changes the key order of the JSON.
constexpr auto describe(Tag<KeywordOverview>) {
  using K = KeywordOverview;
  return json::record<K>("KeywordOverview", field("id", &K::id), field("keyword", &K::keyword),
                         field("location_code", &K::location_code),
                         field("language_code", &K::language_code), field("own_rank", &K::own_rank),
                         field("own_title", &K::own_title),
                         field("prev_own_rank", &K::prev_own_rank), field("has_prev", &K::has_prev),
                         field("competitor_rank", &K::competitor_rank),
                         field("competitor_title", &K::competitor_title),
                         field("competitor_channel", &K::competitor_channel),
                         field("last_checked_at", &K::last_checked_at),
                         field("pending", &K::pending), field("last_error", &K::last_error));
}

// One point of a keyword's history: checked_at is kept as text, and either rank may be absent
// while the other is present.
struct HistoryPoint {
  std::string checked_at;
  std::optional<std::int64_t> own_rank;
  std::optional<std::int64_t> competitor_rank;
  friend bool operator==(const HistoryPoint&, const HistoryPoint&) = default;
};
constexpr auto describe(Tag<HistoryPoint>) {
  return json::record<HistoryPoint>("HistoryPoint", field("checked_at", &HistoryPoint::checked_at),
                                    field("own_rank", &HistoryPoint::own_rank),
                                    field("competitor_rank", &HistoryPoint::competitor_rank));
}

// history is a list of HistoryPoint and latest a full list of RankedResult; an empty vector is a
// valid value for either.
struct KeywordDetail {
  std::vector<HistoryPoint> history;
  std::vector<RankedResult> latest;
  friend bool operator==(const KeywordDetail&, const KeywordDetail&) = default;
};
constexpr auto describe(Tag<KeywordDetail>) {
  return json::record<KeywordDetail>("KeywordDetail", field("history", &KeywordDetail::history),
                                     field("latest", &KeywordDetail::latest));
}

// before and after are both optional, so a move into or out of the results is expressed with one
// side empty.
struct Movement {
  std::int64_t keyword_id = 0;
  std::string keyword;
  std::optional<std::int64_t> before;
  std::optional<std::int64_t> after;
  friend bool operator==(const Movement&, const Movement&) = default;
};
constexpr auto describe(Tag<Movement>) {
  return json::record<Movement>(
      "Movement", field("keyword_id", &Movement::keyword_id), field("keyword", &Movement::keyword),
      field("before", &Movement::before), field("after", &Movement::after));
}

// The counts are unsigned 64-bit and start at 0, while avg_rank and compared_days are optional so
// that having no value differs from a value of 0.
struct RankSummary {
  std::uint64_t keywords = 0;
  std::uint64_t checked = 0;
  std::uint64_t ranking = 0;
  std::uint64_t top3 = 0;
  std::uint64_t top10 = 0;
  std::optional<double> avg_rank;
  std::optional<std::int64_t> compared_days;
  std::uint64_t improved = 0;
  std::uint64_t declined = 0;
  std::uint64_t competitor_ahead = 0;
  // winners and losers are lists of Movement, each serialized through Movement's own describe.
  std::vector<Movement> winners;
  std::vector<Movement> losers;
  friend bool operator==(const RankSummary&, const RankSummary&) = default;
};
// Twelve keys in member order; winners and losers come last as arrays of Movement objects.
constexpr auto describe(Tag<RankSummary>) {
  using S = RankSummary;
  return json::record<S>("RankSummary", field("keywords", &S::keywords),
                         field("checked", &S::checked), field("ranking", &S::ranking),
                         field("top3", &S::top3), field("top10", &S::top10),
                         field("avg_rank", &S::avg_rank), field("compared_days", &S::compared_days),
                         field("improved", &S::improved), field("declined", &S::declined),
                         field("competitor_ahead", &S::competitor_ahead),
                         field("winners", &S::winners), field("losers", &S::losers));
}

// One day of the visibility series: date as text, three counts, and an average rank that is absent
// when there is none.
struct VisibilityDay {
  std::string date;
  std::uint64_t checked = 0;
  std::uint64_t ranking = 0;
  std::uint64_t top10 = 0;
  std::optional<double> avg_rank;
  friend bool operator==(const VisibilityDay&, const VisibilityDay&) = default;
};
constexpr auto describe(Tag<VisibilityDay>) {
  return json::record<VisibilityDay>(
      "VisibilityDay", field("date", &VisibilityDay::date),
      field("checked", &VisibilityDay::checked), field("ranking", &VisibilityDay::ranking),
      field("top10", &VisibilityDay::top10), field("avg_rank", &VisibilityDay::avg_rank));
}

// RunChecksResult and CollectResult declare no operator==, unlike the records above, so they
// cannot be compared with ==.
struct RunChecksResult {
  std::uint64_t queued = 0;
  std::uint64_t completed = 0;
  std::uint64_t failed = 0;
  // A double, starting at 0, for the reported spend of the run.
  double cost_usd = 0;
};
constexpr auto describe(Tag<RunChecksResult>) {
  return json::record<RunChecksResult>("RunChecksResult", field("queued", &RunChecksResult::queued),
                                       field("completed", &RunChecksResult::completed),
                                       field("failed", &RunChecksResult::failed),
                                       field("cost_usd", &RunChecksResult::cost_usd));
}

struct CollectResult {
  std::uint64_t completed = 0;
  std::uint64_t still_pending = 0;
  std::uint64_t failed = 0;
};
constexpr auto describe(Tag<CollectResult>) {
  return json::record<CollectResult>("CollectResult", field("completed", &CollectResult::completed),
                                     field("still_pending", &CollectResult::still_pending),
                                     field("failed", &CollectResult::failed));
}

}  // namespace korvanta::records
