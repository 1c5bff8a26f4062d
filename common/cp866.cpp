// SPDX-License-Identifier: Apache-2.0
#include "common/cp866.h"

namespace kv::text {

// Converts whole strings between CP866 and UTF-8 one character at a time. AppendUtf8 chooses one
// to four bytes by the size of the code point.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string Cp866ToUtf8(std::string_view cp866) {
  std::string out;
  // Two bytes hold a Cyrillic letter; box characters take three, so the string may still grow.
  out.reserve(cp866.size() * 2);
  for (const char ch : cp866) AppendUtf8(out, Cp866ToUnicode(static_cast<std::uint8_t>(ch)));
  return out;
}

std::optional<std::string> Utf8ToCp866(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    // DecodeUtf8 moves i on by at least one byte. Malformed input comes back as U+FFFD, which has
    // no CP866 byte, so it fails the whole conversion.
    const auto byte = UnicodeToCp866(DecodeUtf8(utf8, i));
    if (!byte) return std::nullopt;
    out += static_cast<char>(*byte);
  }
  return out;
}

}  // namespace kv::text
