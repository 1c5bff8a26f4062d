// SPDX-License-Identifier: Apache-2.0
#include "machine/video_bios.h"

#include <algorithm>
#include <array>

#include "machine/character_rom.h"
#include "machine/machine.h"

namespace kv::machine {

namespace {

// BIOS data area fields of the video BIOS.
constexpr std::uint32_t kBdaMode = kBiosDataArea + 0x49;
constexpr std::uint32_t kBdaColumns = kBiosDataArea + 0x4A;    // word
constexpr std::uint32_t kBdaPageBytes = kBiosDataArea + 0x4C;  // word
constexpr std::uint32_t kBdaCursorColumn = kBiosDataArea + 0x50;
constexpr std::uint32_t kBdaCursorRow = kBiosDataArea + 0x51;
constexpr std::uint32_t kBdaCrtcPort = kBiosDataArea + 0x63;  // word
constexpr std::uint32_t kBdaRowsMinusOne = kBiosDataArea + 0x84;
constexpr std::uint32_t kBdaCharHeight = kBiosDataArea + 0x85;  // word

constexpr std::uint8_t kGraphicsCharVector = 0x43;
constexpr std::uint8_t kBlank = 0x20;
constexpr std::uint8_t kTextAttribute = 0x07;
// Teletype in graphics modes draws the glyph in colour 7 on colour 0.
constexpr std::uint8_t kTeletypeForeground = 7;
constexpr std::uint8_t kTeletypeBackground = 0;

FarPointer GlyphTableOfHeight(int glyph_height) {
  switch (glyph_height) {
    case 14:
      return kGlyphs14Address;
    case 16:
      return kGlyphs16Address;
    default:
      return kGlyphs8Address;
  }
}

// Default palettes the BIOS loads into the attribute controller: a CGA
// monitor (200 lines) takes bit 4 as intensity; the enhanced monitor's
// rgbRGB values give the same 16 colours, with brown at 6.
constexpr std::array<std::uint8_t, 16> kPalette200 = {0,  1,  2,  3,  4,  5,  6,  7,
                                                      16, 17, 18, 19, 20, 21, 22, 23};
constexpr std::array<std::uint8_t, 16> kPalette350 = {0,  1,  2,  3,  4,  5,  20, 7,
                                                      56, 57, 58, 59, 60, 61, 62, 63};

// Plane byte that gives `colour` where mask bits are set, `other` elsewhere.
std::uint8_t PlaneByte(int plane, std::uint8_t mask, std::uint8_t colour, std::uint8_t other) {
  const std::uint8_t on = (colour >> plane & 1) ? mask : 0;
  const std::uint8_t off = (other >> plane & 1) ? static_cast<std::uint8_t>(~mask) : 0;
  return static_cast<std::uint8_t>(on | off);
}

}  // namespace

VideoMode VideoBios::Mode() const {
  return static_cast<VideoMode>(machine_.memory.bytes[kBdaMode]);
}

void VideoBios::SetMode(VideoMode mode) {
  Memory& memory = machine_.memory;
  const ScreenGeometry geometry = GeometryOf(mode);
  memory.bytes[kBdaMode] = static_cast<std::uint8_t>(mode);
  memory.SetWord(kBdaColumns, kTextColumns);
  memory.SetWord(kBdaCrtcPort, 0x3D4);
  memory.bytes[kBdaRowsMinusOne] = static_cast<std::uint8_t>(geometry.text_rows - 1);
  memory.SetWord(kBdaCharHeight, static_cast<std::uint16_t>(geometry.glyph_height));
  SetCursor(0, 0);

  EgaAdapter& ega = machine_.ega;
  if (IsGraphics(mode)) {
    memory.SetWord(kBdaPageBytes,
                   static_cast<std::uint16_t>(geometry.height_pixels * kBytesPerRow));
    // Registers to their resting values, planes cleared, then the mode's
    // palette; the DAC back to its defaults.
    ega.Reset();
    const auto& palette = mode == VideoMode::Graphics640x200 ? kPalette200 : kPalette350;
    for (int i = 0; i < 16; ++i) ega.SetPalette(i, palette[i]);
    ega.ResetDac();
    ega.MarkAllDirty();
    machine_.SetInterruptVector(kGraphicsCharVector, GlyphTableOfHeight(geometry.glyph_height));
  } else {
    memory.SetWord(kBdaPageBytes, kTextColumns * kTextRows * 2);
    // The mode set programs the graphics controller and sequencer afresh.
    ega.SetGc(GcRegister::SetReset, 0);
    ega.SetGc(GcRegister::EnableSetReset, 0);
    ega.SetGc(GcRegister::ColourCompare, 0);
    ega.SetGc(GcRegister::DataRotate, 0);
    ega.SetGc(GcRegister::ReadMapSelect, 0);
    ega.SetGc(GcRegister::Mode, 0);
    ega.SetGc(GcRegister::ColourDontCare, 0x0F);
    ega.SetGc(GcRegister::BitMask, 0xFF);
    ega.PortWrite(0x3C4, 2);
    ega.PortWrite(0x3C5, 0x0F);
    for (std::uint32_t cell = 0; cell < kTextColumns * kTextRows; ++cell) {
      memory.bytes[kTextScreen + 2 * cell] = kBlank;
      memory.bytes[kTextScreen + 2 * cell + 1] = kTextAttribute;
    }
    machine_.text_dirty = true;
    // Text mode leaves vector 0x43 at the 8 × 8 table, as after power-on.
    machine_.SetInterruptVector(kGraphicsCharVector, kGlyphs8Address);
  }
}

void VideoBios::ScrollUp(int lines, std::uint8_t attribute, int top, int left, int bottom,
                         int right) {
  const VideoMode mode = Mode();
  const ScreenGeometry geometry = GeometryOf(mode);
  // The window is cut to the screen; an empty window changes nothing.
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, geometry.text_rows - 1);
  right = std::min(right, kTextColumns - 1);
  if (top > bottom || left > right) return;
  const int height = bottom - top + 1;
  // Function 6: AL = 0, or more lines than the window has, blanks it.
  if (lines <= 0 || lines > height) lines = height;
  const int width = right - left + 1;

