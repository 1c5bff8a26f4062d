// SPDX-License-Identifier: Apache-2.0
// The video BIOS: mode set, the text screen's teletype output (also in the
// graphics modes, as the BIOS draws characters there), clearing a window,
// and the cursor. Its state lives where the BIOS keeps it: the mode at BDA
// 0x449, the cursor of page 0 at 0x450 (column) and 0x451 (row), and the
// graphics character table in interrupt vector 0x43 (0x10C).
#pragma once

#include <cstdint>
#include <string_view>

#include "machine/video_modes.h"

namespace kv::machine {

class Machine;

class VideoBios {
 public:
  explicit VideoBios(Machine& machine) : machine_(machine) {}

  VideoMode Mode() const;
  // Mode set: text mode fills the screen with blanks in attribute 0x07;
  // graphics modes clear the planes, load the default palette of the mode
  // (200 lines: 0-7, 16-23; 350/480 lines: 0-5, 20, 7, 56-63), reset the
  // DAC and point vector 0x43 at the 8 × 8, 8 × 14 or 8 × 16 table. The
  // cursor goes home.
  void SetMode(VideoMode mode);

  // Scroll the window (rows top..bottom, columns left..right) up by lines,
  // 0 blanking it, filling with the attribute.
  void ScrollUp(int lines, std::uint8_t attribute, int top, int left, int bottom, int right);
  void SetCursor(int row, int column);
  int CursorRow() const;
  int CursorColumn() const;

  // Teletype: CR, LF, BS, BEL (a beep, nothing drawn), tab to the next
  // multiple of 8; other bytes are drawn at the cursor, which advances and
  // wraps; LF on the last row scrolls, the new row taking the attribute of
  // the cell at the cursor. In text mode the cell keeps its attribute; in
  // graphics modes the glyph cell is drawn in colour 7 on colour 0.
  void Teletype(std::uint8_t byte);
  void Write(std::string_view bytes);

  // Counts BEL bytes, so a host can sound them.
  int bells = 0;

 private:
  Machine& machine_;
};

}  // namespace kv::machine
