// SPDX-License-Identifier: Apache-2.0
// A full line of task text, 80 characters of 16 rows, drawn with the
// adapter's character table: byte-aligned, shifted, and slanted.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench/bench_station.h"
#include "platform/far_memory.h"
#include "present/planar_text.h"

namespace {

using namespace kv;

void BM_DrawPlanarText80x16(benchmark::State& state) {
  bench::Station station;
  station.OpenGraphics(platform::kModeVga640x480);
  program::GlyphTable = platform::GetInterruptVector(0x43);
  program::GlyphHeight = 16;
  std::string line;
  for (int i = 0; i < 80; ++i) line += static_cast<char>(0x80 + (i * 7) % 64);  // Cyrillic
  const auto x = static_cast<std::int16_t>(state.range(0));
  for (auto _ : state) {
    program::DrawPlanarText(14, x, 100, line.c_str());
    benchmark::ClobberMemory();
  }
  state.SetLabel(x & program::SlantFlag ? "slanted" : x % 8 == 0 ? "aligned" : "shifted");
}
BENCHMARK(BM_DrawPlanarText80x16)
    ->Arg(0)
    ->Arg(3)
    ->Arg(program::SlantFlag)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
