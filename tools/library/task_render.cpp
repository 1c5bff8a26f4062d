// SPDX-License-Identifier: Apache-2.0
#include "tools/library/task_render.h"

#include <memory>

#include "machine/character_rom.h"
#include "machine/machine.h"
#include "platform/graphics_kernel.h"
#include "platform/session.h"
#include "present/task_screen.h"

namespace kv::tools {

namespace {

// Draws a task on a fresh emulated machine and can mark its answer regions on the resulting frame.
// RenderTaskPicture runs the station's drawing code between InitGraph and CloseGraph; MarkRegions
// works only on the pixels of the frame it is given. Its outlines and labels go through Plot,
// which drops points outside the frame, so regions that leave the screen need no special case.
constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kRegionColour = 0xFFFF00;
constexpr std::uint32_t kCorrectColour = 0x00FF00;
constexpr int kDashPixels = 4;

void Plot(machine::Frame& frame, int x, int y, std::uint32_t colour) {
  if (x < 0 || y < 0 || x >= frame.width || y >= frame.height) return;
  frame.pixels[static_cast<std::size_t>(y) * frame.width + x] = colour;
}

// A rectangle's outline, dashed in the colour and black, grown outwards and
// inwards by `spread` pixels.
void Outline(machine::Frame& frame, int left, int top, int right, int bottom, std::uint32_t colour,
             int spread) {
  // A spread of 1 draws three nested outlines, from one pixel inside to one outside; 0 draws just
  // one.
  for (int s = -spread; s <= spread; ++s) {
    const int l = left - s, t = top - s, r = right + s, b = bottom + s;
    for (int x = l; x <= r; ++x) {
      // Offsets 0 to 3 from the corner take the colour, 4 to 7 black, and so on, so the line shows
      // on light and dark pictures.
      const std::uint32_t c = ((x - l) / kDashPixels) % 2 == 0 ? colour : kBlack;
      Plot(frame, x, t, c);
      Plot(frame, x, b, c);
    }
    for (int y = t; y <= b; ++y) {
      const std::uint32_t c = ((y - t) / kDashPixels) % 2 == 0 ? colour : kBlack;
      Plot(frame, l, y, c);
      Plot(frame, r, y, c);
    }
  }
}

// The number in white on black with the adapter's 8 × 8 glyphs.
void Label(machine::Frame& frame, int x, int y, int number, std::uint32_t colour) {
  const std::string text = std::to_string(number);
  const auto glyphs = machine::Glyphs8();
  // The black box reaches one pixel beyond the glyphs on each side, keeping digits apart from the
  // picture.
  for (int row = -1; row <= 8; ++row) {
    for (int column = -1; column <= 8 * static_cast<int>(text.size()); ++column) {
      Plot(frame, x + column, y + row, kBlack);
    }
  }
  for (std::size_t k = 0; k < text.size(); ++k) {
    for (int row = 0; row < 8; ++row) {
      const std::uint8_t bits = glyphs[static_cast<std::uint8_t>(text[k]) * 8 + row];
      for (int j = 0; j < 8; ++j) {
        if (bits >> (7 - j) & 1) Plot(frame, x + 8 * static_cast<int>(k) + j, y + row, colour);
      }
    }
  }
}

}  // namespace

common::Outcome<machine::Frame> RenderTaskPicture(const program::TaskRecord& record) {
  // A PC of its own for each picture: the station's state of one task does
  // not leak into the next.
  const auto pc = std::make_unique<machine::Machine>();
  // Declared after pc, so the session ends before its machine is destroyed.
  const platform::Session session(*pc);
  std::int16_t driver = platform::kDriverEga;
  std::int16_t mode = record.GraphicsMode;
  platform::InitGraph(&driver, &mode, "");
  const std::int16_t result = platform::GraphResult();
  if (result != platform::kGrOk) return common::Said(platform::GraphErrorMessage(result));
  program::SelectGlyphTable(record.GraphicsMode);
  program::DrawTaskPicture(record);
  // Taken before CloseGraph, while the drawn picture is still up.
  machine::Frame frame = machine::RenderFrame(*pc);
  platform::CloseGraph();
  return frame;
}

machine::Frame MarkRegions(machine::Frame frame, const program::TaskRecord& record) {
  for (std::int16_t k = 0; k < record.ChoiceCount; ++k) {
    // The correct region is left for last so that its outline lies on top where regions touch or
    // overlap.
    if (k == record.CorrectChoice) continue;
    const program::ChoiceRect rect = record.Choice(k);
    Outline(frame, rect.X, rect.Y, rect.X + rect.Width, rect.Y + rect.Height, kRegionColour, 0);
  }
  // The record may name a correct answer that is no region; then nothing is outlined in green.
  if (record.CorrectChoice >= 0 && record.CorrectChoice < record.ChoiceCount) {
    const program::ChoiceRect rect = record.Choice(record.CorrectChoice);
    Outline(frame, rect.X, rect.Y, rect.X + rect.Width, rect.Y + rect.Height, kCorrectColour, 1);
  }
  // A separate pass after the outlines, so that no outline runs over a number.
  for (std::int16_t k = 0; k < record.ChoiceCount; ++k) {
    const program::ChoiceRect rect = record.Choice(k);
    Label(frame, rect.X + 3, rect.Y + 3, k, k == record.CorrectChoice ? kCorrectColour : kWhite);
  }
  return frame;
}

}  // namespace kv::tools
