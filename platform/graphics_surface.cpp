// SPDX-License-Identifier: Apache-2.0
// Plane-level drawing shared by the kernel's operations: single pixels and
// patterned row spans, written a byte at a time into the four planes.
#include <algorithm>
#include <array>

#include "platform/graphics_state.h"

namespace kv::platform::graphics {

namespace {

// Colour c as four plane bytes: byte n is 0xFF where c has bit n.
constexpr std::array<std::uint32_t, 16> kColourLanes = [] {
  std::array<std::uint32_t, 16> lanes{};
  for (std::uint32_t colour = 0; colour < 16; ++colour) {
    for (int plane = 0; plane < 4; ++plane) {
      if (colour >> plane & 1) lanes[colour] |= 0xFFu << (8 * plane);
    }
  }
  return lanes;
}();

}  // namespace

PatternRows PatternOf(FillPattern pattern) {
  switch (pattern) {
    case FillPattern::Empty:
      return {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    case FillPattern::Solid:
      return {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    case FillPattern::Line:
      return {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00};
    case FillPattern::LtSlash:
      return {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};
    case FillPattern::Slash:
      return {0xE0, 0xC1, 0x83, 0x07, 0x0E, 0x1C, 0x38, 0x70};
    case FillPattern::BkSlash:
      return {0xF0, 0x78, 0x3C, 0x1E, 0x0F, 0x87, 0xC3, 0xE1};
    case FillPattern::LtBkSlash:
      return {0xA5, 0xD2, 0x69, 0xB4, 0x5A, 0x2D, 0x96, 0x4B};
    case FillPattern::Hatch:
      return {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88};
    case FillPattern::XHatch:
      return {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81};
    case FillPattern::Interleave:
      return {0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33};
    case FillPattern::WideDot:
      return {0x80, 0x00, 0x08, 0x00, 0x80, 0x00, 0x08, 0x00};
    case FillPattern::CloseDot:
      return {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00};
    case FillPattern::User:
      break;
  }
  return {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
}

void PlotPixel(int x, int y, int colour) {
  if (x < 0 || x >= kScreenWidth || y < 0 || y >= ScreenHeight()) return;
  machine::EgaAdapter& ega = Adapter();
  const auto offset = static_cast<std::uint16_t>(y * machine::kBytesPerRow + x / 8);
  const auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
  // The pixel's bit in plane n's byte of the word where the colour has bit
  // n: one mask and one merge per plane.
  const std::uint32_t set = kColourLanes[colour & 0x0F] & (bit * 0x01010101u);
  const auto keep = static_cast<std::uint8_t>(~bit);
  std::uint8_t& byte0 = ega.planes[0][offset];
  std::uint8_t& byte1 = ega.planes[1][offset];
  std::uint8_t& byte2 = ega.planes[2][offset];
  std::uint8_t& byte3 = ega.planes[3][offset];
  byte0 = static_cast<std::uint8_t>((byte0 & keep) | set);
  byte1 = static_cast<std::uint8_t>((byte1 & keep) | set >> 8);
  byte2 = static_cast<std::uint8_t>((byte2 & keep) | set >> 16);
  byte3 = static_cast<std::uint8_t>((byte3 & keep) | set >> 24);
  ega.dirty_rows[static_cast<std::size_t>(y)] = true;  // the row of the offset
}

void FillSpan(int y, int x0, int x1, int colour, std::uint8_t pattern_row) {
  if (y < 0 || y >= ScreenHeight()) return;
  x0 = std::max(x0, 0);
  x1 = std::min(x1, kScreenWidth - 1);
  if (x0 > x1) return;
  machine::EgaAdapter& ega = Adapter();
  const int row_start = y * machine::kBytesPerRow;
  const int first = x0 / 8;
  const int last = x1 / 8;
  const auto first_mask = static_cast<std::uint8_t>(0xFF >> (x0 % 8));
  const auto last_mask = static_cast<std::uint8_t>(0xFF << (7 - x1 % 8));
  for (int plane = 0; plane < 4; ++plane) {
    // Each plane takes the pattern where the colour has its bit, else 0.
    const std::uint8_t value = (colour >> plane) & 1 ? pattern_row : 0;
    std::uint8_t* row = ega.planes[plane].data() + row_start;
    for (int b = first; b <= last; ++b) {
      std::uint8_t mask = 0xFF;
      if (b == first) mask &= first_mask;
      if (b == last) mask &= last_mask;
      row[b] = static_cast<std::uint8_t>((row[b] & ~mask) | (value & mask));
    }
  }
  ega.MarkRowDirty(static_cast<std::uint16_t>(row_start));
}

}  // namespace kv::platform::graphics
