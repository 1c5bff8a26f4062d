// SPDX-License-Identifier: Apache-2.0
// Drawing a test's tasks by draw and rescan: 13000 distinct tasks from a
// library of 32767, the largest library the count allows.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/bench_station.h"
#include "library/task_library.h"
#include "library/task_selection.h"
#include "platform/time_services.h"
#include "state/test_parameters.h"
#include "state/test_state.h"

namespace {

using namespace kv;

// The same draw and rescan with every entry read whole through the answer
// sheet's accessor, as the scan first did.
void PickTasksEntryByEntry(std::int16_t first_entry) {
  for (std::int16_t entry = first_entry; entry < program::ManyTask; ++entry) {
    std::int16_t task = 0;
    for (bool taken = true; taken;) {
      task = static_cast<std::int16_t>(platform::RandomDraw() % program::LibraryTaskCount);
      taken = false;
      for (std::int16_t j = 0; j < entry && !taken; ++j) {
        taken = program::GetTaskResult(j).TaskNumber == task;
      }
    }
    program::TaskResult result = program::GetTaskResult(entry);
    result.TaskNumber = task;
    program::SetTaskResult(entry, result);
  }
}

template <void (*pick)(std::int16_t)>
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
    pick(0);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PickTasks<program::PickTasks>)
    ->Name("BM_PickTasks")
    ->Args({32767, 13000})
    ->Args({32767, 1000})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickTasks<PickTasksEntryByEntry>)
    ->Name("BM_PickTasksEntryByEntry")
    ->Args({32767, 13000})
    ->Unit(benchmark::kMillisecond);

}  // namespace
