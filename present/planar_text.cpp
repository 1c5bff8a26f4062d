// SPDX-License-Identifier: Apache-2.0
#include "present/planar_text.h"

#include "platform/graphics_kernel.h"

namespace kv::program {

namespace {

// Graphics controller: index port, data port, and the registers used.
constexpr std::uint16_t kGcIndexPort = 0x3CE;
constexpr std::uint16_t kGcDataPort = 0x3CF;
constexpr std::uint8_t kGcDataRotate = 3;
constexpr std::uint8_t kGcMode = 5;
constexpr std::uint8_t kGcBitMask = 8;
constexpr std::uint8_t kWriteMode2 = 2;  // CPU bit n is the colour of plane n
constexpr std::uint8_t kWriteMode0 = 0;

constexpr std::uint16_t kVideoSegment = 0xA000;
constexpr int kBytesPerRow = 80;  // 640 pixels, the leftmost in bit 7
constexpr std::int16_t kColumnBits = 0x3FF;

// One screen byte in write mode 2: the glyph bits choose the pixels through
// the bit mask, the read loads the latches so that every other pixel keeps
// its colour, the write gives the chosen pixels the colour.
void WriteScreenByte(std::uint16_t address, std::uint8_t bits, std::uint8_t colour) {
  platform::PortOut(kGcDataPort, bits);
  const platform::FarPointer at{address, kVideoSegment};
  static_cast<void>(platform::PeekByte(at));
  platform::PokeByte(at, colour);
}

}  // namespace

void DrawPlanarText(std::uint8_t colour, std::int16_t x, std::int16_t y, const char* text) {
  const int height = GlyphHeight;
  if (height == 0 || text == nullptr) return;
  const std::uint8_t* glyphs = platform::HostPointer(GlyphTable);
  const int last_row = platform::GetMaxY();

  platform::PortOut(kGcIndexPort, kGcMode);
  platform::PortOut(kGcDataPort, kWriteMode2);
  platform::PortOut(kGcIndexPort, kGcDataRotate);
  platform::PortOut(kGcDataPort, 0);
  platform::PortOut(kGcIndexPort, kGcBitMask);

  const bool slanted = (x & SlantFlag) != 0;
  const int r1 = slanted ? (height + 2) / 3 : 0;
  const int r2 = slanted ? height - r1 : 0;
  int shift = x & 7;
  // The row's first screen byte; the slant moves it right when the shift
  // passes a byte. Rows are drawn bottom-up, the glyph's last row first.
  int first_byte = (x & kColumnBits) >> 3;
  int screen_row = y + height;
  for (int n = height; n > 0; --n) {
    const int glyph_row = n - 1;
    // Rows outside the screen and bytes past its right edge are not
    // written: the text is clipped, never carried into the next row.
    if (screen_row >= 0 && screen_row <= last_row) {
      const std::uint8_t mask = static_cast<std::uint8_t>(0xFF >> shift);
      const auto row_address = static_cast<std::uint16_t>(screen_row * kBytesPerRow);
      std::uint8_t carry = 0;
      int byte = first_byte;
      const unsigned char* c = reinterpret_cast<const unsigned char*>(text);
      for (;; ++c, ++byte) {
        if (byte >= kBytesPerRow) break;
        const auto address = static_cast<std::uint16_t>(row_address + byte);
        if (*c == 0) {
          WriteScreenByte(address, carry, colour);
          break;
        }
        const std::uint8_t bits = glyphs[*c * height + glyph_row];
        const auto rotated =
            static_cast<std::uint8_t>(shift == 0 ? bits : (bits >> shift | bits << (8 - shift)));
        WriteScreenByte(address, static_cast<std::uint8_t>((rotated & mask) | carry), colour);
        carry = static_cast<std::uint8_t>(rotated & ~mask);
      }
    }
    --screen_row;
    // The slant: one pixel more to the right for the rows above r2, and
    // once more above r1.
    if (n - 1 == r2 || n - 1 == r1) {
      if (n - 1 != 0 && ++shift == 8) {
        shift = 0;
        ++first_byte;
      }
    }
  }

  // The kernel's resting state: bit mask open, write mode 0.
  platform::PortOut(kGcDataPort, 0xFF);
  platform::PortOut(kGcIndexPort, kGcMode);
  platform::PortOut(kGcDataPort, kWriteMode0);
}

}  // namespace kv::program
