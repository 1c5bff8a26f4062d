/*
 * Makes control bytes visible by replacing each with four characters, so ESC (0x1B) becomes \x1B.
 * Bytes from 0x80 up pass unchanged, which keeps UTF-8 letters whole.
 */
#include "tools/escaped_text.h"

namespace kv::tools {

std::string EscapeControls(std::string_view text) {
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      shown += "\\x";
      shown += kHexDigits[byte >> 4];
      shown += kHexDigits[byte & 0x0F];
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace kv::tools
