// SPDX-License-Identifier: Apache-2.0
#include "machine/frame.h"

#include <algorithm>
#include <array>

#include "machine/character_rom.h"
#include "machine/machine.h"

namespace kv::machine {

namespace {

constexpr std::uint32_t Rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return r << 16 | g << 8 | b;
}

// A CGA colour: bits 0-2 blue, green, red at 0xAA, the intensity bit adds
// 0x55 to each; the monitor shows colour 6 without intensity as brown.
constexpr std::uint32_t CgaColour(int rgb, bool intense) {
  if (rgb == 6 && !intense) return Rgb(0xAA, 0x55, 0x00);
  const std::uint32_t add = intense ? 0x55 : 0;
  return Rgb((rgb >> 2 & 1) * 0xAA + add, (rgb >> 1 & 1) * 0xAA + add, (rgb & 1) * 0xAA + add);
}

// The enhanced monitor's rgbRGB: bits 0-2 blue, green, red at 0xAA, bits
// 3-5 the same at 0x55.
constexpr std::uint32_t RgbRgbColour(std::uint8_t value) {
  return Rgb((value >> 2 & 1) * 0xAA + (value >> 5 & 1) * 0x55,
             (value >> 1 & 1) * 0xAA + (value >> 4 & 1) * 0x55,
             (value & 1) * 0xAA + (value >> 3 & 1) * 0x55);
}

// The 16 colours of text mode: bits 0-2 the colour, bit 3 intensity.
constexpr std::array<std::uint32_t, 16> kTextColours = [] {
  std::array<std::uint32_t, 16> colours{};
  for (int i = 0; i < 16; ++i) colours[i] = CgaColour(i & 7, i & 8);
  return colours;
}();

// Plane byte -> its 8 pixels, one byte each, leftmost pixel (bit 7) in the
// lowest byte: 0 or 1. Four of these, shifted by the plane number and
// ORed, give eight colour indexes at once.
constexpr std::array<std::uint64_t, 256> kPlaneExpand = [] {
  std::array<std::uint64_t, 256> table{};
  for (int byte = 0; byte < 256; ++byte) {
    std::uint64_t pixels = 0;
    for (int j = 0; j < 8; ++j) pixels |= std::uint64_t(byte >> (7 - j) & 1) << (8 * j);
    table[byte] = pixels;
  }
  return table;
}();

constexpr int kCursorFirstRow = 14;
constexpr int kCursorLastRow = 15;
constexpr int kTextGlyphHeight = 16;

// Plane bytes [first_byte, last_byte] of each row: 8 pixels each.
void RenderGraphicsRows(const Machine& machine, const std::array<std::uint32_t, 16>& colours,
                        Frame& frame, int first_row, int last_row, int first_byte = 0,
                        int last_byte = kBytesPerRow - 1) {
  const auto& planes = machine.ega.planes;
  for (int y = first_row; y <= last_row; ++y) {
    const std::size_t row_offset = std::size_t(y) * kBytesPerRow;
    std::uint32_t* out = frame.pixels.data() + std::size_t(y) * frame.width + first_byte * 8;
    for (int b = first_byte; b <= last_byte; ++b) {
      const std::size_t offset = row_offset + b;
      const std::uint64_t indexes =
          kPlaneExpand[planes[0][offset]] | kPlaneExpand[planes[1][offset]] << 1 |
          kPlaneExpand[planes[2][offset]] << 2 | kPlaneExpand[planes[3][offset]] << 3;
      out[0] = colours[indexes & 0xFF];
      out[1] = colours[indexes >> 8 & 0xFF];
      out[2] = colours[indexes >> 16 & 0xFF];
      out[3] = colours[indexes >> 24 & 0xFF];
      out[4] = colours[indexes >> 32 & 0xFF];
      out[5] = colours[indexes >> 40 & 0xFF];
      out[6] = colours[indexes >> 48 & 0xFF];
      out[7] = colours[indexes >> 56];
      out += 8;
    }
  }
}

void RenderTextRows(const Machine& machine, Frame& frame, int first_row, int last_row) {
  const auto glyphs = Glyphs16();
  const std::uint8_t* screen = &machine.memory.bytes[kTextScreen];
  for (int y = first_row; y <= last_row; ++y) {
    const int cell_row = y / kTextGlyphHeight;
    const int glyph_row = y % kTextGlyphHeight;
    std::uint32_t* out = frame.pixels.data() + std::size_t(y) * frame.width;
    for (int column = 0; column < kTextColumns; ++column) {
      const std::uint8_t* cell = screen + (cell_row * kTextColumns + column) * 2;
      const std::uint8_t attribute = cell[1];
      // Bit 7 is blink; shown steadily, the background takes bits 4-6.
      const std::uint32_t foreground = kTextColours[attribute & 0x0F];
      const std::uint32_t background = kTextColours[attribute >> 4 & 0x07];
      const std::uint8_t bits = glyphs[cell[0] * kTextGlyphHeight + glyph_row];
      for (int j = 0; j < 8; ++j) out[j] = (bits >> (7 - j) & 1) ? foreground : background;
      out += 8;
    }
  }
}

// The cursor: scan lines 14 and 15 of its cell in the cell's foreground
// colour, drawn only where they fall within [first_row, last_row].
void DrawTextCursor(const Machine& machine, Frame& frame, int first_row, int last_row) {
  const int row = machine.video.CursorRow();
  const int column = machine.video.CursorColumn();
  if (row >= kTextRows || column >= kTextColumns) return;
  const std::uint8_t attribute =
      machine.memory.bytes[kTextScreen + (row * kTextColumns + column) * 2 + 1];
  const std::uint32_t colour = kTextColours[attribute & 0x0F];
  for (int y = kCursorFirstRow; y <= kCursorLastRow; ++y) {
    const int pixel_row = row * kTextGlyphHeight + y;
    if (pixel_row < first_row || pixel_row > last_row) continue;
    std::uint32_t* out = frame.pixels.data() + std::size_t(pixel_row) * frame.width + column * 8;
    std::fill(out, out + 8, colour);
  }
}

void Resize(Frame& frame, const ScreenGeometry& geometry) {
  frame.width = geometry.width_pixels;
  frame.height = geometry.height_pixels;
  frame.pixels.resize(std::size_t(frame.width) * frame.height);
}

}  // namespace

