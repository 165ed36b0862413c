// Writes the year-long workspace of the rank benchmarks (bench/year_workspace.hpp) to a
// given file, with the digests and the cache of marks of every check in place as the
// application keeps them, for the benchmarks that start the application on it.
//
//   korvanta_year_workspace <database file>
//
// KORVANTA_BENCH_KEYWORDS and KORVANTA_BENCH_DAYS make it smaller. A file that already has
// the asked-for shape is kept and only brought up to date.

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "korvanta/rank/rebuild.hpp"
#include "korvanta/store/migrations.hpp"
#include "korvanta/store/shared_db.hpp"
#include "year_workspace.hpp"

int main(int argc, char** argv) {
  using namespace korvanta;
  if (argc != 2) {
    std::fprintf(stderr, "usage: korvanta_year_workspace <database file>\n");
    return 2;
  }
  const std::filesystem::path path = argv[1];
  const bench::Shape shape = bench::shape_from_env();
  if (!bench::ensure_workspace(path, shape)) return 1;
  auto opened = store::open_database(path);
  if (!opened) {
    bench::fail(opened.error());
    return 1;
  }
  store::Db db(std::move(*opened));
  if (auto ensured = store::with_db(db, store::ensure_read_schema); !ensured) {
    bench::fail(ensured.error());
    return 1;
  }
  const auto start = bench::Clock::now();
  rank::MarksRebuild rebuild(db);
  rebuild.request();
  rebuild.wait_idle(std::chrono::hours(1));
  std::fprintf(stderr, "digests and marks in place after %.1f s\n", bench::ms_since(start) / 1000);
  if (auto checkpoint = store::with_db(db, [](store::Connection& connection) {
        return connection.execute_batch("PRAGMA wal_checkpoint(TRUNCATE)");
      });
      !checkpoint) {
    bench::fail(checkpoint.error());
    return 1;
  }
  std::printf("%s: %s\n", path.c_str(), shape.text().c_str());
  return 0;
}
