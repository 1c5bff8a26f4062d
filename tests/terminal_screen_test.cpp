// SPDX-License-Identifier: Apache-2.0
#include "host/terminal/terminal_screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/cp866.h"
#include "machine/machine.h"
#include "machine/memory.h"

namespace kv::host {
namespace {

using machine::VideoMode;

// Enough of a terminal to replay what the screen sends: cursor moves,
// clearing, colours (SGR kept as its parameter text) and UTF-8 characters.
class FakeTerminal {
 public:
  // A cell that was not written since the start or the last clearing has empty colours, which is
  // how the tests tell an untouched cell from a blank one that was sent.
  struct Cell {
    char32_t character = U' ';
    std::string colours;  // the SGR parameters in force when it was written
  };
  FakeTerminal(int columns, int rows)
      : columns_(columns), rows_(rows), cells_(static_cast<std::size_t>(columns) * rows) {}

  // The assertions leave this function alone: a malformed sequence marks the test as failed, but
  // the calling test runs on.
  void Play(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      if (bytes[i] != '\x1B') {
        // DecodeUtf8 moves i past the character; nothing else on this path advances it.
        const char32_t c = text::DecodeUtf8(bytes, i);
        // Characters outside the terminal are dropped, and the column counts on without wrapping
        // to the next row.
        if (row_ < rows_ && column_ < columns_) {
          cells_[static_cast<std::size_t>(row_) * columns_ + column_] = {c, colours_};
        }
        ++column_;
        continue;
      }
      ASSERT_LT(i + 1, bytes.size());
      if (bytes[i + 1] != '[') {  // ESC = and ESC >
        i += 2;
        continue;
      }
      // The parameters run up to the first byte from 0x40 to 0x7E, which names the command.
      std::size_t end = i + 2;
      while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
      ASSERT_LT(end, bytes.size());
      const std::string parameters(bytes.substr(i + 2, end - i - 2));
      switch (bytes[end]) {
        case 'H': {
          const std::size_t semicolon = parameters.find(';');
          // The sequence counts from 1 and the cells from 0: "10;7" is row 9, column 6.
          row_ = std::stoi(parameters.substr(0, semicolon)) - 1;
          column_ = std::stoi(parameters.substr(semicolon + 1)) - 1;
          break;
        }
        case 'm':
          // The new parameters replace the old ones instead of being merged, so a cell's colours
          // can be compared as text if each SGR sequence states the full colour.
          colours_ = parameters;
          break;
        case 'J':
          for (Cell& cell : cells_) cell = {};
          break;
        case 'h':
          if (parameters == "?25") cursor_visible_ = true;
          break;
        case 'l':
          if (parameters == "?25") cursor_visible_ = false;
          break;
        default:
          break;
      }
      i = end + 1;
    }
  }
  const Cell& At(int row, int column) const {
    return cells_[static_cast<std::size_t>(row) * columns_ + column];
  }
  std::string Row(int row, int first, int count) const {
    std::string text;
    for (int c = first; c < first + count; ++c) text::AppendUtf8(text, At(row, c).character);
    return text;
  }
  int row() const { return row_; }
  int column() const { return column_; }
  bool cursor_visible() const { return cursor_visible_; }

 private:
  int columns_, rows_;
  std::vector<Cell> cells_;
  int row_ = 0, column_ = 0;
  std::string colours_;
  bool cursor_visible_ = true;
};

class TerminalScreenTest : public ::testing::Test {
 protected:
  TerminalScreenTest() { SetSize(100, 30); }
  void SetSize(int columns, int rows) {
    screen.SetSize(columns, rows);
    // The fake terminal is made anew, blank and with its cursor in the corner, at the same size as
    // the screen.
    terminal = std::make_unique<FakeTerminal>(columns, rows);
  }
  // Renders, replays on the terminal and returns the bytes sent.
  std::string Render() {
    std::string out;
    screen.Render(*pc, out);
    terminal->Play(out);
    return out;
  }
  // Writes straight into text memory, where a cell is its character byte followed by its attribute
  // byte, 80 cells to a row. Row 1, column 2 is cell 82, at offset 164.
  void Write(int row, int column, std::string_view cp866, std::uint8_t attribute) {
    for (std::size_t i = 0; i < cp866.size(); ++i) {
      const std::uint32_t at =
          machine::kTextScreen + static_cast<std::uint32_t>((row * 80 + column + int(i)) * 2);
      pc->memory.bytes[at] = static_cast<std::uint8_t>(cp866[i]);
      pc->memory.bytes[at + 1] = attribute;
    }
  }

