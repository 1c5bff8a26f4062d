// SPDX-License-Identifier: Apache-2.0
#include "host/terminal/terminal_screen.h"

#include <algorithm>
#include <array>

#include "common/cp866.h"
#include "host/terminal/ansi_sequences.h"
#include "machine/machine.h"
#include "machine/memory.h"

namespace kv::host {

namespace {

using machine::VideoMode;

// A cell the terminal shows in its own colours: never sent.
constexpr std::uint32_t kUnknown = 0xFFFFFFFF;
constexpr char32_t kUpperHalfBlock = U'▀';

// ANSI numbers colours red 1, green 2, blue 4; the PC blue 1, green 2, red 4.
int AnsiColour(int pc_colour) {
  // Swaps bits 0 and 2 and leaves green alone: PC blue 1 becomes 4, PC brown 6 (red and green)
  // becomes 3.
  return (pc_colour & 1) << 2 | (pc_colour & 2) | (pc_colour & 4) >> 2;
}

// "R;G;B" of a 0x00RRGGBB colour, as 24-bit SGR colours take it.
void AppendRgb(std::string& out, std::uint32_t rgb) {
  ansi::AppendNumber(out, rgb >> 16 & 0xFF);
  out += ';';
  ansi::AppendNumber(out, rgb >> 8 & 0xFF);
  out += ';';
  ansi::AppendNumber(out, rgb & 0xFF);
}

// The colour a box of pixels shows: the one most of it has, unless another
// colour crosses it as a line or a dash would (as many pixels as half the
// box's shorter side), which then wins, so that thin lines and the answer
// frame's dashes survive the scaling while a stray pixel does not.
std::uint32_t BoxColour(const machine::Frame& frame, int x0, int x1, int y0, int y1) {
  // A small table searched in order: colours[i] has been seen counts[i] times, and the first
  // `distinct` entries are in use.
  std::array<std::uint32_t, 16> colours{};
  std::array<int, 16> counts{};
  std::size_t distinct = 0;
  for (int y = y0; y < y1; ++y) {
    const std::uint32_t* row = frame.pixels.data() + static_cast<std::size_t>(y) * frame.width;
    for (int x = x0; x < x1; ++x) {
      std::size_t i = 0;
      while (i < distinct && colours[i] != row[x]) ++i;
      if (i == distinct) {
        if (distinct == colours.size()) continue;  // beyond 16 colours: not counted
        colours[distinct++] = row[x];
      }
      ++counts[i];
    }
  }
  // An empty box has no colour to choose from and comes out black.
  if (distinct == 0) return 0;
  std::size_t first = 0;
  for (std::size_t i = 1; i < distinct; ++i) {
    if (counts[i] > counts[first]) first = i;
  }
  // `distinct` stands for "no second colour", since it is one past the last valid index.
  std::size_t second = distinct;
  for (std::size_t i = 0; i < distinct; ++i) {
    if (i != first && (second == distinct || counts[i] > counts[second])) second = i;
  }
  // Half the shorter side, rounded up: a box of 8 × 4 pixels needs 2 pixels of the second colour,
  // one of 5 × 5 needs 3. On a tie with the first colour, the first one stays.
  const int line = (std::min(x1 - x0, y1 - y0) + 1) / 2;
  if (second != distinct && counts[second] >= line && counts[second] < counts[first]) {
    return colours[second];
  }
  return colours[first];
}

}  // namespace

// Sizes below 1 become 1, so there is at least one cell to draw in. shown_ still has its old
// length here; invalid_ makes the next Render go through StartAgain, which resizes it before
// PutCells indexes it by the new rows and columns.
void TerminalScreen::SetSize(int columns, int rows) {
  columns_ = std::max(columns, 1);
  rows_ = std::max(rows, 1);
  picture_.SetGeometry(columns_, rows_, cell_width_, cell_height_);
  invalid_ = true;
}

// Without a protocol picture_ keeps the one it had; RenderGraphics looks at pixels_ first and does
// not use picture_ then.
void TerminalScreen::SetPixels(std::optional<ImageProtocol> protocol, int cell_width,
                               int cell_height) {
  pixels_ = protocol;
  cell_width_ = cell_width;
  cell_height_ = cell_height;
  if (protocol) picture_.SetProtocol(*protocol);
  picture_.SetGeometry(columns_, rows_, cell_width_, cell_height_);
  invalid_ = true;
}

void TerminalScreen::Invalidate() {
  invalid_ = true;
}

// Clears the terminal and makes shown_ agree with it. Both renderers call this before they compare
// anything, when the kind of screen changes or invalid_ is set.
void TerminalScreen::StartAgain(Shown shown, std::string& out) {
  // Has to come before shown_kind_ is overwritten, as it asks what the terminal showed until now.
  if (shown_kind_ == Shown::Graphics && pixels_ == ImageProtocol::Kitty) AppendKittyDeleteAll(out);
  shown_kind_ = shown;
  invalid_ = false;
  out += ansi::kResetAttributes;
  out += ansi::kClearScreen;
  // No real colour equals kUnknown, so each cell that is wanted differs from these and gets sent.
  // This also fits shown_ to the current size.
  shown_.assign(static_cast<std::size_t>(columns_) * rows_, Cell{kUnknown, kUnknown, U' '});
  if (shown == Shown::Graphics) {
    out += ansi::kHideCursor;
    // RenderText compares with this flag, so the cursor is turned on again when text mode returns.
    cursor_shown_ = false;
    changes_.Invalidate();
  }
}

void TerminalScreen::Render(machine::Machine& machine, std::string& out) {
  if (machine::IsGraphics(machine.video.Mode())) {
    RenderGraphics(machine, out);
  } else {
    RenderText(machine, out);
  }
}

// Sends the cells of `wanted` that differ from shown_ and records each in shown_ as it goes.
// `wanted` must hold columns_ × rows_ cells. `graphics` tells how to read the colours: as RGB, or
// as ready SGR numbers.
void TerminalScreen::PutCells(const std::vector<Cell>& wanted, bool graphics, std::string& out) {
  // Where the terminal's cursor stands after the last character sent. Three changed cells side by
  // side need one move, not three; -1 forces a move before the first.
  int at_row = -1;
  int at_column = -1;
  Cell colours{kUnknown, kUnknown, U' '};  // the colours last set: none yet
  for (int row = 0; row < rows_; ++row) {
    for (int column = 0; column < columns_; ++column) {
      const std::size_t i = static_cast<std::size_t>(row) * columns_ + column;
      const Cell& cell = wanted[i];
      // Unknown cells in `wanted` are places the renderer does not draw; what is there stays.
      if (cell == shown_[i] || cell.foreground == kUnknown) continue;
      if (row != at_row || column != at_column) ansi::AppendMoveTo(out, row, column);
      if (cell.foreground != colours.foreground || cell.background != colours.background) {
        if (graphics) {
          out += ansi::kSgrTrueColour;
          AppendRgb(out, cell.foreground);
          out += ";48;2;";
          AppendRgb(out, cell.background);
          out += 'm';
        } else {
          out += ansi::kSgrReset;
          ansi::AppendNumber(out, cell.foreground);
          out += ';';
          ansi::AppendNumber(out, cell.background);
          out += 'm';
        }
        colours = cell;
      }
      text::AppendUtf8(out, cell.character);
      shown_[i] = cell;
      at_row = row;
      // After the last column this equals columns_, which no cell has, so the next row starts with
      // a move and line wrapping is never relied on.
      at_column = column + 1;
    }
  }
}

void TerminalScreen::RenderText(const machine::Machine& machine, std::string& out) {
  // The length before anything is added; the cursor step below compares with it to learn whether
  // output has moved the terminal's cursor.
  const std::size_t before = out.size();
  if (shown_kind_ != Shown::Text || invalid_) StartAgain(Shown::Text, out);
  const int cursor_row = machine.video.CursorRow();
  const int cursor_column = machine.video.CursorColumn();
  // Fewer rows than the screen's: the part with the cursor, moved as
  // little as it can be.
  const int visible_rows = std::min(rows_, machine::kTextRows);
  // A cursor below the text rows does not pull the view after it. With 24 visible rows and the
  // view at 0, a cursor on row 24 moves the view to 1.
  if (cursor_row < machine::kTextRows) {
    if (cursor_row < text_top_) text_top_ = cursor_row;
    if (cursor_row >= text_top_ + visible_rows) text_top_ = cursor_row - visible_rows + 1;
  }
  // The terminal may have grown since the last time: with all rows visible the view must go back
  // to 0, or the loop below would read past the text screen.
  text_top_ = std::clamp(text_top_, 0, machine::kTextRows - visible_rows);

  // Cells beyond the text screen on a larger terminal stay unknown, so PutCells leaves them alone.
  wanted_.assign(shown_.size(), Cell{kUnknown, kUnknown, U' '});
  const std::uint8_t* screen = &machine.memory.bytes[machine::kTextScreen];
  const int visible_columns = std::min(columns_, machine::kTextColumns);
  for (int row = 0; row < visible_rows; ++row) {
    for (int column = 0; column < visible_columns; ++column) {
      // Two bytes a cell: the character, then its attribute.
      const std::uint8_t* cell = screen + ((text_top_ + row) * machine::kTextColumns + column) * 2;
      const std::uint8_t attribute = cell[1];
      const int foreground = attribute & 0x0F;
      const int background = attribute >> 4 & 0x07;
      // Attribute 0x1E: foreground 14 is bright 6, so 90 + 3 = 93; background 1 gives 40 + 4 = 44.
      const unsigned sgr_foreground =
          static_cast<unsigned>((foreground & 8 ? 90 : 30) + AnsiColour(foreground & 7));
      const unsigned sgr_background = static_cast<unsigned>(40 + AnsiColour(background));
      const char32_t character = cell[0] == 0 ? U' ' : text::Cp866GlyphUnicode(cell[0]);
      wanted_[static_cast<std::size_t>(row) * columns_ + column] =
          Cell{sgr_foreground, sgr_background, character};
    }
  }
  PutCells(wanted_, false, out);

  const bool in_view = cursor_row >= text_top_ && cursor_row < text_top_ + visible_rows &&
                       cursor_column < visible_columns;
  // Any output may have left the terminal's cursor on some other cell, so it is put back even when
  // the PC's cursor has not moved.
  if (out.size() != before || in_view != cursor_shown_ || cursor_row != last_cursor_row_ ||
      cursor_column != last_cursor_column_) {
    if (in_view) {
      ansi::AppendMoveTo(out, cursor_row - text_top_, cursor_column);
      if (!cursor_shown_) out += ansi::kShowCursor;
    } else if (cursor_shown_) {
      out += ansi::kHideCursor;
    }
    cursor_shown_ = in_view;
    last_cursor_row_ = cursor_row;
    last_cursor_column_ = cursor_column;
  }
}

void TerminalScreen::RenderGraphics(machine::Machine& machine, std::string& out) {
  // Taken before StartAgain, which resets both values it is made from.
  const bool start = shown_kind_ != Shown::Graphics || invalid_;
  if (start) StartAgain(Shown::Graphics, out);
  const ScreenUpdate& update = changes_.Collect(machine, false);
  const machine::Frame& frame = changes_.frame();
  if (!start && !update.whole && update.spans.empty()) return;
  if (pixels_) {
    picture_.Render(frame, update, out);
    return;
  }

  // The picture's place: 4:3 in pixels, two pixel rows a cell.
  const int width = std::max(1, std::min(columns_, rows_ * 8 / 3));
  const int pixel_rows = std::max(1, width * 3 / 4);
  const int cell_rows = std::min(rows_, (pixel_rows + 1) / 2);
  const int left = (columns_ - width) / 2;
  const int top = (rows_ - cell_rows) / 2;

  // Which frame rows changed, as prefix counts for quick overlap tests.
  const bool everything = start || update.whole;
  // dirty_before_[b] - dirty_before_[a] is the number of changed rows from a up to but not
  // including b, so equal entries mean that nothing changed between them. When everything is drawn
  // the zeros are not looked at.
  dirty_before_.assign(static_cast<std::size_t>(frame.height) + 1, 0);
  if (!everything) {
    std::vector<char> dirty(static_cast<std::size_t>(frame.height), 0);
    for (const RowSpan& span : update.spans) dirty[static_cast<std::size_t>(span.row)] = 1;
    for (int y = 0; y < frame.height; ++y) dirty_before_[y + 1] = dirty_before_[y] + dirty[y];
  }
  // The frame rows [y0, y1) that one pixel row covers: of 200 frame rows on 48 pixel rows, row 0
  // takes 0 to 3 and row 1 takes 4 to 7. At least one row is taken, so a frame smaller than the
  // picture leaves no box empty.
  auto box_rows = [&](int pixel_row, int& y0, int& y1) {
    y0 = static_cast<int>(static_cast<long long>(pixel_row) * frame.height / pixel_rows);
    y1 = static_cast<int>(static_cast<long long>(pixel_row + 1) * frame.height / pixel_rows);
    y1 = std::min(std::max(y1, y0 + 1), frame.height);
  };

  // Starts from what is shown, so the margins and the cell rows skipped below compare equal in
  // PutCells and cost no output.
  wanted_ = shown_;
  for (int cell_row = 0; cell_row < cell_rows; ++cell_row) {
    int upper0 = 0, upper1 = 0, lower0 = 0, lower1 = 0;
    box_rows(2 * cell_row, upper0, upper1);
    // An odd number of pixel rows leaves the last cell without a lower pixel, which is then black:
    // a width of 10 gives 7 pixel rows in 4 cell rows.
    const bool has_lower = 2 * cell_row + 1 < pixel_rows;
    if (has_lower) box_rows(2 * cell_row + 1, lower0, lower1);
    const int rows_end = has_lower ? lower1 : upper1;
    if (!everything && dirty_before_[rows_end] == dirty_before_[upper0]) continue;
    for (int x = 0; x < width; ++x) {
      const int x0 = static_cast<int>(static_cast<long long>(x) * frame.width / width);
      const int x1 = std::min(
          std::max(static_cast<int>(static_cast<long long>(x + 1) * frame.width / width), x0 + 1),
          frame.width);
      const std::uint32_t upper = BoxColour(frame, x0, x1, upper0, upper1);
      const std::uint32_t lower = has_lower ? BoxColour(frame, x0, x1, lower0, lower1) : 0;
      wanted_[static_cast<std::size_t>(top + cell_row) * columns_ + left + x] =
          Cell{upper, lower, kUpperHalfBlock};
    }
  }
  PutCells(wanted_, true, out);
}

}  // namespace kv::host
