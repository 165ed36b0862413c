// Rank checks and the other DataForSEO requests that the page starts: running and collecting
// checks, the count of pending checks, the connection test and the one-off YouTube search.

#include "korvanta/commands/handlers.hpp"
#include "korvanta/commands/reply.hpp"
#include "korvanta/dataforseo/account.hpp"
#include "korvanta/dataforseo/youtube.hpp"
#include "korvanta/rank/checks.hpp"
#include "korvanta/records/youtube.hpp"
#include "korvanta/store/ledger.hpp"
#include "korvanta/util/text.hpp"

namespace korvanta::commands {

namespace {

// Bundles the transport, the origin and the secrets that each DataForSEO request here needs; it is
// built anew for each call.
dataforseo::Access access_of(Context& context) {
  return dataforseo::Access{context.transport, context.dataforseo_origin, context.secrets};
}

// Runs in this order: trim the keyword, read the workspace, open the client, search, log the paid
// reply in the ledger, and only then check the task status. A request whose task failed is
// therefore still logged before the error is returned.
Result<records::SearchResult> search(Context& context, store::Db& db, std::string_view keyword,
                                     std::int64_t location_code, const std::string& language_code,
                                     std::optional<std::int64_t> workspace_id) {
  const std::string_view trimmed = util::trim_white_space(keyword);
  // A keyword of white space only, such as "  ", trims to empty and fails before any request is
  // sent.
  if (trimmed.empty()) return unexpected(AppError::message("Enter a keyword"));
  // The workspace may be none when the page sent no `workspaceId`.
  const auto workspace = store::read_workspace(db, workspace_id);
  auto client = dataforseo::open_client(access_of(context));
  if (!client) return unexpected(std::move(client).error());
  // The trimmed keyword is sent, not the text as typed.
  auto searched =
      dataforseo::search_youtube_organic_live(*client, trimmed, location_code, language_code);
  if (!searched) return unexpected(std::move(searched).error());
  auto& [reply, results] = *searched;
  if (auto logged =
          store::log_api_call_locked(db, workspace, dataforseo::paid_reply(reply), context.clock);
      !logged) {
    return unexpected(std::move(logged).error());
  }
  // Task 0 is checked, the only task that this live search posts.
  if (auto status = dataforseo::check_task_status(reply, 0); !status) {
    return unexpected(std::move(status).error());
  }
  // The cost comes from the reply, so the page sees what the ledger was charged.
  return records::SearchResult{std::move(results), reply.cost};
}

}  // namespace

Answer run_checks(Context& context, Inputs& in) {
  store::Db* db = in.db();
  const auto workspace_id = in.get<std::int64_t>("workspaceId");
  const auto mode = in.get<records::Mode>("mode");
  if (in.refusal()) return refused(in);
  const auto access = access_of(context);
  // Any mode other than Live posts the checks and collects them later.
  const bool live = mode == records::Mode::Live;
  auto posted = rank::check_due_keywords(*db, access, context.clock, workspace_id, live, false);
  // A single collection pass follows, and only when posting succeeded and the mode is not live.
  if (posted && !live) {
    // One collection pass at once; its counts and its failure do not change the reply.
    (void)rank::collect_pending_checks(*db, access, context.clock);
  }
  return reply(posted);
}

// Collects every pending check, whatever workspace it belongs to, since no workspace is read.
Answer collect_results(Context& context, Inputs& in) {
  store::Db* db = in.db();
  if (in.refusal()) return refused(in);
  return reply(rank::collect_pending_checks(*db, access_of(context), context.clock));
}

Answer pending_checks(Context&, Inputs& in) {
  store::Db* db = in.db();
  if (in.refusal()) return refused(in);
  // The counting function is handed to `with_db` directly, as it takes only the connection.
  return reply(store::with_db(*db, rank::count_pending_checks));
}

Answer test_connection(Context& context, Inputs& in) {
  store::Db* db = in.db();
  if (in.refusal()) return refused(in);
  return reply(dataforseo::test_connection(*db, access_of(context), context.clock));
}

Answer youtube_search(Context& context, Inputs& in) {
  store::Db* db = in.db();
  const auto keyword = in.get<std::string>("keyword");
  const auto location_code = in.get<std::int64_t>("locationCode");
  const auto language_code = in.get<std::string>("languageCode");
  // The workspace is optional: an absent key or null searches without one.
  const auto workspace_id = in.optional<std::int64_t>("workspaceId");
  if (in.refusal()) return refused(in);
  return reply(search(context, *db, keyword, location_code, language_code, workspace_id));
}

}  // namespace korvanta::commands
