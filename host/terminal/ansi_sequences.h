// SPDX-License-Identifier: Apache-2.0
// The ECMA-48 (ANSI) and DEC sequences the terminal front end sends and
// reads, and the pieces its pictures are framed in.
#pragma once

#include <string>
#include <string_view>

namespace kv::host::ansi {

inline constexpr char kEsc = '\x1B';
inline constexpr std::string_view kCsi = "\x1B[";  // control sequence introducer
inline constexpr std::string_view kDcs = "\x1BP";  // device control string: Sixel
inline constexpr std::string_view kApc = "\x1B_";  // application program command: kitty
inline constexpr std::string_view kSt = "\x1B\\";  // string terminator of DCS and APC

inline constexpr std::string_view kResetAttributes = "\x1B[0m";
inline constexpr std::string_view kClearScreen = "\x1B[2J";
inline constexpr std::string_view kHideCursor = "\x1B[?25l";
inline constexpr std::string_view kShowCursor = "\x1B[?25h";
// Select graphic rendition: the parameters follow, then `m`.
inline constexpr std::string_view kSgrTrueColour = "\x1B[38;2;";  // R;G;B, then 48;2;R;G;B
inline constexpr std::string_view kSgrReset = "\x1B[0;";          // then colour numbers
// Sixel pictures where the cursor stands, not at the screen's corner.
inline constexpr std::string_view kSixelAtCursor = "\x1B[?80l";

// Taking the terminal: alternate screen, no autowrap, keypad in application
// mode (so that its Enter is told from Enter), cursor hidden, cleared.
inline constexpr std::string_view kTakeTerminal = "\x1B[?1049h\x1B[?7l\x1B=\x1B[?25l\x1B[0m\x1B[2J";
// Giving it back as it was: attributes, numeric keypad, autowrap, the
// normal screen, the cursor.
inline constexpr std::string_view kGiveBackTerminal = "\x1B[0m\x1B>\x1B[?7h\x1B[?1049l\x1B[?25h";

// A parameter in decimal.
void AppendNumber(std::string& out, unsigned value);
// Cursor position: row and column counted from 0.
void AppendMoveTo(std::string& out, int row, int column);

}  // namespace kv::host::ansi
