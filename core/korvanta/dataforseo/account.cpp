/*
 * Runs the connection test. It opens a client from the stored credentials, sends one GET for the
 * user data, and reads the login and balance from the first task's first result. It writes a
 * ledger row with no workspace and only then judges the first task's status, so a reply that fails
 * that check is still logged.
 */
#include "korvanta/dataforseo/account.hpp"

namespace korvanta::dataforseo {

Result<records::ConnectionTestResult> test_connection(store::Db& db, const Access& access,
                                                      const util::Clock& clock) {
  auto client = open_client(access);
  if (!client) return unexpected(std::move(client).error());
  auto reply = dataforseo_request(*client, kUserDataEndpoint, kUserDataEndpoint, std::nullopt);
  if (!reply) return unexpected(std::move(reply).error());

  // Any missing step in this path yields null, so a reply without a result leaves the login as ""
  // and the balance as 0.
  const json::Value& account =
      element(member(element(member(reply->body, "tasks"), 0), "result"), 0);
  records::ConnectionTestResult result;
  result.login = text_member(member(account, "login")).value_or("");
  result.balance_usd = number_member(member(member(account, "money"), "balance")).value_or(0.0);

  if (auto logged =
          store::log_api_call_locked(db, store::ReadWorkspace{}, paid_reply(*reply), clock);
      !logged) {
    return unexpected(std::move(logged).error());
  }
  if (auto status = check_task_status(*reply, 0); !status) {
    return unexpected(std::move(status).error());
  }
  return result;
}

}  // namespace korvanta::dataforseo
