#pragma once

// The connection test: one request for the account's user data, which proves that the
// stored login works and shows the account's login and balance.

#include "korvanta/dataforseo/client.hpp"
#include "korvanta/records/core.hpp"
#include "korvanta/store/shared_db.hpp"
#include "korvanta/util/clock.hpp"

namespace korvanta::dataforseo {

inline constexpr std::string_view kUserDataEndpoint = "appendix/user_data";

// Loads the login, asks for the user data, writes the ledger row (no workspace) and then
// judges the envelope and the task status.
Result<records::ConnectionTestResult> test_connection(store::Db& db, const Access& access,
                                                      const util::Clock& clock);

}  // namespace korvanta::dataforseo
