#pragma once

// The ledger of paid requests (`api_calls`), the cost summary and the cost estimate.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "korvanta/error.hpp"
#include "korvanta/records/core.hpp"
#include "korvanta/store/db.hpp"
#include "korvanta/store/shared_db.hpp"
#include "korvanta/util/clock.hpp"

namespace korvanta::store {

// What the ledger keeps of one reply of a paid service: the endpoint's name, the cost and
// status code that the reply reported, and the reply's error text when its status code
// was not a success.
struct PaidReply {
  std::string endpoint;
  double cost_usd = 0;
  std::int64_t status_code = 0;
  std::optional<std::string> error_message;
};

// Writes one ledger row stamped with the current time. The caller holds the Db lock.
Result<void> log_api_call(Connection& connection, std::optional<std::int64_t> workspace_id,
                          std::string_view endpoint, double cost_usd, std::int64_t status_code,
                          const util::Clock& clock = util::system_clock());

// The workspace on whose behalf a paid request is made, as read from the content (or given
// by the page) before the request, with the content's generation at that moment.
struct ReadWorkspace {
  std::optional<std::int64_t> id;
  std::uint64_t generation = 0;
};

// `id`, read from the content as it is now.
ReadWorkspace read_workspace(const Db& db, std::optional<std::int64_t> id);

// The workspace that the ledger row of the request names: the id read, as long as no
// restore has replaced the content since; none after one, since the id may now name
// another workspace or none (the money was spent all the same). Called under the Db lock.
std::optional<std::int64_t> ledger_workspace(const Db& db, const ReadWorkspace& workspace);

// Writes the row of a reply under the Db lock, then fails with the reply's own error
// ("DataForSEO error {}: {}") when it reported one: a paid request is always recorded.
Result<void> log_api_call_locked(Db& db, const ReadWorkspace& workspace, const PaidReply& reply,
                                 const util::Clock& clock = util::system_clock());

// This month (UTC) and all time, by endpoint and by workspace, most expensive first.
Result<records::CostSummary> load_cost_summary(Connection& connection,
                                               const util::Clock& clock = util::system_clock());

// The mean cost of the endpoint's successful requests, or none when there are none.
Result<std::optional<double>> average_endpoint_cost(Connection& connection,
                                                    std::string_view endpoint);

// The price of one request from the program's own table.
double builtin_price(std::string_view endpoint);

// Prices `count` requests: from past successful requests ("history"), else from a price
// the user set ("settings"), else from the built-in table ("fallback").
Result<records::CostEstimate> build_cost_estimate(Connection& connection, std::string_view endpoint,
                                                  std::uint32_t count);

}  // namespace korvanta::store
