// The video audit and its AI suggestions: running an audit, reopening stored ones, asking
// for suggestions and proving the Anthropic key before it is stored.

#include "korvanta/commands/handlers.hpp"
#include "korvanta/commands/reply.hpp"
#include "korvanta/research/ai.hpp"
#include "korvanta/research/audit.hpp"

namespace korvanta::commands {

namespace {

// Anthropic requests use the context's own Anthropic transport when one is set, and the shared
// transport otherwise. The origin always comes from the context.
anthropic::Access anthropic_access(Context& context) {
  http::Transport& transport =
      context.anthropic_transport != nullptr ? *context.anthropic_transport : context.transport;
  return anthropic::Access{transport, context.anthropic_origin};
}

}  // namespace

// Every argument and the db pointer are read first, and none of them is used until refusal() is
// found false. workspaceId may be absent.
Answer audit_video(Context& context, Inputs& in) {
  store::Db* db = in.db();
  research::AuditRequest request;
  request.video = in.get<std::string>("video");
  request.keyword = in.get<std::string>("keyword");
  request.location_code = in.get<std::int64_t>("locationCode");
  request.language_code = in.get<std::string>("languageCode");
  request.include_transcript = in.get<bool>("includeTranscript");
  request.workspace_id = in.optional<std::int64_t>("workspaceId");
  if (in.refusal()) return refused(in);
  // The audit reaches DataForSEO through the shared transport and the context's secrets.
  const dataforseo::Access access{context.transport, context.dataforseo_origin, context.secrets};
  return reply(research::audit_video(*db, access, context.clock, request));
}

Answer get_audit(Context&, Inputs& in) {
  store::Db* db = in.db();
  const auto id = in.get<std::int64_t>("id");
  if (in.refusal()) return refused(in);
  // The load runs inside store::with_db, which hands the lambda a connection. Its result, an error
  // included, goes to reply.
  return reply(store::with_db(
      *db, [&](store::Connection& connection) { return research::load_audit(connection, id); }));
}

Answer recent_audits(Context&, Inputs& in) {
  store::Db* db = in.db();
  if (in.refusal()) return refused(in);
  // Takes no arguments; the list is capped at research::kRecentAuditsLimit.
  return reply(store::with_db(*db, [](store::Connection& connection) {
    return research::load_recent_audits(connection, research::kRecentAuditsLimit);
  }));
}

Answer suggest_for_audit(Context& context, Inputs& in) {
  store::Db* db = in.db();
  const auto audit_id = in.get<std::int64_t>("auditId");
  const auto workspace_id = in.optional<std::int64_t>("workspaceId");
  if (in.refusal()) return refused(in);
  // The secrets and the Anthropic access from anthropic_access are both passed to the suggestion
  // request; workspaceId may be absent.
  return reply(research::suggest_for_audit(*db, context.secrets, anthropic_access(context),
                                           context.clock, audit_id, workspace_id));
}

Answer save_anthropic_key(Context& context, Inputs& in) {
  const auto key = in.get<std::string>("key");
  if (in.refusal()) return refused(in);
  // Needs no database; the key is passed on exactly as the page sent it.
  return reply(research::save_anthropic_key(context.secrets, anthropic_access(context), key));
}

}  // namespace korvanta::commands
