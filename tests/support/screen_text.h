// SPDX-License-Identifier: Apache-2.0
// The text screen as a picture shows it: whether each of the 80 × 25 cells
// of a screenshot (the snapshot's 640 × 400, or the window's picture of it
// stretched to any height) holds the character a text says, drawn with the
// adapter's 8 × 16 character table, and a teletype's rows from console
// output.
#pragma once

#include <string>
#include <string_view>

#include "tests/support/png_image.h"

namespace kv::testing {

// "" when the picture shows exactly these rows (UTF-8, rows ended by LF,
// as a snap's text has them; rows left out at the end are blank), each
// cell one foreground and one background colour; else the first cell
// that differs. The blinking cursor may cover the two lowest scan lines of
// one cell.
std::string CompareTextScreen(const RgbImage& picture, const std::string& rows_utf8);

// The rows console output leaves on a cleared 80 × 25 screen that has not
// scrolled: CR to the row's start, LF to the next row, tabs to the next
// multiple of 8; trailing blanks cut, each row ended by LF, empty rows at
// the end left out. UTF-8 in, UTF-8 out.
std::string TeletypeRows(std::string_view console_utf8);

}  // namespace kv::testing
