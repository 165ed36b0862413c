// Keyword research from the page: keyword ideas and the keyword explorer, and reopening
// their stored lists and explorations.

#include "korvanta/commands/handlers.hpp"
#include "korvanta/commands/reply.hpp"
#include "korvanta/research/explorer.hpp"
#include "korvanta/research/ideas.hpp"

namespace korvanta::commands {

namespace {

// Gathers what keyword_ideas needs: DataForSEO access, a suggest client, and the clock. The
// suggest client uses the separate suggest transport when the context has one and falls back to
// the main transport when that pointer is null.
research::IdeasAccess ideas_access(Context& context, store::Db& db) {
  return research::IdeasAccess{
      db, dataforseo::Access{context.transport, context.dataforseo_origin, context.secrets},
      suggest::Client{
          context.suggest_transport != nullptr ? context.suggest_transport : &context.transport,
          context.suggest_origin},
      context.clock};
}

}  // namespace

// Fills the request from the page's inputs before checking for a refusal. workspaceId is optional,
// so ideas can be asked for without choosing a workspace.
Answer keyword_ideas(Context& context, Inputs& in) {
  store::Db* db = in.db();
  research::IdeasRequest request;
  request.seed = in.get<std::string>("seed");
  request.location_code = in.get<std::int64_t>("locationCode");
  request.language_code = in.get<std::string>("languageCode");
  request.deep = in.get<bool>("deep");
  request.workspace_id = in.optional<std::int64_t>("workspaceId");
  if (in.refusal()) return refused(in);
  // research::keyword_ideas receives the Db itself, not a connection inside with_db, so any
  // locking during the remote calls is its own to do.
  return reply(research::keyword_ideas(ideas_access(context, *db), request));
}

// Reopens one stored idea list by its id; the load runs inside with_db.
Answer get_idea_list(Context&, Inputs& in) {
  store::Db* db = in.db();
  const auto id = in.get<std::int64_t>("id");
  if (in.refusal()) return refused(in);
  return reply(store::with_db(*db, [&](store::Connection& connection) {
    return research::load_idea_list(connection, id);
  }));
}

// Takes no inputs besides the Db, and passes research::kRecentIdeaLists as the count to load.
Answer recent_idea_lists(Context&, Inputs& in) {
  store::Db* db = in.db();
  if (in.refusal()) return refused(in);
  return reply(store::with_db(*db, [](store::Connection& connection) {
    return research::load_recent_idea_lists(connection, research::kRecentIdeaLists);
  }));
}

// Same shape as keyword_ideas, but it builds only the DataForSEO access. includeTrend tells
// explore_keyword whether to fetch the trend as well.
Answer explore_keyword(Context& context, Inputs& in) {
  store::Db* db = in.db();
  research::ExploreRequest request;
  request.keyword = in.get<std::string>("keyword");
  request.location_code = in.get<std::int64_t>("locationCode");
  request.language_code = in.get<std::string>("languageCode");
  request.include_trend = in.get<bool>("includeTrend");
  request.workspace_id = in.optional<std::int64_t>("workspaceId");
  if (in.refusal()) return refused(in);
  const dataforseo::Access access{context.transport, context.dataforseo_origin, context.secrets};
  // As with ideas, explore_keyword is handed the Db, the access and the clock rather than a locked
  // connection.
  return reply(research::explore_keyword(*db, access, context.clock, request));
}

// Reopens one stored exploration by id inside with_db.
Answer get_exploration(Context&, Inputs& in) {
  store::Db* db = in.db();
  const auto id = in.get<std::int64_t>("id");
  if (in.refusal()) return refused(in);
  return reply(store::with_db(*db, [&](store::Connection& connection) {
    return research::load_exploration(connection, id);
  }));
}

// Loads the recent explorations, with research::kRecentExplorations as the count.
Answer recent_explorations(Context&, Inputs& in) {
  store::Db* db = in.db();
  if (in.refusal()) return refused(in);
  return reply(store::with_db(*db, [](store::Connection& connection) {
    return research::load_recent_explorations(connection, research::kRecentExplorations);
  }));
}

}  // namespace korvanta::commands
