// SPDX-License-Identifier: Apache-2.0
// Converting the 640 × 480 planes to RGB, as the host does for each frame
// shown: the table-driven converter against a pixel-by-pixel one.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "machine/frame.h"
#include "machine/machine.h"

namespace {

using namespace kv::machine;

// The fixed seed gives both benchmarks the same picture, run after run, so their times can be
// compared. Random bytes also mix the colours from pixel to pixel, which flat areas would not do.
std::unique_ptr<Machine> MakePicture() {
  auto pc = std::make_unique<Machine>();
  pc->video.SetMode(VideoMode::Graphics640x480);
  std::mt19937 random(7);
  for (auto& plane : pc->ega.planes) {
    for (auto& byte : plane) byte = static_cast<std::uint8_t>(random());
  }
  return pc;
}

void BM_RenderFrame640x480(benchmark::State& state) {
  const auto pc = MakePicture();
  // Rendering once before the loop provides the pixel buffer, so the timed part only rewrites rows
  // in it.
  Frame frame = RenderFrame(*pc);
  for (auto _ : state) {
    RenderRows(*pc, frame, 0, 479);
    benchmark::DoNotOptimize(frame.pixels.data());
    // Forces the pixel writes to count as visible, so the compiler cannot drop them as unused.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(BM_RenderFrame640x480)->Unit(benchmark::kMillisecond);

// Every pixel's four plane bits gathered one by one.
void BM_RenderFrame640x480PixelByPixel(benchmark::State& state) {
  const auto pc = MakePicture();
  Frame frame = RenderFrame(*pc);
  for (auto _ : state) {
    std::uint32_t colours[16];
    for (int i = 0; i < 16; ++i) {
      // Colours are resolved once per frame, 16 conversions in place of 307,200, so the inner loop
      // measures the gathering of plane bits.
      colours[i] = PaletteValueToRgb(VideoMode::Graphics640x480, pc->ega.Palette(i), *pc);
    }
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) frame.pixels[y * 640 + x] = colours[pc->ega.PixelIndex(x, y)];
    }
    benchmark::DoNotOptimize(frame.pixels.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(BM_RenderFrame640x480PixelByPixel)->Unit(benchmark::kMillisecond);

}  // namespace
