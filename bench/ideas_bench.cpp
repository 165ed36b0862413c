// A deep keyword-ideas run (31 queries) against the loopback fake suggestion service, which
// answers every query after a fixed delay, through the real HTTP client. Prints the wall
// time beside the ideal of queries ÷ concurrency × delay and beside one query at a time.

#include <chrono>
#include <cstdio>
#include <memory>

#include "fakes/suggest_server.hpp"
#include "korvanta/http/curl_transport.hpp"
#include "korvanta/research/ideas.hpp"
#include "korvanta/store/migrations.hpp"
#include "support/memory_secret_store.hpp"
#include "support/temp_dir.hpp"

// Opens a fresh database in a temporary folder, then runs one keyword-ideas request with the
// suggestion client aimed at the loopback server, which waits kDelay before each answer. The run
// is timed with the steady clock. It then prints the query and idea counts, the most queries the
// server saw in flight at once, and three baselines to compare against the wall time. A database
// that fails to open, or a failed run, prints the error and returns 1.
int main() {
  using namespace korvanta;
  using std::chrono::milliseconds;
  constexpr milliseconds kDelay(100);

  support::TempDir dir;
  auto opened = store::open_database(dir / "korvanta.sqlite3");
  if (!opened) {
    std::fprintf(stderr, "%s\n", opened.error().message().c_str());
    return 1;
  }
  store::Db db(std::move(*opened));
  support::MemorySecretStore secret_store;
  secrets::Secrets secrets(secret_store);
  http::CurlTransport transport(std::chrono::seconds(15));
  fakes::SuggestServer server;
  server.set_delay(kDelay);

  const research::IdeasAccess access{
      db, dataforseo::Access{transport, "http://127.0.0.1:9", secrets},
      suggest::Client{&transport, server.origin()}, util::system_clock()};
  const research::IdeasRequest request{"budget microphone", 2840, "en", true, std::nullopt};

  const auto start = std::chrono::steady_clock::now();
  auto list = research::keyword_ideas(access, request);
  const auto wall =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
  if (!list) {
    std::fprintf(stderr, "%s\n", list.error().message().c_str());
    return 1;
  }
  // Taken as double so that the ideal below divides without integer truncation.
  const double queries = list->queries;
  const double delay = static_cast<double>(kDelay.count());
  std::printf("deep run: %u queries, %zu ideas, at most %zu in flight\n", list->queries,
              list->ideas.size(), server.max_in_flight());
  std::printf("wall time            %8.1f ms\n", wall.count());
  // The ideal spreads the queries evenly over kSuggestChunk parallel slots and ignores any chunk
  // left partly filled.
  std::printf("ideal (q / %zu x d)    %8.1f ms\n", research::kSuggestChunk,
              queries / static_cast<double>(research::kSuggestChunk) * delay);
  // Ceiling division counts partial chunks as whole ones: with 31 queries and a chunk size of 8,
  // for instance, (31 + 7) / 8 gives 4 chunks, so 400 ms at a 100 ms delay.
  const auto chunks = (list->queries + research::kSuggestChunk - 1) / research::kSuggestChunk;
  std::printf("whole chunks (%zu x d) %7.1f ms\n", chunks, static_cast<double>(chunks) * delay);
  std::printf("one at a time (q x d) %7.1f ms\n", queries * delay);
  return 0;
}
