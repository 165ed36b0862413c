// Reading and writing a large list of records and the same text as an arbitrary value.

#include <benchmark/benchmark.h>

#include "korvanta/json/record.hpp"
#include "support/sample_record.hpp"

namespace {

using korvanta::support::Item;
using korvanta::support::Sample;

// Each sample gets 20 items ranked 1 to 20, and views, count and cost all grow with the index, so
// 1000 samples give 20000 items.
std::vector<Sample> make_samples(std::size_t count) {
  std::vector<Sample> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    auto& s = samples[i];
    s.name = "keyword " + std::to_string(i);
    s.views = static_cast<std::int64_t>(i * 1000);
    s.count = i;
    s.location = 2840;
    s.cost_usd = 0.0006 * static_cast<double>(i);
    for (std::int64_t rank = 1; rank <= 20; ++rank) {
      s.items.push_back(Item{"A video title about cooking number " + std::to_string(rank), rank});
    }
  }
  return samples;
}

// The whole vector is serialised on every iteration. Only the size of the last text is kept, which
// is enough because each pass produces the same output.
void BM_WriteRecords(benchmark::State& state) {
  const auto samples = make_samples(static_cast<std::size_t>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto text = korvanta::json::to_json(samples);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
// Arg(1000) arrives as state.range(0), the number of samples built.
BENCHMARK(BM_WriteRecords)->Arg(1000);

// The text is built once before the loop, so only parsing is timed. The vector is declared inside
// the loop, so each read starts from an empty one.
void BM_ReadRecords(benchmark::State& state) {
  const auto text = korvanta::json::to_json(make_samples(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) {
    std::vector<Sample> back;
    korvanta::json::ReadError error;
    // A failed read marks the run as an error instead of reporting a time.
    if (!korvanta::json::read_document(text, back, error)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(back);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadRecords)->Arg(1000);

// Parses the same text into an untyped value, for comparison with the typed read above.
void BM_ReadValue(benchmark::State& state) {
  const auto text = korvanta::json::to_json(make_samples(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) {
    korvanta::json::Value value;
    korvanta::json::ReadError error;
    if (!korvanta::json::read_value_document(text, value, error))
      state.SkipWithError("read failed");
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadValue)->Arg(1000);

}  // namespace
