// Runs one collection pass against a database file and a DataForSEO origin, for the test
// that kills a process while it stores a finished task.
//
//   korvanta_collect_probe DATABASE ORIGIN LOGIN PASSWORD
//
// Prints the pass's counts or its error; exits 0 on success.

#include <iostream>
#include <string>

#include "korvanta/http/curl_transport.hpp"
#include "korvanta/json/json.hpp"
#include "korvanta/rank/checks.hpp"
#include "korvanta/store/migrations.hpp"
#include "support/memory_secret_store.hpp"

int main(int argc, char** argv) {
  using namespace korvanta;
  if (argc != 5) {
    std::cerr << "usage: korvanta_collect_probe DATABASE ORIGIN LOGIN PASSWORD\n";
    return 2;
  }
  auto connection = store::open_database(argv[1]);
  if (!connection) {
    std::cout << "error " << connection.error().message() << '\n';
    return 1;
  }
  store::Db db(std::move(*connection));
  support::MemorySecretStore credential_store;
  secrets::Secrets secrets(credential_store);
  secrets::Credentials credentials{argv[3], argv[4]};
  if (!secrets::save_credentials_entry(secrets, credentials)) return 1;
  http::CurlTransport transport;
  const dataforseo::Access access{transport, argv[2], secrets};
  auto collected = rank::collect_pending_checks(db, access, util::system_clock());
  if (!collected) {
    std::cout << "error " << collected.error().message() << '\n';
    return 1;
  }
  std::cout << "ok " << json::to_json(*collected) << '\n';
  return 0;
}
