// SPDX-License-Identifier: Apache-2.0
// Put image on a full screen: the kernel's byte-wise writes against a
// naive pixel-by-pixel version, at an aligned and an unaligned column.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "machine/machine.h"
#include "platform/graphics_kernel.h"
#include "platform/session.h"

namespace {

using namespace kv;

// A bound machine in the 640 × 350 mode with a random picture of the
// given width as a blob.
struct Screen {
  std::unique_ptr<machine::Machine> pc = std::make_unique<machine::Machine>();
  // Declared after pc because members are initialised in this order and the session needs the
  // machine. It is also destroyed first, while the machine still exists.
  platform::Session session{*pc};
  std::vector<std::uint8_t> blob;
  int width = 0;
  int height = 350;

  explicit Screen(int image_width) : width(image_width) {
    std::int16_t driver = platform::kDriverEga;
    std::int16_t mode = platform::kModeEga640x350;
    platform::InitGraph(&driver, &mode, "");
    // Whole bytes for one plane of one row, rounded up: widths 640 and 635 both need 80.
    const int strip = (width + 7) / 8;
    // Four header bytes, then four strips for each row: 4 + 4 × 80 × 350 = 112,004 bytes for
    // either width used here.
    blob.assign(4 + static_cast<std::size_t>(4) * strip * height, 0);
    // The header holds each dimension less one, low byte first. Width 640 is stored as 639, 0x27F,
    // so the bytes are 0x7F and 0x02; NaivePutImage adds the one back.
    blob[0] = static_cast<std::uint8_t>(width - 1);
    blob[1] = static_cast<std::uint8_t>((width - 1) >> 8);
    blob[2] = static_cast<std::uint8_t>(height - 1);
    blob[3] = static_cast<std::uint8_t>((height - 1) >> 8);
    std::mt19937 random(1);
    for (std::size_t i = 4; i < blob.size(); ++i) blob[i] = static_cast<std::uint8_t>(random());
  }
};

// Every pixel read from its four strips and written on its own.
void NaivePutImage(machine::EgaAdapter& ega, int x, int y, const std::uint8_t* blob) {
  const int width = (blob[0] | blob[1] << 8) + 1;
  const int height = (blob[2] | blob[3] << 8) + 1;
  const int strip = (width + 7) / 8;
  for (int row = 0; row < height; ++row) {
    const std::uint8_t* strips = blob + 4 + static_cast<std::size_t>(row) * 4 * strip;
    for (int column = 0; column < width; ++column) {
      int colour = 0;
      for (int plane = 0; plane < 4; ++plane) {
        // Strips run from plane 3 down to plane 0, and the top bit of a byte is its leftmost
        // pixel. Column 10 is therefore bit 5 of byte 1 in each strip.
        const std::uint8_t byte = strips[(3 - plane) * strip + column / 8];
        colour |= ((byte >> (7 - column % 8)) & 1) << plane;
      }
      ega.SetPixelIndex(x + column, y + row, static_cast<std::uint8_t>(colour));
    }
  }
}

void BM_PutImage(benchmark::State& state) {
  const auto x = static_cast<std::int16_t>(state.range(0));
  const auto operation = static_cast<std::int16_t>(state.range(1));
  // The picture shrinks by the starting column so that it ends at the right edge: from column 5 it
  // is 635 wide.
  Screen screen(640 - x);
  for (auto _ : state) {
    platform::PutImage(x, 0, screen.blob.data(), operation);
    benchmark::ClobberMemory();
  }
  state.SetLabel(x % 8 == 0 ? "aligned" : "unaligned");
}
BENCHMARK(BM_PutImage)
    ->Args({0, 0})
    ->Args({5, 0})
    ->Args({0, 1})
    ->Args({5, 1})
    ->Unit(benchmark::kMicrosecond);

// Takes just the column, as NaivePutImage has no operation to choose.
void BM_PutImageNaive(benchmark::State& state) {
  const int x = static_cast<int>(state.range(0));
  Screen screen(640 - x);
  for (auto _ : state) {
    NaivePutImage(screen.pc->ega, x, 0, screen.blob.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PutImageNaive)->Arg(0)->Arg(5)->Unit(benchmark::kMicrosecond);

}  // namespace
