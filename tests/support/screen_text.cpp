// SPDX-License-Identifier: Apache-2.0
#include "tests/support/screen_text.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "common/cp866.h"
#include "machine/character_rom.h"

namespace kv::testing {

namespace {

// Checks a screenshot against expected text, and turns console output into rows of text.
// CompareTextScreen maps picture rows to scan lines, lets Cells lay the text out as a grid and
// GlyphByte find each character's glyph, then tests whether the pixels split into two colours
// along the glyph's bits. TeletypeRows lays console output on the same grid and returns rows in
// the form CompareTextScreen accepts.
constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;
constexpr int kScreenHeight = kRows * kCellHeight;  // 400

// The byte whose glyph shows the character (a blank for a blank).
std::optional<std::uint8_t> GlyphByte(char32_t c) {
  // Codes from 0x20 up are tried first, so a character that also has a glyph among the control
  // codes gets the higher byte. Code 0 is not tried.
  for (int byte = 0x20; byte < 0x100; ++byte) {
    if (text::Cp866GlyphUnicode(static_cast<std::uint8_t>(byte)) == c) {
      return static_cast<std::uint8_t>(byte);
    }
  }
  for (int byte = 1; byte < 0x20; ++byte) {
    if (text::Cp866GlyphUnicode(static_cast<std::uint8_t>(byte)) == c) {
      return static_cast<std::uint8_t>(byte);
    }
  }
  return std::nullopt;
}

std::vector<std::u32string> Cells(const std::string& rows_utf8) {
  std::vector<std::u32string> rows(1);
  for (std::size_t i = 0; i < rows_utf8.size();) {
    const char32_t c = text::DecodeUtf8(rows_utf8, i);
    if (c == U'\n') {
      rows.emplace_back();
    } else {
      rows.back() += c;
    }
  }
  // Forces the grid to 25 rows of 80, so indexing by row and column stays in range. Missing cells
  // become blanks; text beyond the grid is dropped without an error.
  rows.resize(kRows);
  for (std::u32string& row : rows) row.resize(kColumns, U' ');
  return rows;
}

}  // namespace

std::string CompareTextScreen(const RgbImage& picture, const std::string& rows_utf8) {
  // A picture lower than 400 rows could not show every scan line, so only stretching is accepted.
  if (picture.width != kColumns * kCellWidth || picture.height < kScreenHeight) {
    return "the picture is " + std::to_string(picture.width) + "x" + std::to_string(picture.height);
  }
  // The picture's row that shows each scan line of the 400.
  std::vector<int> picture_row(kScreenHeight);
  for (int line = 0; line < kScreenHeight; ++line) {
    int y = (line * picture.height + kScreenHeight - 1) / kScreenHeight;
    while (y * kScreenHeight / picture.height > line) --y;
    picture_row[line] = y;
  }
  const std::vector<std::u32string> cells = Cells(rows_utf8);
  const auto glyphs = machine::Glyphs16();
  bool cursor_seen = false;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const char32_t expected = cells[row][column];
      std::string where =
          "row " + std::to_string(row) + ", column " + std::to_string(column) + " should show '";
      text::AppendUtf8(where, expected);
      where += "'";
      const std::optional<std::uint8_t> byte = GlyphByte(expected);
      if (!byte) return where + ", which code page 866 cannot show";
      std::optional<std::uint32_t> foreground, background;
      int lines_off = 0;  // scan lines that do not show the glyph
      for (int line = 0; line < kCellHeight; ++line) {
        const std::uint8_t bits = glyphs[*byte * kCellHeight + line];
        bool line_off = false;
        for (int x = 0; x < kCellWidth; ++x) {
          const std::uint32_t pixel =
              picture.At(column * kCellWidth + x, picture_row[row * kCellHeight + line]);
          // The first pixel of each kind sets that colour for the cell, and the later ones must
          // match it. Bit 0x80 is the leftmost pixel.
          std::optional<std::uint32_t>& colour = (bits & (0x80 >> x)) ? foreground : background;
          if (!colour) colour = pixel;
          line_off = line_off || *colour != pixel;
        }
        if (line_off) {
          if (line < kCellHeight - 2) return where + " (scan line " + std::to_string(line) + ")";
          ++lines_off;
        }
      }
      if (lines_off > 0) {
        // There is only one cursor, so a second cell with covered lines is a real difference.
        if (cursor_seen) return where + " (its lowest scan lines)";
        cursor_seen = true;
      }
      // Equal colours would make the glyph invisible. A blank glyph sets only the background and
      // so passes.
      if (foreground && background && *foreground == *background) {
        return where + " (one colour only)";
      }
    }
  }
  return {};
}

std::string TeletypeRows(std::string_view console_utf8) {
  std::vector<std::u32string> rows(kRows, std::u32string(kColumns, U' '));
  int row = 0;
  int column = 0;
  for (std::size_t i = 0; i < console_utf8.size() && row < kRows;) {
    const char32_t c = text::DecodeUtf8(console_utf8, i);
    if (c == U'\r') {
      column = 0;
    } else if (c == U'\n') {
      ++row;
    } else if (c == U'\t') {
      // Column 5 moves to 8; columns 72 to 79 give 80, which wraps below.
      column = (column / 8 + 1) * 8;
    } else if (column < kColumns) {
      rows[row][column++] = c;
    }
    // The wrap comes right after the 80th character, so a line feed that follows moves down one
    // more row.
    if (column >= kColumns) {
      column = 0;
      ++row;
    }
  }
  // An entirely blank screen ends up as a single LF, since only doubled line ends are cut.
  std::string text;
  for (std::u32string& line : rows) {
    while (!line.empty() && line.back() == U' ') line.pop_back();
    for (const char32_t c : line) text::AppendUtf8(text, c);
    text += '\n';
  }
  while (text.ends_with("\n\n")) text.pop_back();
  return text;
}

}  // namespace kv::testing
