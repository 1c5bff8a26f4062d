// SPDX-License-Identifier: Apache-2.0
// What the station silently misreads in one of its text files (code page
// 866, CR LF line ends, an optional end mark 0x1A), as an editor on Linux
// or a spreadsheet may have saved it; and the file rewritten the way the
// station reads it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::tools {

struct TextFault {
  int line = 0;  // as an editor counts lines (LF, CR LF or a lone CR end one), from 1
  std::string what;
};

// A UTF-8 byte order mark, LF-only and CR-only line ends, UTF-8 Cyrillic,
// lines longer than the station's 80 characters, text behind an end mark.
std::vector<TextFault> TextFileFaults(std::string_view bytes);

// The editor line (from 1) of each byte offset of a file.
class EditorLineNumbers {
 public:
  explicit EditorLineNumbers(std::string_view bytes);
  int At(std::size_t offset) const;

 private:
  std::vector<std::size_t> starts_;
};

struct FixedText {
  std::string bytes;                // CP866, CR LF, the end mark kept if there was one
  std::vector<TextFault> refusals;  // characters without a CP866 byte
  std::vector<TextFault> replaced;  // typographic characters written in their plain forms
};

// The file as CP866 with CR LF line ends: a UTF-8 file is converted (its
// byte order mark dropped), any other is taken as CP866 already. On the
// lines for which plain_forms (given the line's UTF-8 text) is true,
// typographic characters without a CP866 byte are written in their plain
// forms (« » “ ” „ as ", ‘ ’ as ', – — as -, … as ..., a no-break space
// as a blank), each named. When a character has no CP866 byte (nor a plain
// form there), bytes is empty and each such character is named by line and
// column.
FixedText FixTextFile(std::string_view bytes,
                      const std::function<bool(std::string_view)>& plain_forms = {});

// The text as UTF-8 with LF line ends, as an editor on Linux shows it: a
// UTF-8 file kept (its byte order mark dropped), any other read as CP866;
// the end mark and what follows it left out.
std::string EditableText(std::string_view bytes);

// True when the bytes are UTF-8 with at least one character beyond ASCII.
bool LooksLikeUtf8(std::string_view bytes);

}  // namespace kv::tools
