// Workspaces and the ledger of paid requests.

#include "korvanta/store/workspaces.hpp"

#include "korvanta/commands/handlers.hpp"
#include "korvanta/commands/reply.hpp"
#include "korvanta/store/ledger.hpp"

namespace korvanta::commands {

// store::load_workspaces is passed directly as the with_db callback, because it already takes a
// connection.
Answer list_workspaces(Context&, Inputs& in) {
  store::Db* db = in.db();
  if (in.refusal()) return refused(in);
  return reply(store::with_db(*db, store::load_workspaces));
}

// channelUrl is optional. The clock is passed on to insert_workspace together with the name.
Answer create_workspace(Context& context, Inputs& in) {
  store::Db* db = in.db();
  auto name = in.get<std::string>("name");
  auto channel_url = in.optional<std::string>("channelUrl");
  if (in.refusal()) return refused(in);
  return reply(store::with_db(*db, [&](store::Connection& connection) {
    return store::insert_workspace(connection, name, channel_url, context.clock);
  }));
}

// Calls store::update_workspace_locked on the Db instead of wrapping the call in with_db, so that
// function takes the lock itself. The name and channel URL are moved into it.
Answer update_workspace(Context&, Inputs& in) {
  store::Db* db = in.db();
  const auto id = in.get<std::int64_t>("id");
  auto name = in.get<std::string>("name");
  auto channel_url = in.optional<std::string>("channelUrl");
  if (in.refusal()) return refused(in);
  return reply(store::update_workspace_locked(*db, id, std::move(name), std::move(channel_url)));
}

// Deletes the workspace with the given id inside one with_db call.
Answer delete_workspace(Context&, Inputs& in) {
  store::Db* db = in.db();
  const auto id = in.get<std::int64_t>("id");
  if (in.refusal()) return refused(in);
  return reply(store::with_db(
      *db, [&](store::Connection& connection) { return store::delete_workspace(connection, id); }));
}

// Loads the usage of one workspace, chosen by id.
Answer workspace_usage(Context&, Inputs& in) {
  store::Db* db = in.db();
  const auto id = in.get<std::int64_t>("id");
  if (in.refusal()) return refused(in);
  return reply(store::with_db(*db, [&](store::Connection& connection) {
    return store::load_workspace_usage(connection, id);
  }));
}

// The summary is built with the context's clock, so any period it covers is measured from the
// current time.
Answer cost_summary(Context& context, Inputs& in) {
  store::Db* db = in.db();
  if (in.refusal()) return refused(in);
  return reply(store::with_db(*db, [&](store::Connection& connection) {
    return store::load_cost_summary(connection, context.clock);
  }));
}

// count is read as an unsigned 32-bit value and passed, with the endpoint name, to
// build_cost_estimate.
Answer estimate_cost(Context&, Inputs& in) {
  store::Db* db = in.db();
  auto endpoint = in.get<std::string>("endpoint");
  const auto count = in.get<std::uint32_t>("count");
  if (in.refusal()) return refused(in);
  return reply(store::with_db(*db, [&](store::Connection& connection) {
    return store::build_cost_estimate(connection, endpoint, count);
  }));
}

}  // namespace korvanta::commands
