// SPDX-License-Identifier: Apache-2.0
// A bound machine with the graphics kernel initialised, and plain views of
// the adapter's planes for checking what the kernel drew.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/graphics_kernel.h"
#include "tests/support/machine_fixture.h"

namespace kv::testing {

// Initialises driver 3 in the mode; the graphics result, 0 on success.
inline std::int16_t OpenGraphics(std::int16_t mode) {
  std::int16_t driver = platform::kDriverEga;
  platform::InitGraph(&driver, &mode, "");
  return platform::GraphResult();
}

class GraphicsTest : public MachineTest {
 protected:
  // Initialises driver 3 in the mode; a failure fails the test.
  void Open(std::int16_t mode = platform::kModeEga640x350) {
    ASSERT_EQ(OpenGraphics(mode), platform::kGrOk);
  }

  int Pixel(int x, int y) { return pc().ega.PixelIndex(x, y); }

  // Every pixel of the rows 0 .. rows - 1, row by row.
  std::vector<std::uint8_t> Screen(int rows) {
    std::vector<std::uint8_t> pixels;
    pixels.reserve(static_cast<std::size_t>(rows) * 640);
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < 640; ++x) pixels.push_back(static_cast<std::uint8_t>(Pixel(x, y)));
    }
    return pixels;
  }

  // All four planes as they are, for "nothing changed" checks.
  auto Planes() { return pc().ega.planes; }
};

}  // namespace kv::testing
