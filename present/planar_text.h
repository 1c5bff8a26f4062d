// SPDX-License-Identifier: Apache-2.0
// Task texts drawn with the adapter's own character table straight into
// the planes, transparently, upright or slanted.
#pragma once

#include <cstdint>

#include "platform/far_memory.h"

namespace kv::program {

inline constexpr std::int16_t SlantFlag = 0x1000;

// The character table of the current graphics mode and its rows per glyph,
// set after every graphics initialisation.
inline platform::FarPointer GlyphTable{};
inline std::uint8_t GlyphHeight = 0;

void DrawPlanarText(std::uint8_t colour, std::int16_t x, std::int16_t y, const char* text);

}  // namespace kv::program
