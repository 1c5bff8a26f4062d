// SPDX-License-Identifier: Apache-2.0
// The video modes of the adapter and what each one is: text or graphics,
// its size in pixels, its character cell and its teletype rows.
#pragma once

#include <cstdint>

namespace kv::machine {

// The mode numbers of the BIOS mode set, as kept at BDA 0x449.
enum class VideoMode : std::uint8_t {
  Text80x25 = 0x03,
  Graphics640x200 = 0x0E,
  Graphics640x350 = 0x10,
  Graphics640x480 = 0x12,
};

inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;

constexpr bool IsGraphics(VideoMode mode) {
  return mode == VideoMode::Graphics640x200 || mode == VideoMode::Graphics640x350 ||
         mode == VideoMode::Graphics640x480;
}

struct ScreenGeometry {
  int width_pixels = 640;
  int height_pixels = 400;
  int glyph_height = 16;  // rows of one character cell
  int text_rows = 25;     // character rows of the teletype
};

// Any mode number that is no graphics mode counts as text mode.
constexpr ScreenGeometry GeometryOf(VideoMode mode) {
  switch (mode) {
    case VideoMode::Graphics640x200:
      return {640, 200, 8, 25};
    case VideoMode::Graphics640x350:
      return {640, 350, 14, 25};
    case VideoMode::Graphics640x480:
      return {640, 480, 16, 30};
    case VideoMode::Text80x25:
    default:
      return {640, 400, 16, 25};
  }
}

}  // namespace kv::machine
