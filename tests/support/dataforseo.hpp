#pragma once

// Commands and rank checks against the loopback fake DataForSEO server, reached through the
// real curl transport: a stored login, a workspace and helpers to seed keywords and checks.

#include <chrono>
#include <cstdint>
#include <string>

#include "fakes/dataforseo_server.hpp"
#include "korvanta/dataforseo/client.hpp"
#include "korvanta/http/curl_transport.hpp"
#include "korvanta/secrets/secrets.hpp"
#include "support/commands.hpp"

namespace korvanta::support {

inline constexpr std::string_view kLogin = "me@example.com";
inline constexpr std::string_view kPassword = "s3cret:pw";

class DataForSeoTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    store_credentials();
    transport_.forward_to(&curl_);
    context_.dataforseo_origin = server_.origin();
    run_sql(
        "INSERT INTO workspaces (name, channel_url, created_at) "
        "VALUES ('Main', NULL, '2026-01-01T00:00:00+00:00');"
        "INSERT INTO workspaces (name, channel_url, created_at) "
        "VALUES ('Other', NULL, '2026-01-01T00:00:00+00:00');");
  }

  void store_credentials() {
    store_.entries[MemorySecretStore::key(secrets::kServiceName, secrets::kDataForSeoAccount)] =
        R"({"login":")" + std::string(kLogin) + R"(","password":")" + std::string(kPassword) +
        R"("})";
  }
  void forget_credentials() {
    store_.entries.clear();
    (void)secrets::delete_secret(secrets_.dataforseo);
  }

  dataforseo::Access access() {
    return dataforseo::Access{transport_, context_.dataforseo_origin, secrets_};
  }

  // Adds keywords "kw001", "kw002", … to a workspace; answers the first new id.
  std::int64_t add_keywords(std::int64_t workspace_id, int count,
                            const std::string& prefix = "kw") {
    const std::int64_t first = std::stoll(text_of("SELECT COALESCE(MAX(id), 0) + 1 FROM keywords"));
    for (int i = 1; i <= count; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "%s%03d", prefix.c_str(), i);
      run_sql(
          "INSERT INTO keywords (workspace_id, keyword, location_code, language_code, "
          "created_at) VALUES (" +
          std::to_string(workspace_id) + ", '" + name +
          "', 2840, 'en', '2026-01-01T00:00:00+00:00')");
    }
    return first;
  }

  // A pending standard check of the keyword with the task id, posted at `posted_at`.
  std::int64_t add_pending_check(std::int64_t keyword_id, const std::string& task_id,
                                 const std::string& posted_at) {
    run_sql("INSERT INTO checks (keyword_id, mode, task_id, status, cost_usd, posted_at) VALUES (" +
            std::to_string(keyword_id) + ", 'standard', '" + task_id + "', 'pending', 0.0006, '" +
            posted_at + "')");
    return std::stoll(text_of("SELECT MAX(id) FROM checks"));
  }

  std::string count(const std::string& from_where) {
    return text_of("SELECT COUNT(*) FROM " + from_where);
  }

  fakes::DataForSeoServer server_{std::string(kLogin), std::string(kPassword)};
  http::CurlTransport curl_{std::chrono::seconds(5)};
};

}  // namespace korvanta::support