  if (!IsGraphics(mode)) {
    std::uint8_t* screen = &machine_.memory.bytes[kTextScreen];
    for (int row = top; row <= bottom; ++row) {
      std::uint8_t* to = screen + (row * kTextColumns + left) * 2;
      if (row + lines <= bottom) {
        const std::uint8_t* from = screen + ((row + lines) * kTextColumns + left) * 2;
        std::copy(from, from + width * 2, to);
      } else {
        for (int column = 0; column < width; ++column) {
          to[column * 2] = kBlank;
          to[column * 2 + 1] = attribute;
        }
      }
    }
    machine_.text_dirty = true;
    return;
  }

  // Graphics modes: a character row is glyph_height pixel rows; the new
  // rows take the attribute as their colour.
  EgaAdapter& ega = machine_.ega;
  const int cell_rows = geometry.glyph_height;
  for (int row = top; row <= bottom; ++row) {
    for (int pixel_row = 0; pixel_row < cell_rows; ++pixel_row) {
      const int to_offset = (row * cell_rows + pixel_row) * kBytesPerRow + left;
      const int from_offset = ((row + lines) * cell_rows + pixel_row) * kBytesPerRow + left;
      for (int plane = 0; plane < 4; ++plane) {
        std::uint8_t* to = &ega.planes[plane][to_offset];
        if (row + lines <= bottom) {
          const std::uint8_t* from = &ega.planes[plane][from_offset];
          std::copy(from, from + width, to);
        } else {
          std::fill(to, to + width, PlaneByte(plane, 0xFF, attribute, 0));
        }
      }
      ega.MarkRowDirty(static_cast<std::uint16_t>(to_offset));
    }
  }
}

void VideoBios::SetCursor(int row, int column) {
  machine_.memory.bytes[kBdaCursorRow] = static_cast<std::uint8_t>(row);
  machine_.memory.bytes[kBdaCursorColumn] = static_cast<std::uint8_t>(column);
}

int VideoBios::CursorRow() const {
  return machine_.memory.bytes[kBdaCursorRow];
}

int VideoBios::CursorColumn() const {
  return machine_.memory.bytes[kBdaCursorColumn];
}

void VideoBios::Teletype(std::uint8_t byte) {
  const VideoMode mode = Mode();
  const ScreenGeometry geometry = GeometryOf(mode);
  const int last_row = geometry.text_rows - 1;
  int row = std::min(CursorRow(), last_row);
  int column = std::min(CursorColumn(), kTextColumns - 1);

  // Down one row; on the last row the screen scrolls, the new row taking
  // the attribute of the cell at the cursor (colour 0 in graphics modes).
  auto line_feed = [&] {
    if (row < last_row) {
      ++row;
      return;
    }
    std::uint8_t attribute = kTeletypeBackground;
    if (!IsGraphics(mode)) {
      attribute = machine_.memory.bytes[kTextScreen + (row * kTextColumns + column) * 2 + 1];
    }
    ScrollUp(1, attribute, 0, 0, last_row, kTextColumns - 1);
  };

  auto put = [&](std::uint8_t character) {
    if (IsGraphics(mode)) {
      const int height = geometry.glyph_height;
      const std::uint32_t glyphs = machine_.InterruptVector(kGraphicsCharVector).Linear();
      EgaAdapter& ega = machine_.ega;
      for (int glyph_row = 0; glyph_row < height; ++glyph_row) {
        const std::uint32_t at = glyphs + std::uint32_t{character} * height + glyph_row;
        const std::uint8_t bits = at < machine_.memory.bytes.size() ? machine_.memory.bytes[at] : 0;
        const int offset = (row * height + glyph_row) * kBytesPerRow + column;
        for (int plane = 0; plane < 4; ++plane) {
          ega.planes[plane][offset] =
              PlaneByte(plane, bits, kTeletypeForeground, kTeletypeBackground);
        }
        ega.MarkRowDirty(static_cast<std::uint16_t>(offset));
      }
    } else {
      // Text mode: the character only; the cell keeps its attribute.
      machine_.memory.bytes[kTextScreen + (row * kTextColumns + column) * 2] = character;
      machine_.text_dirty = true;
    }
    if (++column == kTextColumns) {
      column = 0;
      line_feed();
    }
  };

  switch (byte) {
    case 0x07:  // BEL: a beep, nothing drawn
      ++bells;
      break;
    case 0x08:  // BS: one column back, nothing erased; stops at column 0
      if (column > 0) --column;
      break;
    case 0x09:  // TAB: blanks up to the next multiple of 8
      do {
        put(kBlank);
      } while (column % 8 != 0);
      break;
    case 0x0A:  // LF
      line_feed();
      break;
    case 0x0D:  // CR
      column = 0;
      break;
    default:
      put(byte);
      break;
  }
  SetCursor(row, column);
}

void VideoBios::Write(std::string_view bytes) {
  for (const char c : bytes) Teletype(static_cast<std::uint8_t>(c));
}

}  // namespace kv::machine
