// SPDX-License-Identifier: Apache-2.0
#include "machine/character_rom.h"

#include <algorithm>

// The tables made at build time from the console fonts.
namespace kv::machine::rom {
// Hands out the three glyph tables as views, without copying them, and copies them into the
// machine's memory on request. The sizes declared here must match the tables' definitions, as the
// spans take their fixed lengths from them.
extern const std::uint8_t kGlyphs8[256 * 8];
extern const std::uint8_t kGlyphs14[256 * 14];
extern const std::uint8_t kGlyphs16[256 * 16];
}  // namespace kv::machine::rom

namespace kv::machine {

std::span<const std::uint8_t, 256 * 8> Glyphs8() {
  return std::span(rom::kGlyphs8);
}
std::span<const std::uint8_t, 256 * 14> Glyphs14() {
  return std::span(rom::kGlyphs14);
}
std::span<const std::uint8_t, 256 * 16> Glyphs16() {
  return std::span(rom::kGlyphs16);
}

// Any other height gives an empty span, so check for that before indexing.
std::span<const std::uint8_t> GlyphsOfHeight(int height) {
  switch (height) {
    case 8:
      return Glyphs8();
    case 14:
      return Glyphs14();
    case 16:
      return Glyphs16();
    default:
      return {};
  }
}

// The tables lie end to end: 2048 bytes from offset 0, then 3584 from 0x0800, which ends at
// 0x1600.
void LoadCharacterRom(Memory& memory) {
  std::ranges::copy(Glyphs8(), memory.bytes.begin() + kGlyphs8Address.Linear());
  std::ranges::copy(Glyphs14(), memory.bytes.begin() + kGlyphs14Address.Linear());
  std::ranges::copy(Glyphs16(), memory.bytes.begin() + kGlyphs16Address.Linear());
}

}  // namespace kv::machine