  std::unique_ptr<machine::Machine> pc = std::make_unique<machine::Machine>();
  TerminalScreen screen;
  std::unique_ptr<FakeTerminal> terminal;
};

TEST_F(TerminalScreenTest, TextCellsInAnsiColoursAndUtf8ThenOnlyWhatChanges) {
  pc->video.SetMode(VideoMode::Text80x25);
  Write(0, 0, *text::Utf8ToCp866("Привет ╔═╗"), 0x1E);  // yellow on blue
  Write(1, 0, "ok", 0x4F);                              // white on red
  Write(1, 2, std::string_view("\x01", 1), 0x07);       // a control byte's picture
  pc->video.SetCursor(1, 3);
  Render();
  EXPECT_EQ(terminal->Row(0, 0, 10), "Привет ╔═╗");
  // The PC's colour numbers have red and blue in swapped places compared with ANSI. Yellow, 14, is
  // bright 6, which becomes 3 and so 93; blue, 1, becomes 4 and so 44.
  EXPECT_EQ(terminal->At(0, 0).colours, "0;93;44");
  EXPECT_EQ(terminal->At(1, 0).colours, "0;97;41");
  EXPECT_EQ(terminal->Row(1, 2, 1), "☺");
  EXPECT_EQ(terminal->At(1, 3).colours, "0;37;40");
  EXPECT_EQ(terminal->At(0, 80).colours, "");  // beyond the PC's 80 columns: untouched
  EXPECT_EQ(terminal->row(), 1);
  EXPECT_EQ(terminal->column(), 3);
  EXPECT_TRUE(terminal->cursor_visible());

  // With nothing changed, not even a cursor move may be sent.
  EXPECT_EQ(Render(), "");
  Write(0, 1, "P", 0x1E);
  const std::string change = Render();
  EXPECT_EQ(terminal->Row(0, 0, 3), "ПPи");
  // Room for cursor moves, one colour and one character, but not for a row of 80 cells sent again.
  EXPECT_LT(change.size(), 40u) << change;
}

TEST_F(TerminalScreenTest, AShortTerminalShowsTheRowsAroundTheCursor) {
  SetSize(80, 10);
  pc->video.SetMode(VideoMode::Text80x25);
  Write(0, 0, "top", 0x07);
  Write(20, 0, "prompt", 0x07);
  pc->video.SetCursor(20, 6);
  Render();
  // Ten of the 25 rows fit. With the cursor on row 20 the window is rows 11 to 20, so the prompt
  // lands on the last one.
  EXPECT_EQ(terminal->Row(9, 0, 6), "prompt");
  EXPECT_EQ(terminal->row(), 9);
  // Moving the cursor is enough to scroll the window back to the top, without any change in text
  // memory.
  pc->video.SetCursor(0, 3);
  Render();
  EXPECT_EQ(terminal->Row(0, 0, 3), "top");
  EXPECT_EQ(terminal->row(), 0);
}

TEST_F(TerminalScreenTest, GraphicsInHalfBlocksKeepThinLinesAndSendOnlyChanges) {
  pc->video.SetMode(VideoMode::Graphics640x350);
  // A one-pixel yellow line, far thinner than a terminal cell's share.
  for (int x = 100; x <= 400; ++x) pc->ega.SetPixelIndex(x, 100, 14);
  Render();
  // 100 × 30 cells: the picture is 80 wide (4:3 of 60 half-cell rows),
  // centred at column 10; frame row 100 is pixel row 17, the lower half
  // of cell row 8.
  const std::string yellow = "38;2;0;0;0;48;2;255;255;85";
  // A cell covers 8 picture columns here. The line starts at 100, inside cell 12, and its last
  // pixel, 400, is the first of cell 50. One cell inwards at either end, the line covers the
  // cell's whole width.
  EXPECT_EQ(terminal->At(8, 10 + 100 * 80 / 640 + 1).colours, yellow);
  EXPECT_EQ(terminal->At(8, 10 + 400 * 80 / 640 - 1).colours, yellow);
  EXPECT_EQ(terminal->At(8, 10 + 500 * 80 / 640).colours, "38;2;0;0;0;48;2;0;0;0");
  // The upper half block is drawn in the foreground colour and leaves the lower half to the
  // background. That is why the line, lying in a lower half, shows up in the 48;2 part.
  EXPECT_EQ(terminal->Row(8, 10, 1), "▀");
  EXPECT_EQ(terminal->At(8, 5).colours, "");  // beside the picture
  EXPECT_FALSE(terminal->cursor_visible());

  EXPECT_EQ(Render(), "");
  // Pixels 600 to 607 are exactly the 8 columns of cell 75, and row 300 is half-cell row 51, so a
  // single terminal cell changes.
  pc->ega.SetPixelIndex(600, 300, 12);
  pc->ega.SetPixelIndex(601, 300, 12);
  pc->ega.SetPixelIndex(602, 300, 12);
  pc->ega.SetPixelIndex(603, 300, 12);
  pc->ega.SetPixelIndex(604, 300, 12);
  pc->ega.SetPixelIndex(605, 300, 12);
  pc->ega.SetPixelIndex(606, 300, 12);
  pc->ega.SetPixelIndex(607, 300, 12);
  const std::string change = Render();
  // One cursor move, one pair of RGB colours and one character come to about 40 bytes, so the
  // limit leaves no room for repainting neighbours.
  EXPECT_LT(change.size(), 60u) << change;
  EXPECT_NE(change.find("255;85;85"), std::string::npos) << change;
}

}  // namespace
}  // namespace kv::host
