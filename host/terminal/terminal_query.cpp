// SPDX-License-Identifier: Apache-2.0
#include "host/terminal/terminal_query.h"

#include <cstdlib>
#include <vector>

#include "host/terminal/ansi_sequences.h"

namespace kv::host {

namespace {

using ansi::kEsc;

// An empty field reads as 0: "6;16;8" gives {6, 16, 8}, "6;;8" gives {6, 0, 8}, and an empty
// string gives {0}, so the result is never empty. Digits are taken only while the number is below
// 100000, which keeps it at 999999 or less and the int from overflowing; other characters are
// skipped.
std::vector<int> Numbers(std::string_view parameters) {
  std::vector<int> numbers{0};
  for (const char c : parameters) {
    if (c == ';') {
      numbers.push_back(0);
    } else if (c >= '0' && c <= '9' && numbers.back() < 100000) {
      numbers.back() = numbers.back() * 10 + (c - '0');
    }
  }
  return numbers;
}

}  // namespace

TerminalAnswers ReadTerminalAnswers(std::string_view bytes, std::string& keys) {
  TerminalAnswers answers;
  keys.clear();
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::string_view rest = bytes.substr(at);
    if (rest.size() >= 3 && rest[0] == kEsc && rest[1] == '_' && rest[2] == 'G') {
      // ESC _ G keys ; message ESC backslash
      const std::size_t end = rest.find(ansi::kSt);
      // No terminator yet: the loop ends with `at` still on the ESC, and the append at the end
      // hands the whole piece to `keys`.
      if (end == std::string_view::npos) break;
      if (rest.substr(0, end).find("i=31") != std::string_view::npos) answers.kitty = true;
      at += end + 2;
      continue;
    }
    if (rest.size() >= 2 && rest[0] == kEsc && rest[1] == '[') {
      // Skips the parameter and intermediate bytes (0x20 to 0x3F), so `end` lands on the
      // sequence's final byte.
      std::size_t end = 2;
      while (end < rest.size() && rest[end] >= 0x20 && rest[end] <= 0x3F) ++end;
      if (end >= rest.size()) break;
      const std::string_view parameters = rest.substr(2, end - 2);
      const char final_byte = rest[end];
      if (final_byte == 'c' && parameters.size() > 0 && parameters[0] == '?') {
        answers.attributes_seen = true;
        // The '?' is cut off first: "?62;4;22" becomes {62, 4, 22}, and the 4 sets sixel.
        for (const int attribute : Numbers(parameters.substr(1))) {
          if (attribute == 4) answers.sixel = true;
        }
        at += end + 1;
        continue;
      }
      const std::vector<int> numbers = Numbers(parameters);
      // The height comes before the width: "6;16;8" is a cell 16 pixels high and 8 wide.
      if (final_byte == 't' && numbers.size() == 3 && numbers[0] == 6) {
        answers.cell_height = numbers[1];
        answers.cell_width = numbers[2];
        at += end + 1;
        continue;
      }
      // Any other sequence is a key's.
      keys.append(rest.substr(0, end + 1));
      at += end + 1;
      continue;
    }
    keys += rest[0];
    ++at;
  }
  // Empty unless the loop broke off at a cut sequence.
  keys.append(bytes.substr(at));
  return answers;
}

bool InsideMultiplexer() {
  for (const char* name : {"TMUX", "STY"}) {
    const char* value = std::getenv(name);
    // A variable set to an empty string counts as not set.
    if (value && *value) return true;
  }
  const char* term = std::getenv("TERM");
  const std::string_view kind = term ? term : "";
  // Prefixes, so that names such as "screen-256color" and "tmux-256color" match too.
  return kind.substr(0, 6) == "screen" || kind.substr(0, 4) == "tmux";
}

TerminalGraphics ChooseTerminalGraphics(TerminalGraphics asked, const TerminalAnswers& answers,
                                        bool multiplexer) {
  if (asked != TerminalGraphics::Auto) return asked;
  if (multiplexer) return TerminalGraphics::Blocks;
  // A terminal that answered for both gets kitty.
  if (answers.kitty) return TerminalGraphics::Kitty;
  if (answers.sixel) return TerminalGraphics::Sixel;
  return TerminalGraphics::Blocks;
}

}  // namespace kv::host
