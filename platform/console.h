// SPDX-License-Identifier: Apache-2.0
// The console: the text screen and standard input/output, in code page 866.
// Everything written reaches the host's transcript too.
#pragma once

#include <cstdint>
#include <string_view>

namespace kv::platform {

// Blanks the 80 × 25 screen in attribute 0x1E, cursor to row 0, column 0.
void ClearScreen();

// Line output: the text, then a newline (CR LF).
void PutLine(std::string_view text);

// Formatted output with printf rules over CP866 bytes (%d %u %ld %lu %s %c,
// flags, widths and precisions); each \n reaches the screen as CR LF.
// Returns the number of bytes of the formatted text.
int Print(const char* format, ...) __attribute__((format(printf, 1, 2)));

// What the station could not do, for the operator: the host writes it
// beside the screen (its standard error). CP866.
void NoteForOperator(std::string_view cp866);

// Raw bytes to the screen, no translation.
void WriteConsole(std::string_view bytes);

// Line input with echo: printable characters only (a byte below 0x20 or
// 0x7F never enters the line), Backspace edits, Enter ends the line (echoed
// as CR LF); a key beyond capacity_chars beeps and is dropped. The buffer
// receives the line and a NUL, so it holds capacity_chars + 1 bytes.
// Returns the line's length.
int ReadLine(char* buffer, int capacity_chars);

}  // namespace kv::platform
