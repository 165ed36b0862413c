// Collects 300 finished tasks of 100 results each into a real database file and prints the
// time per stored check and the total: once from the loopback fake DataForSEO server
// through the real HTTP client, once from replies held in memory (reading and storing
// only). Each check with its items is stored in one transaction.

#include <chrono>
#include <cstdio>
#include <string>

#include "fakes/dataforseo_server.hpp"
#include "korvanta/dataforseo/youtube.hpp"
#include "korvanta/http/curl_transport.hpp"
#include "korvanta/rank/checks.hpp"
#include "korvanta/store/migrations.hpp"
#include "support/fake_transport.hpp"
#include "support/memory_secret_store.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace korvanta;

constexpr int kChecks = 300;
constexpr std::size_t kItems = 100;

struct Setup {
  support::TempDir dir;
  std::unique_ptr<store::Db> db;
};

// A database with one workspace, 300 keywords and a pending check for each task id.
bool seed(Setup& setup, const std::vector<std::string>& task_ids) {
  auto opened = store::open_database(setup.dir / "korvanta.sqlite3");
  if (!opened) return false;
  setup.db = std::make_unique<store::Db>(std::move(*opened));
  auto guard = store::lock_db(*setup.db);
  if (!guard) return false;
  store::Connection& c = **guard;
  if (!c.execute_batch("INSERT INTO workspaces (name, created_at) VALUES ('Bench', "
                       "'2026-01-01T00:00:00+00:00')")) {
    return false;
  }
  const std::string now = util::system_clock().now_rfc3339();
  for (int i = 0; i < kChecks; ++i) {
    if (!c.execute("INSERT INTO keywords (workspace_id, keyword, location_code, language_code, "
                   "created_at) VALUES (1, ?1, 2840, 'en', ?2)",
                   "keyword " + std::to_string(i), now)) {
      return false;
    }
    if (!c.execute("INSERT INTO checks (keyword_id, mode, task_id, status, posted_at) "
                   "VALUES (?1, 'standard', ?2, 'pending', ?3)",
                   c.last_insert_rowid(), task_ids[static_cast<std::size_t>(i)], now)) {
      return false;
    }
  }
  return true;
}

bool report(const char* what, store::Db& db, const dataforseo::Access& access) {
  const auto started = std::chrono::steady_clock::now();
  auto collected = rank::collect_pending_checks(db, access, util::system_clock());
  const std::chrono::duration<double, std::milli> total =
      std::chrono::steady_clock::now() - started;
  if (!collected || collected->completed != kChecks) {
    std::fprintf(stderr, "%s: %s\n", what,
                 collected ? "not every check was stored" : collected.error().message().c_str());
    return false;
  }
  std::printf("%-34s %4d checks x %zu items: total %8.1f ms, %6.3f ms per stored check\n", what,
              kChecks, kItems, total.count(), total.count() / kChecks);
  return true;
}

}  // namespace

int main() {
  fakes::DataForSeoServer server("bench", "bench-pw");
  server.set_items_per_task(kItems);
  std::vector<std::string> ids;
  for (int i = 0; i < kChecks; ++i) {
    ids.push_back(server.add_task("keyword " + std::to_string(i), fakes::TaskState::Finished));
  }
  support::MemorySecretStore credential_store;
  secrets::Secrets secrets(credential_store);
  if (!secrets::save_credentials_entry(secrets, {"bench", "bench-pw"})) return 1;

  // Through the loopback server and libcurl: request, parse and store.
  http::CurlTransport curl;
  Setup over_http;
  if (!seed(over_http, ids)) return 1;
  if (!report("loopback server (HTTP + store)", *over_http.db,
              dataforseo::Access{curl, server.origin(), secrets})) {
    return 1;
  }

  // From replies in memory: parse and store only.
  support::FakeTransport held;
  auto client = dataforseo::new_dataforseo_client({"bench", "bench-pw"}, curl, server.origin());
  auto sample =
      curl.send(http::Request{"GET",
                              server.origin() + "/v3/" + dataforseo::task_get_path(ids[0]),
                              {{"Authorization", http::basic_authorization("bench", "bench-pw")}},
                              ""});
  if (!sample) return 1;
  for (int i = 0; i < kChecks; ++i) held.reply(200, sample->body);
  Setup in_memory;
  if (!seed(in_memory, ids)) return 1;
  return report("replies in memory (parse + store)", *in_memory.db,
                dataforseo::Access{held, "http://127.0.0.1:9", secrets})
             ? 0
             : 1;
}
