// SPDX-License-Identifier: Apache-2.0
// The video ROM's character tables: 256 glyphs each of 8 × 8, 8 × 14 and
// 8 × 16 pixels in code page 866, one byte a row, top row first, leftmost
// pixel in bit 7. Made at build time from the console fonts.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "machine/memory.h"

namespace kv::machine {

std::span<const std::uint8_t, 256 * 8> Glyphs8();
std::span<const std::uint8_t, 256 * 14> Glyphs14();
std::span<const std::uint8_t, 256 * 16> Glyphs16();
std::span<const std::uint8_t> GlyphsOfHeight(int height);  // 8, 14 or 16

// Where the tables stand in the video ROM area.
inline constexpr FarPointer kGlyphs8Address{0x0000, 0xC000};
inline constexpr FarPointer kGlyphs14Address{0x0800, 0xC000};
inline constexpr FarPointer kGlyphs16Address{0x1600, 0xC000};

// Copies the three tables into the video ROM area of memory.
void LoadCharacterRom(Memory& memory);

}  // namespace kv::machine
