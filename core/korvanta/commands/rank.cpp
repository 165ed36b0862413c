// A workspace's keywords, tracked videos and competitor channels, and the rank read
// models of the rank-tracker page.

#include <algorithm>

#include "korvanta/commands/handlers.hpp"
#include "korvanta/commands/rank_reads.hpp"
#include "korvanta/commands/reply.hpp"
#include "korvanta/rank/contents.hpp"
#include "korvanta/rank/marks.hpp"
#include "korvanta/rank/overview.hpp"
#include "korvanta/rank/rebuild.hpp"
#include "korvanta/rank/summary.hpp"
#include "korvanta/rank/visibility.hpp"
#include "korvanta/store/migrations.hpp"

namespace korvanta::commands {

namespace {

// The summary's comparison period on the page.
constexpr std::int64_t kSummaryPeriodDays = 7;
// The visibility chart's window on the page.
constexpr std::int64_t kMinVisibilityDays = 7;
// Bounds for `days` in rank_visibility: a request of 0 or less reads 7 days, one of 1000 reads
// 365, and one of 30 stays 30.
constexpr std::int64_t kMaxVisibilityDays = 365;

}  // namespace

// Every input is read before the refusal check, so the error names the first bad key. Once `db()`
// has refused a closed database, each later `get` returns a default value without reading.
Answer add_keywords(Context& context, Inputs& in) {
  store::Db* db = in.db();
  const auto workspace_id = in.get<std::int64_t>("workspaceId");
  const auto keywords = in.get<std::vector<std::string>>("keywords");
  const auto location_code = in.get<std::int64_t>("locationCode");
  const auto language_code = in.get<std::string>("languageCode");
  if (in.refusal()) return refused(in);
  // The insert gets the Db itself, not a connection from `with_db`, together with the context
  // clock.
  return reply(rank::insert_keywords_locked(*db, workspace_id, keywords, location_code,
                                            language_code, context.clock));
}

Answer delete_keyword(Context&, Inputs& in) {
  store::Db* db = in.db();
  const auto keyword_id = in.get<std::int64_t>("keywordId");
  if (in.refusal()) return refused(in);
  // The delete runs on the one connection that `with_db` hands out, so this call takes the Db lock
  // once.
  return reply(store::with_db(*db, [&](store::Connection& connection) {
    return rank::delete_keyword_row(connection, keyword_id);
  }));
}

Answer add_tracked_video(Context&, Inputs& in) {
  store::Db* db = in.db();
  const auto workspace_id = in.get<std::int64_t>("workspaceId");
  const auto input = in.get<std::string>("input");
  const auto is_own = in.get<bool>("isOwn");
  // An absent or null `label` reads as none, but a value that is not text still refuses the call.
  const auto label = in.optional<std::string>("label");
  if (in.refusal()) return refused(in);
  return reply(rank::insert_tracked_video_locked(*db, workspace_id, input, is_own, label));
}

Answer list_tracked_videos(Context&, Inputs& in) {
  store::Db* db = in.db();
  const auto workspace_id = in.get<std::int64_t>("workspaceId");
  if (in.refusal()) return refused(in);
  // Lists run under the Db lock through `with_db`, unlike the rank read models below, which read a
  // snapshot.
  return reply(store::with_db(*db, [&](store::Connection& connection) {
    return rank::load_tracked_videos(connection, workspace_id);
  }));
}

Answer delete_tracked_video(Context&, Inputs& in) {
  store::Db* db = in.db();
  const auto id = in.get<std::int64_t>("id");
  if (in.refusal()) return refused(in);
  return reply(store::with_db(*db, [&](store::Connection& connection) {
    return rank::delete_tracked_video_row(connection, id);
  }));
}

Answer add_competitor_channel(Context& context, Inputs& in) {
  store::Db* db = in.db();
  const auto workspace_id = in.get<std::int64_t>("workspaceId");
  const auto input = in.get<std::string>("input");
  const auto label = in.optional<std::string>("label");
  if (in.refusal()) return refused(in);
  return reply(
      rank::insert_competitor_channel_locked(*db, workspace_id, input, label, context.clock));
}

Answer list_competitor_channels(Context&, Inputs& in) {
  store::Db* db = in.db();
  const auto workspace_id = in.get<std::int64_t>("workspaceId");
  if (in.refusal()) return refused(in);
  return reply(store::with_db(*db, [&](store::Connection& connection) {
    return rank::load_competitor_channels(connection, workspace_id);
  }));
}

Answer delete_competitor_channel(Context&, Inputs& in) {
  store::Db* db = in.db();
  const auto id = in.get<std::int64_t>("id");
  if (in.refusal()) return refused(in);
  return reply(store::with_db(*db, [&](store::Connection& connection) {
    return rank::delete_competitor_channel_row(connection, id);
  }));
}

Answer rank_overview(Context& context, Inputs& in) {
  store::Db* db = in.db();
  const auto workspace_id = in.get<std::int64_t>("workspaceId");
  if (in.refusal()) return refused(in);
  // `read_ranks` reads on its own read-only connection inside one snapshot; only a database
  // without a file is read under the lock.
  return reply(read_ranks(context, *db, [&](store::Connection& connection) {
    return rank::load_keyword_overview(connection, workspace_id);
  }));
}

Answer keyword_detail(Context& context, Inputs& in) {
  store::Db* db = in.db();
  const auto keyword_id = in.get<std::int64_t>("keywordId");
  if (in.refusal()) return refused(in);
  return reply(read_ranks(context, *db, [&](store::Connection& connection) {
    return rank::load_keyword_detail(connection, keyword_id);
  }));
}

Answer rank_summary(Context& context, Inputs& in) {
  store::Db* db = in.db();
  const auto workspace_id = in.get<std::int64_t>("workspaceId");
  if (in.refusal()) return refused(in);
  return reply(read_ranks(context, *db, [&](store::Connection& connection) {
    // The summary always compares over the fixed 7-day period, measured from the context clock.
    return rank::summarize_ranks(connection, workspace_id, kSummaryPeriodDays, context.clock);
  }));
}

Answer rank_visibility(Context& context, Inputs& in) {
  store::Db* db = in.db();
  const auto workspace_id = in.get<std::int64_t>("workspaceId");
  const auto days = in.get<std::int64_t>("days");
  if (in.refusal()) return refused(in);
  // The clamp runs only after the inputs are accepted, so an out-of-range `days` never refuses the
  // call; it is moved into range instead.
  const std::int64_t window = std::clamp(days, kMinVisibilityDays, kMaxVisibilityDays);
  return reply(read_ranks(context, *db, [&](store::Connection& connection) {
    // The visibility read gets the Db pointer as well as the snapshot connection it runs on.
    return rank::visibility_by_day(connection, workspace_id, window, context.clock, db);
  }));
}

}  // namespace korvanta::commands
