/*
 * Audits one video against a search keyword, stores the result, and reads stored audits back.
 * audit_video parses the video id and fetches the video's details through the dataforseo client,
 * writing a ledger row for each paid reply before it acts on that reply's status. It then
 * optionally reads one chosen subtitle track, searches it for the keyword, and inserts the audit
 * as one row whose data column holds the video, transcript and checks as a single JSON document.
 * load_audit and save_audit_suggestions read that document back, and the latter also adds
 * suggestions and their cost. load_suggestion_context gathers ranking titles, first from the
 * newest stored exploration and otherwise from the newest done check.
 */
#include "korvanta/research/audit.hpp"

#include <limits>
#include <utility>

#include "korvanta/json/record.hpp"
#include "korvanta/rank/channel.hpp"
#include "korvanta/research/audit_checks.hpp"
#include "korvanta/store/ledger.hpp"
#include "korvanta/util/text.hpp"

namespace korvanta::research {

namespace {

// Cuts a language tag at its first "-" or "_": "en-US" gives "en", "pt_BR" gives "pt", and "fr",
// with neither character, stays whole.
std::string_view primary_subtag(std::string_view language) {
  return language.substr(0, language.find_first_of("-_"));
}

// The ledger row of a reply; a reply's own error is left to the caller.
Result<void> log_reply(store::Db& db, const store::ReadWorkspace& workspace,
                       const dataforseo::Reply& reply, const util::Clock& clock) {
  // The reply's cost and status code are logged as received, even when the reply itself reports an
  // error; the lock is held only for this write.
  return store::with_db(db, [&](store::Connection& connection) {
    return store::log_api_call(connection, store::ledger_workspace(db, workspace), reply.endpoint,
                               reply.cost, reply.status_code, clock);
  });
}

// The transcript of the chosen track, or none when nothing readable came back. A failed
// exchange ends the audit; a reply that reports an error only leaves the transcript unread.
Result<std::optional<records::Transcript>> read_transcript(
    store::Db& db, const dataforseo::Client& client, const util::Clock& clock,
    const AuditRequest& request, const store::ReadWorkspace& workspace, std::string_view video_id,
    std::string_view keyword, const records::SubtitleTrack& track, double& total_cost) {
  // A failed exchange returns here, before any ledger row or cost.
  auto reply = dataforseo::request_video_subtitles(client, video_id, request.location_code,
                                                   request.language_code, track.language);
  if (!reply) return unexpected(std::move(reply).error());
  auto segments = dataforseo::parse_subtitle_segments(
      dataforseo::element(dataforseo::member(reply->body, "tasks"), 0));
  // Logged before the status checks, so a paid reply that reports an error still reaches the
  // ledger; a failed ledger write ends the whole audit.
  if (auto logged = log_reply(db, workspace, *reply, clock); !logged) {
    return unexpected(std::move(logged).error());
  }
  // The cost counts toward the audit even when the transcript is then dropped.
  total_cost += reply->cost;
  // An error reply, or task 0 not in a good state, gives no transcript and lets the audit go on.
  if (reply->error || !dataforseo::check_task_status(*reply, 0)) {
    return std::optional<records::Transcript>();
  }
  if (segments.empty()) return std::optional<records::Transcript>();
  // The keyword is split the same way as the subtitle text, so the phrase search compares like
  // with like.
  auto spoken = find_spoken_hits(segments, split_words(keyword, 1));
  return std::optional<records::Transcript>(records::Transcript{
      track.language, track.is_auto_generated, spoken.word_count, std::move(spoken.hits)});
}

}  // namespace

// A reply without video details ends the audit with the kNoVideoDetails text.
Result<records::VideoInfo> require_video_info(std::optional<records::VideoInfo> video) {
  if (!video) return unexpected(AppError::message(std::string(kNoVideoDetails)));
  return std::move(*video);
}

// Tried in order, each taking the first match in list order: a manual track in the language, any
// track in the language, any manual track, then the first track; an empty list gives none. With
// "en" and tracks [de manual, en-US auto], the second rule picks en-US. Only the primary subtag is
// compared, exactly.
std::optional<records::SubtitleTrack> choose_subtitle_track(
    const std::vector<records::SubtitleTrack>& tracks, std::string_view language_code) {
  const auto first = [&](auto&& wanted) -> std::optional<records::SubtitleTrack> {
    for (const auto& track : tracks) {
      if (wanted(track)) return track;
    }
    return std::nullopt;
  };
  const auto matches = [&](const records::SubtitleTrack& track) {
    return primary_subtag(track.language) == language_code;
  };
  if (auto track = first([&](const auto& t) { return !t.is_auto_generated && matches(t); })) {
    return track;
  }
  if (auto track = first(matches)) return track;
  if (auto track = first([](const auto& t) { return !t.is_auto_generated; })) return track;
  if (!tracks.empty()) return tracks.front();
  return std::nullopt;
}

// All segments become one word stream that remembers each word's segment, so a phrase spanning two
// segments is still found, and its hit is credited to the segment of its first word.
SpokenHits find_spoken_hits(const std::vector<dataforseo::SubtitleSegment>& segments,
                            const Words& keyword_words) {
  Words stream;
  std::vector<std::size_t> segment_of_word;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    for (auto& word : split_words(segments[i].text, 1)) {
      stream.push_back(std::move(word));
      segment_of_word.push_back(i);
    }
  }
  SpokenHits spoken;
  // The word count is kept even when no search is done below.
  spoken.word_count = stream.size();
  // An empty keyword, or one longer than the whole transcript, gives no hits.
  if (keyword_words.empty() || keyword_words.size() > stream.size()) return spoken;
  for (const std::size_t position : phrase_positions(stream, keyword_words)) {
    const auto& segment = segments[segment_of_word[position]];
    // A start time that is not finite is recorded as 0.
    const double start = finite_or_zero(segment.start_time);
    // A hit with the same start as the last kept hit is skipped, so a segment saying the keyword
    // twice yields one hit.
    if (!spoken.hits.empty() &&
        std::abs(spoken.hits.back().start - start) < std::numeric_limits<double>::epsilon()) {
      continue;
    }
    spoken.hits.push_back(records::SpokenHit{start, segment.text});
  }
  return spoken;
}

