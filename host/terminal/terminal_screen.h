// SPDX-License-Identifier: Apache-2.0
// The PC's screen as a terminal shows it. Text mode: the 80 × 25 cells with
// their attributes as ANSI colours (foreground 16, background 8; the blink
// bit shown steadily, as the window does) and code page 866 as UTF-8, the
// cursor at the text cursor; a terminal with fewer than 25 rows shows the
// part that holds the cursor. Graphics modes: each cell two pixels, the
// upper half block in 24-bit colour over the lower one, the picture scaled
// to fit at 4:3; a thin line or dash that would vanish in the scaling keeps
// its colour. Only cells that differ from what the terminal shows are sent.
// A terminal that takes pictures shows graphics modes as real pixels
// instead (see pixel_picture.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/screen_changes.h"
#include "host/terminal/pixel_picture.h"
#include "machine/video_bios.h"

namespace kv::machine {
class Machine;
}

namespace kv::host {

class TerminalScreen {
 public:
  // The terminal's size; the next Render draws everything.
  void SetSize(int columns, int rows);
  // The terminal lost what it showed (continued after a stop): the next
  // Render draws everything.
  void Invalidate();
  // Graphics modes as pictures in that protocol, the terminal's cells being
  // so many pixels; nullopt: half blocks. The next Render draws everything.
  void SetPixels(std::optional<ImageProtocol> protocol, int cell_width, int cell_height);

  // Appends what brings the terminal from what it shows to the machine's
  // screen now; nothing when they are the same.
  void Render(machine::Machine& machine, std::string& out);

  int columns() const { return columns_; }
  int rows() const { return rows_; }

 private:
  struct Cell {
    std::uint32_t foreground = 0;  // text: the SGR colour number; graphics: RGB
    std::uint32_t background = 0;
    char32_t character = U' ';
    bool operator==(const Cell&) const = default;
  };
  enum class Shown { Nothing, Text, Graphics };

  void RenderText(const machine::Machine& machine, std::string& out);
  void RenderGraphics(machine::Machine& machine, std::string& out);
  void PutCells(const std::vector<Cell>& wanted, bool graphics, std::string& out);
  void StartAgain(Shown shown, std::string& out);

  int columns_ = 80;
  int rows_ = 24;
  bool invalid_ = true;
  Shown shown_kind_ = Shown::Nothing;
  std::vector<Cell> shown_;  // columns_ × rows_; what the terminal shows
  std::vector<Cell> wanted_;
  int text_top_ = 0;  // the text row at the terminal's top
  ScreenChanges changes_;
  std::optional<ImageProtocol> pixels_;
  int cell_width_ = 0;
  int cell_height_ = 0;
  PixelPicture picture_;
  std::vector<int> dirty_before_;  // dirty frame rows above each row (prefix counts)
  bool cursor_shown_ = false;
  int last_cursor_row_ = -1;
  int last_cursor_column_ = -1;
};

}  // namespace kv::host
