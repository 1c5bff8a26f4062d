// SPDX-License-Identifier: Apache-2.0
#include "host/terminal/ansi_sequences.h"

#include <charconv>

namespace kv::host::ansi {

// Appends the variable parts of terminal sequences to the caller's string, in decimal.
void AppendNumber(std::string& out, unsigned value) {
  char digits[12];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

// The terminal counts from 1: row 0, column 9 becomes `1;10H`.
void AppendMoveTo(std::string& out, int row, int column) {
  out += kCsi;
  AppendNumber(out, static_cast<unsigned>(row + 1));
  out += ';';
  AppendNumber(out, static_cast<unsigned>(column + 1));
  out += 'H';
}

}  // namespace kv::host::ansi
