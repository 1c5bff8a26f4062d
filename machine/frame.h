// SPDX-License-Identifier: Apache-2.0
// The picture the adapter sends to the monitor, as RGB: made from the planes
// and the palette only when a frame is shown or saved, so a palette change
// recolours what is on the screen. 200-line modes read a palette value as
// a CGA colour (bits 0-2 blue, green, red; bit 4 intensity; colour 6 brown),
// 350-line modes as rgbRGB (bits 0-2 the 0xAA part, bits 3-5 the 0x55
// part), 480-line modes through the DAC. Text mode is drawn with the 8 × 16
// table in the 16 CGA colours (attribute bits 0-3 foreground, 4-6
// background, bit 7 blink).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "machine/video_bios.h"

namespace kv::machine {

class Machine;

struct Frame {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, row by row
};

// RGB of a palette value for a mode (what the monitor shows for it).
std::uint32_t PaletteValueToRgb(VideoMode mode, std::uint8_t value, const Machine& machine);

// The whole screen now. cursor_visible draws the text cursor (blink phase).
Frame RenderFrame(const Machine& machine, bool cursor_visible = false);
// Into a frame of the right size; only rows [first_row, last_row] of
// pixels are converted (the dirty ones), with the text cursor where those
// rows cross it when cursor_visible.
void RenderRows(const Machine& machine, Frame& frame, int first_row, int last_row,
                bool cursor_visible = false);
// The RGB of the 16 colour indexes: in a graphics mode through the palette,
// in text mode the 16 colours of the attributes.
std::array<std::uint32_t, 16> IndexColours(const Machine& machine);
// In a graphics mode, into a frame of the mode's size: only the pixels of
// plane bytes [first_byte, last_byte] (8 pixels each) of one row, in the
// colours IndexColours gave.
void RenderGraphicsBytes(const Machine& machine, const std::array<std::uint32_t, 16>& colours,
                         Frame& frame, int row, int first_byte, int last_byte);

}  // namespace kv::machine
