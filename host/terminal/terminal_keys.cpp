// SPDX-License-Identifier: Apache-2.0
#include "host/terminal/terminal_keys.h"

#include <algorithm>
#include <optional>

#include "common/cp866.h"
#include "host/character_keys.h"
#include "host/special_keys.h"
#include "host/terminal/ansi_sequences.h"

namespace kv::host {

namespace {

using machine::KeyCode;

using ansi::kEsc;

// Bytes of the UTF-8 sequence that this byte starts (1 for ASCII and for a
// byte that starts none).
std::size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xC0 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  return 1;
}

// The CP866 byte of the UTF-8 character at the front, if it has one.
std::optional<std::uint8_t> Cp866Character(std::string_view bytes) {
  std::size_t at = 0;
  const char32_t c = text::DecodeUtf8(bytes, at);
  return text::UnicodeToCp866(c);
}

// The xterm modifier parameter: 1 + (Shift 1, Alt 2, Ctrl 4).
Modifiers ModifiersOf(int parameter) {
  const int bits = parameter > 1 ? parameter - 1 : 0;
  return {(bits & 1) != 0, (bits & 4) != 0, (bits & 2) != 0};
}

std::optional<PcKey> KeyOfFinal(char final_byte) {
  switch (final_byte) {
    case 'A':
      return PcKey::Up;
    case 'B':
      return PcKey::Down;
    case 'C':
      return PcKey::Right;
    case 'D':
      return PcKey::Left;
    case 'E':
      return PcKey::Keypad5;
    case 'F':
      return PcKey::End;
    case 'H':
      return PcKey::Home;
    case 'P':
      return PcKey::F1;
    case 'Q':
      return PcKey::F2;
    case 'R':
      return PcKey::F3;
    case 'S':
      return PcKey::F4;
    case 'M':
      return PcKey::KeypadEnter;  // SS3 only: the keypad's Enter
    default:
      return std::nullopt;
  }
}

// CSI N ~ : the editing and function keys by number (VT220 and xterm).
std::optional<PcKey> KeyOfNumber(int number) {
  switch (number) {
    case 1:
    case 7:
      return PcKey::Home;
    case 2:
      return PcKey::Insert;
    case 3:
      return PcKey::Delete;
    case 4:
    case 8:
      return PcKey::End;
    case 5:
      return PcKey::PageUp;
    case 6:
      return PcKey::PageDown;
    case 11:
      return PcKey::F1;
    case 12:
      return PcKey::F2;
    case 13:
      return PcKey::F3;
    case 14:
      return PcKey::F4;
    case 15:
      return PcKey::F5;
    case 17:
      return PcKey::F6;
    case 18:
      return PcKey::F7;
    case 19:
      return PcKey::F8;
    case 20:
      return PcKey::F9;
    case 21:
      return PcKey::F10;
    case 23:
      return PcKey::F11;
    case 24:
      return PcKey::F12;
    default:
      return std::nullopt;
  }
}

// The keypad in application mode (SS3 j-y): the character each key types,
// with the keypad's own scan code.
std::optional<KeyCode> KeypadCharacter(char final_byte) {
  switch (final_byte) {
    case 'j':
      return KeyCode{0x372A};  // *
    case 'k':
      return KeyCode{0x4E2B};  // +
    case 'm':
      return KeyCode{0x4A2D};  // -
    case 'n':
      return KeyCode{0x532E};  // .
    case 'o':
      return KeyCode{0xE02F};  // /
    case 'p':
      return KeyCode{0x5230};  // 0
    case 'q':
      return KeyCode{0x4F31};
    case 'r':
      return KeyCode{0x5032};
    case 's':
      return KeyCode{0x5133};
    case 't':
      return KeyCode{0x4B34};
    case 'u':
      return KeyCode{0x4C35};
    case 'v':
      return KeyCode{0x4D36};
    case 'w':
      return KeyCode{0x4737};
    case 'x':
      return KeyCode{0x4838};
    case 'y':
      return KeyCode{0x4939};  // 9
    default:
      return std::nullopt;
  }
}

// A terminal's own strings (DCS, SOS, OSC, PM, APC: ESC P, X, ], ^, _):
// its replies, never a key's. They end with ST (ESC backslash) or, as xterm also
// takes it, BEL; an Esc that starts anything else ends one too.
bool StartsControlString(char introducer) {
  return introducer == 'P' || introducer == 'X' || introducer == ']' || introducer == '^' ||
         introducer == '_';
}

// Where the control string at the front ends (past its terminator), or
// npos while its end has not come.
std::size_t ControlStringEnd(std::string_view s) {
  for (std::size_t i = 2; i < s.size(); ++i) {
    if (s[i] == '\x07') return i + 1;
    if (s[i] != kEsc) continue;
    if (i + 1 == s.size()) return std::string_view::npos;
    return s[i + 1] == '\\' ? i + 2 : i;
  }
  return std::string_view::npos;
}

// A reply this long without its end is no reply: what was typed.
constexpr std::size_t kLongestReply = 4096;

// The 8-bit forms of the introducers and of ST, as UTF-8 sends them (U+0090
// and its kin), in their 7-bit forms: the same two bytes, ESC and a
// character.
void SevenBitControls(std::string& bytes) {
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (bytes[i] != '\xC2') continue;
    const auto c1 = static_cast<unsigned char>(bytes[i + 1]);
    if (c1 == 0x90 || c1 == 0x98 || (c1 >= 0x9B && c1 <= 0x9F)) {
      bytes[i] = kEsc;
      bytes[i + 1] = static_cast<char>(c1 - 0x40);
    }
  }
}