std::uint32_t PaletteValueToRgb(VideoMode mode, std::uint8_t value, const Machine& machine) {
  switch (mode) {
    case VideoMode::Graphics640x200:
      return CgaColour(value & 7, value & 0x10);
    case VideoMode::Graphics640x480: {
      // The palette value selects a DAC entry, whose 6-bit components the
      // DAC turns into the monitor's levels.
      const auto dac = machine.ega.Dac(value & 0x3F);
      return Rgb(dac[0] * 255u / 63, dac[1] * 255u / 63, dac[2] * 255u / 63);
    }
    default:
      return RgbRgbColour(value);
  }
}

Frame RenderFrame(const Machine& machine, bool cursor_visible) {
  Frame frame;
  Resize(frame, GeometryOf(machine.video.Mode()));
  RenderRows(machine, frame, 0, frame.height - 1, cursor_visible);
  return frame;
}

void RenderRows(const Machine& machine, Frame& frame, int first_row, int last_row,
                bool cursor_visible) {
  const VideoMode mode = machine.video.Mode();
  const ScreenGeometry geometry = GeometryOf(mode);
  if (frame.width != geometry.width_pixels || frame.height != geometry.height_pixels ||
      frame.pixels.size() != std::size_t(frame.width) * frame.height) {
    Resize(frame, geometry);
  }
  first_row = std::max(first_row, 0);
  last_row = std::min(last_row, frame.height - 1);
  if (first_row > last_row) return;
  if (IsGraphics(mode)) {
    RenderGraphicsRows(machine, IndexColours(machine), frame, first_row, last_row);
  } else {
    RenderTextRows(machine, frame, first_row, last_row);
    if (cursor_visible) DrawTextCursor(machine, frame, first_row, last_row);
  }
}

std::array<std::uint32_t, 16> IndexColours(const Machine& machine) {
  if (!IsGraphics(machine.video.Mode())) return kTextColours;
  std::array<std::uint32_t, 16> colours{};
  for (int i = 0; i < 16; ++i) {
    colours[i] = PaletteValueToRgb(machine.video.Mode(), machine.ega.Palette(i), machine);
  }
  return colours;
}

void RenderGraphicsBytes(const Machine& machine, const std::array<std::uint32_t, 16>& colours,
                         Frame& frame, int row, int first_byte, int last_byte) {
  first_byte = std::max(first_byte, 0);
  last_byte = std::min(last_byte, kBytesPerRow - 1);
  if (!IsGraphics(machine.video.Mode()) || row < 0 || row >= frame.height ||
      first_byte > last_byte || frame.width != kBytesPerRow * 8 ||
      frame.pixels.size() != std::size_t(frame.width) * frame.height) {
    return;
  }
  RenderGraphicsRows(machine, colours, frame, row, row, first_byte, last_byte);
}

}  // namespace kv::machine