Result<records::Audit> audit_video(store::Db& db, const dataforseo::Access& access,
                                   const util::Clock& clock, const AuditRequest& request) {
  // Input without a readable video id fails before any request is made or paid for.
  auto video_id = rank::video_id_from_input(request.video);
  if (!video_id) return unexpected(AppError::message(std::string(kNoVideoId)));
  // Trimmed and lower-cased once; this form is used for the transcript search, the checks and the
  // stored row.
  const std::string keyword = util::to_lower(util::trim_white_space(request.keyword));
  const auto workspace = store::read_workspace(db, request.workspace_id);

  auto client = dataforseo::open_client(access);
  if (!client) return unexpected(std::move(client).error());

  auto reply = dataforseo::request_video_info(*client, *video_id, request.location_code,
                                              request.language_code);
  if (!reply) return unexpected(std::move(reply).error());
  auto parsed = dataforseo::parse_video_info(
      dataforseo::element(dataforseo::member(reply->body, "tasks"), 0));
  // The row is written first; then the reply's own error, if any, ends the run.
  if (auto logged =
          store::log_api_call_locked(db, workspace, dataforseo::paid_reply(*reply), clock);
      !logged) {
    return unexpected(std::move(logged).error());
  }
  // Starts with the details reply's cost; read_transcript adds the subtitles reply's cost.
  double total_cost = reply->cost;
  // An error in task 0 ends the run here: its cost is already in the ledger, but no audit row is
  // stored.
  if (auto status = dataforseo::check_task_status(*reply, 0); !status) {
    return unexpected(std::move(status).error());
  }
  auto video = require_video_info(std::move(parsed));
  if (!video) return unexpected(std::move(video).error());

  records::Transcript transcript;
  // The transcript stays default-constructed when it was not asked for, no track exists, or
  // nothing readable came back; it is stored either way.
  if (request.include_transcript) {
    if (auto track = choose_subtitle_track(video->subtitles, request.language_code)) {
      auto read = read_transcript(db, *client, clock, request, workspace, *video_id, keyword,
                                  *track, total_cost);
      if (!read) return unexpected(std::move(read).error());
      if (*read) transcript = std::move(**read);
    }
  }

  records::Audit audit;
  audit.keyword = keyword;
  audit.location_code = request.location_code;
  audit.checks = build_audit_checks(*video, keyword, transcript);
  audit.score = compute_audit_score(audit.checks);
  // Keeps a NaN or infinite total out of the stored cost.
  audit.cost_usd = finite_or_zero(total_cost);
  audit.video = std::move(*video);
  audit.transcript = std::move(transcript);
  audit.created_at = clock.now_rfc3339();

  // The insert and last_insert_rowid run on the same connection within one with_db call. The
  // document is stored without suggestions, which save_audit_suggestions adds later.
  auto stored = store::with_db(db, [&](store::Connection& connection) -> Result<std::int64_t> {
    auto data = json::to_stored_document(
        records::StoredAudit{audit.video, audit.transcript, audit.checks, std::nullopt});
    if (!data) return unexpected(std::move(data).error());
    auto inserted = connection.execute(
        "INSERT INTO audits (video_id, keyword, title, location_code, score, data, cost_usd, "
        "created_at)\n"
        "         VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
        *video_id, audit.keyword, audit.video.title, audit.location_code, audit.score, *data,
        audit.cost_usd, audit.created_at);
    if (!inserted) return unexpected(std::move(inserted).error());
    return connection.last_insert_rowid();
  });
  if (!stored) return unexpected(std::move(stored).error());
  audit.id = *stored;
  return audit;
}

