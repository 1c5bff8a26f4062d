// SPDX-License-Identifier: Apache-2.0
// The answer frame's animation on a 600 × 400 region in the 640 × 480
// mode: each sweep with the key-ready poll and the clock tick before it,
// the countdown bar standing (the default show time) and redrawn once a
// counted second.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/bench_station.h"
#include "library/task_record.h"
#include "present/answer_frame.h"
#include "present/task_clock.h"
#include "state/test_parameters.h"

namespace {

using namespace kv;

constexpr int kSweepsPerFrame = 600;  // ten seconds of the virtual clock

void BM_AnswerFrameSweep600x400(benchmark::State& state) {
  bench::Station station;
  station.OpenGraphics(platform::kModeVga640x480);
  program::TotalTime = 32400;
  program::TaskTime = 32400;
  program::ShowTime = 32400;
  program::ChoiceRect rect{};
  rect.Width = 600;
  rect.Height = 400;
  rect.X = 20;
  rect.Y = 40;
  for (auto _ : state) {
    program::StartTaskClock();
    // The key arrives at the poll after the last sweep.
    station.host.key_after_polls = kSweepsPerFrame + 1;
    benchmark::DoNotOptimize(program::RunAnswerFrame(rect));
  }
  state.counters["sweep"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kSweepsPerFrame,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AnswerFrameSweep600x400)->Unit(benchmark::kMillisecond);

}  // namespace