void Add(std::vector<KeyCode>& keys, std::optional<KeyCode> key) {
  if (key) keys.push_back(*key);
}

// The key of a plain byte below 0x80 (controls and ASCII characters).
std::optional<KeyCode> ByteKey(unsigned char byte) {
  switch (byte) {
    case '\r':
      return PcKeyCode(PcKey::Enter, {});
    case '\n':
      return PcKeyCode(PcKey::Enter, {false, true, false});  // Ctrl+Enter
    case '\t':
      return PcKeyCode(PcKey::Tab, {});
    case 0x7F:
    case 0x08:
      return PcKeyCode(PcKey::Backspace, {});  // terminals send either
    case 0x00:
      return KeyCode{0x0300};  // Ctrl+Space or Ctrl+2
    default:
      return KeyForCharacter(byte);
  }
}

// Esc followed by a character: the character's key with Alt.
std::optional<KeyCode> AltKey(std::string_view character) {
  const auto byte = static_cast<unsigned char>(character.front());
  switch (byte) {
    case 0x7F:
    case 0x08:
      return PcKeyCode(PcKey::Backspace, {false, false, true});
    case '\r':
      return PcKeyCode(PcKey::Enter, {false, false, true});
    case '\t':
      return PcKeyCode(PcKey::Tab, {false, false, true});
    default:
      break;
  }
  if (byte < 0x20) return std::nullopt;  // Ctrl+Alt: nothing on a PC
  const std::optional<std::uint8_t> cp866 = Cp866Character(character);
  if (!cp866) return std::nullopt;
  return AltCharacterKeyCode(machine::ScanCode(KeyForCharacter(*cp866)));
}

}  // namespace

void TerminalKeyDecoder::Feed(std::string_view bytes, std::vector<KeyCode>& keys) {
  pending_.append(bytes);
  SevenBitControls(pending_);
  Decode(keys, false);
}

void TerminalKeyDecoder::Flush(std::vector<KeyCode>& keys) {
  Decode(keys, true);
}

void TerminalKeyDecoder::AddEditingKey(PcKey key, Modifiers modifiers,
                                       std::vector<machine::KeyCode>& keys) {
  if (modifiers.ctrl && modifiers.alt) chord_presses_.push_back({key, modifiers});
  Add(keys, PcKeyCode(key, modifiers));
}