Result<records::Audit> load_audit(store::Connection& connection, std::int64_t id) {
  struct Row {
    std::string keyword;
    std::int64_t location_code = 0;
    std::int64_t score = 0;
    std::string data;
    double cost_usd = 0;
    std::string created_at;
  };
  // The columns supply keyword, location, score, cost and time, and the data document supplies
  // video, transcript, checks and any suggestions; a document that fails to parse fails the load.
  auto row = connection.query_one(
      "SELECT keyword, location_code, score, data, cost_usd, created_at FROM audits WHERE id = ?1",
      [](const store::Row& r) {
        return Row{r.text(0), r.int64(1), r.int64(2), r.text(3), r.real(4), r.text(5)};
      },
      id);
  if (!row) return unexpected(std::move(row).error());
  auto stored = json::parse_document<records::StoredAudit>(row->data);
  if (!stored) return unexpected(std::move(stored).error());
  return records::Audit{id,
                        std::move(row->keyword),
                        row->location_code,
                        std::move(stored->video),
                        std::move(stored->transcript),
                        std::move(stored->checks),
                        row->score,
                        row->cost_usd,
                        std::move(row->created_at),
                        std::move(stored->suggestions)};
}

Result<std::vector<records::AuditSummary>> load_recent_audits(store::Connection& connection,
                                                              std::int64_t limit) {
  // Newest audits first, by id, at most `limit` of them.
  return connection.query(
      "SELECT id, video_id, title, keyword, score, created_at FROM audits ORDER BY id DESC "
      "LIMIT ?1",
      [](const store::Row& r) {
        return records::AuditSummary{r.int64(0), r.text(1), r.text(2),
                                     r.text(3),  r.int64(4), r.text(5)};
      },
      limit);
}

Result<std::vector<std::string>> load_suggestion_context(store::Connection& connection,
                                                         std::string_view keyword,
                                                         std::int64_t location_code) {
  std::vector<std::string> titles;
  // An empty keyword returns no titles without any query.
  if (keyword.empty()) return titles;
  // Only the newest exploration for this exact keyword and location is read, and only the titles
  // of its first 10 results; results without title text are skipped.
  auto exploration = connection.query_optional(
      "SELECT data FROM explorations WHERE keyword = ?1 AND location_code = ?2 "
      "ORDER BY id DESC LIMIT 1",
      [](const store::Row& r) { return r.text(0); }, keyword, location_code);
  if (!exploration) return unexpected(std::move(exploration).error());
  if (*exploration) {
    auto document = json::parse_document<json::Value>(**exploration);
    if (!document) return unexpected(std::move(document).error());
    if (const auto* results = dataforseo::member(*document, "results").as_array()) {
      const std::size_t looked_at = std::min<std::size_t>(results->size(), 10);
      for (std::size_t i = 0; i < looked_at; ++i) {
        if (auto title = dataforseo::text_member(dataforseo::member((*results)[i], "title"))) {
          titles.push_back(std::move(*title));
        }
      }
    }
    // An exploration that yields no titles falls through to the check query instead of returning
    // an empty list.
    if (!titles.empty()) return titles;
  }
  // The fallback takes the newest done check for the same keyword and location, with up to 10
  // titles in rank order; with no such check the list is empty.
  return connection.query(
      "SELECT ci.title FROM check_items ci\n"
      "         WHERE ci.check_id = (\n"
      "             SELECT c.id FROM checks c JOIN keywords k ON k.id = c.keyword_id\n"
      "             WHERE k.keyword = ?1 AND k.location_code = ?2 AND c.status = 'done'\n"
      "             ORDER BY c.completed_at DESC LIMIT 1)\n"
      "         ORDER BY ci.rank LIMIT 10",
      [](const store::Row& r) { return r.text(0); }, keyword, location_code);
}

// A read-modify-write of the audit's document that replaces any earlier suggestions, while the
// cost column is added to, not replaced: an audit at 0.05 with suggestions costing 0.02 becomes
// 0.07, and a second run adds again.
Result<void> save_audit_suggestions(store::Connection& connection, std::int64_t audit_id,
                                    const records::Suggestions& suggestions) {
  auto data = connection.query_one("SELECT data FROM audits WHERE id = ?1",
                                   [](const store::Row& r) { return r.text(0); }, audit_id);
  if (!data) return unexpected(std::move(data).error());
  auto stored = json::parse_document<records::StoredAudit>(*data);
  if (!stored) return unexpected(std::move(stored).error());
  stored->suggestions = suggestions;
  // The same finite value is stored in the document and added to the column, so a NaN cost cannot
  // spoil the running total.
  stored->suggestions->cost_usd = finite_or_zero(suggestions.cost_usd);
  auto text = json::to_stored_document(*stored);
  if (!text) return unexpected(std::move(text).error());
  auto updated =
      connection.execute("UPDATE audits SET data = ?2, cost_usd = cost_usd + ?3 WHERE id = ?1",
                         audit_id, *text, stored->suggestions->cost_usd);
  if (!updated) return unexpected(std::move(updated).error());
  return {};
}

}  // namespace korvanta::research
