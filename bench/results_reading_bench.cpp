// SPDX-License-Identifier: Apache-2.0
// kvaltool results over large results files: a day's tables of a whole
// school, and damaged files made of table openings with no line ends,
// which must cost no more per byte than sound ones.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "tests/support/results_tables.h"
#include "tools/export/results_csv.h"

namespace {

std::string SoundTables(int count, const std::string& name) {
  std::vector<kv::tools::CandidateTable> tables;
  for (int k = 0; k < count; ++k) {
    std::vector<kv::testing::Cell> cells;
    for (int c = 0; c < 9; ++c) cells.push_back({(k + c) % 50, c % 3 == 0 ? 1 : -1, 10 + c});
    tables.push_back(kv::testing::Table(k + 1, name, 9, 120, "2024-03-01", cells));
  }
  return kv::testing::ResultsFileBytes(tables);
}

void Read(benchmark::State& state, const std::string& bytes) {
  for (auto _ : state) {
    const kv::tools::ResultsReading reading = kv::tools::ReadResultsTables(bytes);
    benchmark::DoNotOptimize(reading.tables.size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_ResultsSoundTables(benchmark::State& state) {
  Read(state, SoundTables(static_cast<int>(state.range(0)), "Иванов Иван"));
}
BENCHMARK(BM_ResultsSoundTables)->Arg(2000)->Unit(benchmark::kMillisecond);

// Names of box characters hold a table's opening inside each table.
void BM_ResultsBoxCharacterNames(benchmark::State& state) {
  Read(state, SoundTables(static_cast<int>(state.range(0)), "╔═════╤ Двоечник"));
}
BENCHMARK(BM_ResultsBoxCharacterNames)->Arg(2000)->Unit(benchmark::kMillisecond);

// Nothing but table openings, no line end anywhere: every one is a
// damaged table.
void BM_ResultsOpeningsWithoutLineEnds(benchmark::State& state) {
  std::string opening = "\xC9\xCD\xCD\xCD\xCD\xCD\xD1";
  std::string bytes;
  while (bytes.size() < static_cast<std::size_t>(state.range(0))) bytes += opening;
  Read(state, bytes);
}
BENCHMARK(BM_ResultsOpeningsWithoutLineEnds)
    ->Arg(1 << 20)
    ->Arg(4 << 20)
    ->Unit(benchmark::kMillisecond);

}  // namespace