void TerminalKeyDecoder::Decode(std::vector<KeyCode>& keys, bool flushing) {
  std::size_t at = 0;
  const std::string_view all(pending_);
  while (at < all.size()) {
    const std::string_view s = all.substr(at);
    const auto byte = static_cast<unsigned char>(s[0]);
    if (byte >= 0x80) {
      const std::size_t length = Utf8Length(byte);
      if (s.size() < length) {
        if (!flushing) break;
        at = all.size();  // a cut character: dropped
        break;
      }
      if (const auto cp866 = Cp866Character(s.substr(0, length)); cp866 && *cp866 >= 0x80) {
        keys.push_back(KeyForCharacter(*cp866));
      }
      at += length;
      continue;
    }
    if (byte != kEsc) {
      Add(keys, ByteKey(byte));
      ++at;
      continue;
    }
    // Esc: alone, the start of a sequence, or Alt with a character.
    if (s.size() == 1) {
      if (!flushing) break;
      keys.push_back(machine::kKeyEsc);
      ++at;
      continue;
    }
    const char introducer = s[1];
    if (introducer == kEsc) {
      keys.push_back(machine::kKeyEsc);
      ++at;
      continue;
    }
    if (StartsControlString(introducer)) {
      const std::size_t end = ControlStringEnd(s);
      if (end != std::string_view::npos) {
        at += end;  // the terminal's reply: dropped
        continue;
      }
      if (!flushing && s.size() < kLongestReply) break;
      // Never ended: Alt with the character, and the rest as typed.
      Add(keys, AltKey(s.substr(1, 1)));
      at += 2;
      continue;
    }
    if (introducer == '[' || introducer == 'O') {
      // CSI: parameters 0x30-0x3F, intermediates 0x20-0x2F, a final byte
      // 0x40-0x7E. The Linux console's F1-F5 are CSI [ A-E. SS3: optional
      // modifier digits, then the final byte.
      std::size_t end = 2;
      bool linux_function_key = false;
      if (introducer == '[' && s.size() > 2 && s[2] == '[') {
        linux_function_key = true;
        end = 3;
      } else if (introducer == '[') {
        while (end < s.size() && s[end] >= 0x20 && s[end] <= 0x3F) ++end;
      } else {
        while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;
      }
      if (end >= s.size()) {
        if (!flushing) break;
        // Not a sequence after all: Alt with the introducer.
        Add(keys, AltKey(s.substr(1, 1)));
        at += 2;
        continue;
      }
      const char final_byte = s[end];
      const std::string_view parameters = s.substr(2, end - 2);
      // X10 mouse report: CSI M and three bytes.
      std::size_t length = end + 1;
      if (introducer == '[' && !linux_function_key && final_byte == 'M' && parameters.empty()) {
        if (s.size() < length + 3 && !flushing) break;
        length = std::min(s.size(), length + 3);
      }
      at += length;
      if (linux_function_key) {
        if (final_byte >= 'A' && final_byte <= 'E') {
          Add(keys,
              PcKeyCode(static_cast<PcKey>(static_cast<int>(PcKey::F1) + (final_byte - 'A')), {}));
        }
        continue;
      }
      // Numbers separated by ';'.
      std::vector<int> numbers{0};
      for (const char c : parameters) {
        if (c == ';') {
          numbers.push_back(0);
        } else if (c >= '0' && c <= '9' && numbers.back() < 10000) {
          numbers.back() = numbers.back() * 10 + (c - '0');
        }
      }
      if (introducer == 'O') {
        const Modifiers modifiers = ModifiersOf(numbers[0]);
        if (const auto key = KeyOfFinal(final_byte)) {
          AddEditingKey(*key, modifiers, keys);
        } else {
          Add(keys, KeypadCharacter(final_byte));
        }
        continue;
      }
      // Replies of the terminal: a private parameter (CSI ? 62 ; 4 c, the
      // device attributes; CSI > ..., CSI < ... of a mouse), an
      // intermediate (CSI ? 1 ; 2 $ y), a cursor position (CSI 12 ; 40 R)
      // where a key would have 1.
      const bool reply = (!parameters.empty() && parameters[0] >= 0x3C) ||
                         parameters.find_first_of(" !\"#$%&'()*+,-./") != std::string_view::npos ||
                         (final_byte != '~' && numbers[0] > 1);
      if (reply) continue;
      const Modifiers modifiers = ModifiersOf(numbers.size() > 1 ? numbers[1] : 1);
      if (final_byte == '~') {
        if (const auto key = KeyOfNumber(numbers[0])) AddEditingKey(*key, modifiers, keys);
      } else if (final_byte == 'Z') {
        Add(keys, PcKeyCode(PcKey::Tab, {true, false, false}));  // Shift+Tab
      } else if (final_byte != 'M') {
        if (const auto key = KeyOfFinal(final_byte)) AddEditingKey(*key, modifiers, keys);
      }
      continue;
    }
    // Alt with a character, which may be a UTF-8 sequence.
    const std::size_t length = Utf8Length(static_cast<unsigned char>(introducer));
    if (s.size() < 1 + length) {
      if (!flushing) break;
      keys.push_back(machine::kKeyEsc);
      at = all.size();
      break;
    }
    Add(keys, AltKey(s.substr(1, length)));
    at += 1 + length;
  }
  pending_.erase(0, at);
}

}  // namespace kv::host
