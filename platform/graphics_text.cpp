// SPDX-License-Identifier: Apache-2.0
// Text in the kernel's default font: the adapter's 8 × 8 character table
// (code page 866), each glyph pixel drawn as a size × size block in the
// current colour, placed by the justification and clipped to the screen.
#include <algorithm>
#include <cstring>

#include "machine/character_rom.h"
#include "platform/graphics_kernel.h"
#include "platform/graphics_state.h"

namespace kv::platform {

namespace {

using graphics::State;

constexpr std::int16_t kLargestSize = 10;  // the largest character size the font is drawn at
constexpr std::int16_t kLastStrokedFont = 10;
constexpr int kGlyphPixels = 8;

// Where the text's box begins along one axis, given the point and how the
// box is placed on it: at its start, its centre or its end.
enum class Anchor { Start, Centre, End };
int BoxStart(int point, int extent, Anchor anchor) {
  switch (anchor) {
    case Anchor::Start:
      return point;
    case Anchor::Centre:
      return point - extent / 2;
    case Anchor::End:
      break;
  }
  return point - extent + 1;
}

// Horizontal 0, 1, 2: the point is the box's left column, centre, right
// column. Vertical 0, 1, 2: its bottom row, centre, top row.
Anchor HorizontalAnchor(std::int16_t horizontal) {
  return horizontal == 0 ? Anchor::Start : horizontal == 1 ? Anchor::Centre : Anchor::End;
}
Anchor VerticalAnchor(std::int16_t vertical) {
  return vertical == 2 ? Anchor::Start : vertical == 1 ? Anchor::Centre : Anchor::End;
}

}  // namespace

TextSettings GetTextSettings() {
  return State().text;
}

// Font 0 is the only one in memory. The stroked fonts 1 to 10 would be
// loaded from their files, which this station does not have: the result
// says so and the default font is used in their place, at the direction
// and size asked for. Other font numbers are refused and change nothing.
void SetTextStyle(std::int16_t font, std::int16_t direction, std::int16_t char_size) {
  graphics::KernelState& s = State();
  if (font < 0 || font > kLastStrokedFont) {
    s.result = graphics::kGrInvalidFontNum;
    return;
  }
  if (direction != 0 && direction != 1) {
    s.result = graphics::kGrError;
    return;
  }
  if (font != 0) {
    s.font_asked = font;
    s.result = graphics::kGrFontNotFound;
  }
  s.text.font = 0;
  s.text.direction = direction;
  s.text.char_size = std::clamp<std::int16_t>(char_size, 1, kLargestSize);
}

void SetTextJustify(std::int16_t horizontal, std::int16_t vertical) {
  if (horizontal < 0 || horizontal > 2 || vertical < 0 || vertical > 2) {
    State().result = graphics::kGrError;
    return;
  }
  State().text.horizontal = horizontal;
  State().text.vertical = vertical;
}

std::int16_t TextHeight(const char* /*text*/) {
  return static_cast<std::int16_t>(kGlyphPixels * State().text.char_size);
}

std::int16_t TextWidth(const char* text) {
  if (text == nullptr) return 0;
  const std::size_t width = std::strlen(text) * kGlyphPixels * State().text.char_size;
  return static_cast<std::int16_t>(std::min<std::size_t>(width, 0x7FFF));
}

// Horizontal text runs left to right. Vertical text is the horizontal text
// turned a quarter turn anticlockwise: it reads upwards, the glyphs' tops
// facing left. Justification places the text's box in both cases.
void OutTextXY(std::int16_t x, std::int16_t y, const char* text) {
  if (text == nullptr || !graphics::RequireGraphics()) return;
  const TextSettings& settings = State().text;
  const int size = settings.char_size;
  const int cell = kGlyphPixels * size;
  const int length = static_cast<int>(std::strlen(text));
  const bool vertical = settings.direction == 1;
  const int box_width = vertical ? cell : cell * length;
  const int box_height = vertical ? cell * length : cell;
  const int left = BoxStart(x, box_width, HorizontalAnchor(settings.horizontal));
  const int top = BoxStart(y, box_height, VerticalAnchor(settings.vertical));
  const int colour = State().colour;
  const int screen_height = graphics::ScreenHeight();
  const auto glyphs = machine::Glyphs8();
  for (int k = 0; k < length; ++k) {
    const std::uint8_t* glyph = glyphs.data() + static_cast<std::uint8_t>(text[k]) * kGlyphPixels;
    // The cell's top left corner on the screen.
    const int cell_left = vertical ? left : left + k * cell;
    const int cell_top = vertical ? top + box_height - (k + 1) * cell : top;
    if (cell_left >= graphics::kScreenWidth || cell_left + cell <= 0 || cell_top >= screen_height ||
        cell_top + cell <= 0) {
      continue;
    }
    for (int g = 0; g < kGlyphPixels; ++g) {
      for (int j = 0; j < kGlyphPixels; ++j) {
        if (!(glyph[g] & (0x80 >> j))) continue;
        // Glyph row g, column j; turned, row g becomes column g and
        // column j becomes row 7 - j.
        const int column = vertical ? g : j;
        const int row = vertical ? kGlyphPixels - 1 - j : g;
        const int px = cell_left + column * size;
        const int py = cell_top + row * size;
        for (int dy = 0; dy < size; ++dy) {
          graphics::FillSpan(py + dy, px, px + size - 1, colour, 0xFF);
        }
      }
    }
  }
}

}  // namespace kv::platform
