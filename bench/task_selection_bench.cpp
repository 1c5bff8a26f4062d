// Drawing a test's tasks by draw and rescan: 13000 distinct tasks from a
// library of 32767, the largest library the count allows.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "app/test_state.h"
#include "bench/bench_station.h"
#include "config/configuration.h"
#include "library/task_library.h"
#include "library/task_selection.h"
#include "platform/time_services.h"

namespace {

using namespace kv;

void BM_PickTasks(benchmark::State& state) {
  bench::Station station;
  program::LibraryTaskCount = static_cast<std::int16_t>(state.range(0));
  program::ManyTask = static_cast<std::int16_t>(state.range(1));
  program::AnswerSheet = program::AllocParagraphs(std::uint32_t{program::kTaskResultBytes} *
                                                  static_cast<std::uint32_t>(program::ManyTask));
  if (program::IsNoBlock(program::AnswerSheet)) {
    state.SkipWithError("no memory for the answer sheet");
    return;
  }
  std::uint32_t seed = 1;
  for (auto _ : state) {
    platform::SeedRandom(seed++);
    program::PickTasks(0);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PickTasks)->Args({32767, 13000})->Args({32767, 1000})->Unit(benchmark::kMillisecond);

}  // namespace
