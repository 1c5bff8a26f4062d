// SPDX-License-Identifier: Apache-2.0
// Rasch calibration at district scale: 100 000 sittings, each of 12 to 20
// tasks drawn from a library of 200, answered as the model says. Nearly
// every sitting is a pattern group of its own.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

#include "results/rasch.h"

namespace {

using namespace kv;

results::RaschResponses DistrictResponses(int sittings, int tasks) {
  std::uint64_t state = 2024;
  const auto uniform = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  results::RaschResponses responses(tasks);
  std::vector<int> library(tasks);
  std::vector<results::RaschAnswer> answers;
  for (int s = 0; s < sittings; ++s) {
    const double ability = 2 * (uniform() + uniform() + uniform()) - 3;
    const int drawn = 12 + static_cast<int>(uniform() * 9);
    std::iota(library.begin(), library.end(), 0);
    answers.clear();
    for (int t = 0; t < drawn; ++t) {
      std::swap(library[t], library[t + static_cast<int>(uniform() * (tasks - t))]);
      const double difficulty = -2.5 + 5.0 * library[t] / (tasks - 1);
      answers.push_back({library[t], uniform() < 1 / (1 + std::exp(difficulty - ability))});
    }
    responses.AddSitting(answers);
  }
  return responses;
}

void BM_RaschCalibration(benchmark::State& state) {
  const results::RaschResponses responses =
      DistrictResponses(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  int iterations = 0;
  for (auto _ : state) {
    const results::RaschCalibration calibration = results::CalibrateRasch(responses);
    if (calibration.status != results::RaschStatus::Calibrated) {
      state.SkipWithError("not calibrated");
      return;
    }
    iterations = calibration.iterations;
    benchmark::DoNotOptimize(calibration.separation_reliability);
  }
  state.counters["newton_steps"] = iterations;
  // The process's peak so far: the responses and the calibration, when
  // this benchmark runs alone (--benchmark_filter=Rasch).
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024;
}
BENCHMARK(BM_RaschCalibration)->Args({100000, 200})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
