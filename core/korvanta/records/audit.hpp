#pragma once

// The records of a video audit and of the AI suggestions for it: one checklist item and
// its outcome, the places where the keyword is said, the transcript summary, the document
// stored in `audits.data`, and the replies of the audit commands. Each record's JSON form
// is its member table below, in this order.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvanta/json/record.hpp"
#include "korvanta/records/youtube.hpp"

namespace korvanta::records {

using json::defaulted;
using json::field;
using json::Tag;

enum class CheckStatus { Pass, Warn, Fail, Info };
constexpr auto describe(Tag<CheckStatus>) {
  return json::enumeration<CheckStatus>("CheckStatus", {{CheckStatus::Pass, "pass"},
                                                        {CheckStatus::Warn, "warn"},
                                                        {CheckStatus::Fail, "fail"},
                                                        {CheckStatus::Info, "info"}});
}

// One item of the audit checklist.
struct Check {
  std::string id;
  std::string group;
  CheckStatus status = CheckStatus::Info;
  std::string title;
  std::string detail;
  std::uint32_t weight = 0;
  friend bool operator==(const Check&, const Check&) = default;
};
constexpr auto describe(Tag<Check>) {
  return json::record<Check>("Check", field("id", &Check::id), field("group", &Check::group),
                             field("status", &Check::status), field("title", &Check::title),
                             field("detail", &Check::detail), field("weight", &Check::weight));
}

// Where the keyword is said: the start of the caption segment in which it begins, and
// that segment's text as delivered.
struct SpokenHit {
  double start = 0;
  std::string text;
  friend bool operator==(const SpokenHit&, const SpokenHit&) = default;
};
constexpr auto describe(Tag<SpokenHit>) {
  return json::record<SpokenHit>("SpokenHit", field("start", &SpokenHit::start),
                                 field("text", &SpokenHit::text));
}

// The summary of the captions that were read; an absent `language` marks an audit that
// read none.
struct Transcript {
  std::optional<std::string> language;
  bool auto_generated = false;
  std::uint64_t word_count = 0;
  std::vector<SpokenHit> keyword_hits;
  friend bool operator==(const Transcript&, const Transcript&) = default;
};
constexpr auto describe(Tag<Transcript>) {
  using T = Transcript;
  return json::record<T>("Transcript", field("language", &T::language),
                         field("auto_generated", &T::auto_generated),
                         field("word_count", &T::word_count),
                         field("keyword_hits", &T::keyword_hits));
}

struct TitleIdea {
  std::string title;
  std::string why;
  friend bool operator==(const TitleIdea&, const TitleIdea&) = default;
};
constexpr auto describe(Tag<TitleIdea>) {
  return json::record<TitleIdea>("TitleIdea", field("title", &TitleIdea::title),
                                 field("why", &TitleIdea::why));
}

// What the model suggested for one audit; the last three members are the program's own.
struct Suggestions {
  std::vector<TitleIdea> titles;
  std::string description_opening;
  std::vector<std::string> tags;
  std::vector<std::string> hashtags;
  std::string spoken_hook;
  std::vector<std::string> other_fixes;
  std::string model;
  double cost_usd = 0;
  std::string created_at;
  friend bool operator==(const Suggestions&, const Suggestions&) = default;
};
constexpr auto describe(Tag<Suggestions>) {
  using S = Suggestions;
  return json::record<S>(
      "Suggestions", field("titles", &S::titles),
      field("description_opening", &S::description_opening), field("tags", &S::tags),
      field("hashtags", &S::hashtags), field("spoken_hook", &S::spoken_hook),
      field("other_fixes", &S::other_fixes), defaulted("model", &S::model),
      defaulted("cost_usd", &S::cost_usd), defaulted("created_at", &S::created_at));
}

// The document kept in `audits.data`.
struct StoredAudit {
  VideoInfo video;
  Transcript transcript;
  std::vector<Check> checks;
  std::optional<Suggestions> suggestions;
  friend bool operator==(const StoredAudit&, const StoredAudit&) = default;
};
constexpr auto describe(Tag<StoredAudit>) {
  using S = StoredAudit;
  // `suggestions` may also end the array form early.
  return json::record<S>("Stored", field("video", &S::video), field("transcript", &S::transcript),
                         field("checks", &S::checks), defaulted("suggestions", &S::suggestions));
}

// One audit as the page sees it.
struct Audit {
  std::int64_t id = 0;
  std::string keyword;
  std::int64_t location_code = 0;
  VideoInfo video;
  Transcript transcript;
  std::vector<Check> checks;
  std::int64_t score = 0;
  double cost_usd = 0;
  std::string created_at;
  std::optional<Suggestions> suggestions;
  friend bool operator==(const Audit&, const Audit&) = default;
};
constexpr auto describe(Tag<Audit>) {
  using A = Audit;
  return json::record<A>("Audit", field("id", &A::id), field("keyword", &A::keyword),
                         field("location_code", &A::location_code), field("video", &A::video),
                         field("transcript", &A::transcript), field("checks", &A::checks),
                         field("score", &A::score), field("cost_usd", &A::cost_usd),
                         field("created_at", &A::created_at),
                         field("suggestions", &A::suggestions));
}

// One row of the recent-audit list.
struct AuditSummary {
  std::int64_t id = 0;
  std::string video_id;
  std::string title;
  std::string keyword;
  std::int64_t score = 0;
  std::string created_at;
  friend bool operator==(const AuditSummary&, const AuditSummary&) = default;
};
constexpr auto describe(Tag<AuditSummary>) {
  using A = AuditSummary;
  return json::record<A>("AuditSummary", field("id", &A::id), field("video_id", &A::video_id),
                         field("title", &A::title), field("keyword", &A::keyword),
                         field("score", &A::score), field("created_at", &A::created_at));
}

}  // namespace korvanta::records
