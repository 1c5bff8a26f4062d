// SPDX-License-Identifier: Apache-2.0
#include "host/web/browser_keys.h"

#include <array>
#include <string>
#include <utility>

#include "common/cp866.h"
#include "host/character_keys.h"
#include "host/special_keys.h"

namespace kv::host {

namespace {

// KeyboardEvent.key of the keys that type no character.
constexpr std::array<std::pair<std::string_view, PcKey>, 27> kNamedKeys = {{
    {"Escape", PcKey::Esc},     {"Backspace", PcKey::Backspace},
    {"Tab", PcKey::Tab},        {"Enter", PcKey::Enter},
    {"F1", PcKey::F1},          {"F2", PcKey::F2},
    {"F3", PcKey::F3},          {"F4", PcKey::F4},
    {"F5", PcKey::F5},          {"F6", PcKey::F6},
    {"F7", PcKey::F7},          {"F8", PcKey::F8},
    {"F9", PcKey::F9},          {"F10", PcKey::F10},
    {"F11", PcKey::F11},        {"F12", PcKey::F12},
    {"Insert", PcKey::Insert},  {"Delete", PcKey::Delete},
    {"Home", PcKey::Home},      {"End", PcKey::End},
    {"PageUp", PcKey::PageUp},  {"PageDown", PcKey::PageDown},
    {"ArrowUp", PcKey::Up},     {"ArrowDown", PcKey::Down},
    {"ArrowLeft", PcKey::Left}, {"ArrowRight", PcKey::Right},
    {"Clear", PcKey::Keypad5},
}};

// The US key of KeyboardEvent.code "KeyA".."KeyZ", "Digit0".."Digit9":
// the scan code that Ctrl and Alt combine with whatever the layout types.
std::optional<std::uint8_t> ScanOfCode(std::string_view code) {
  // The code names the key's place, not what it types. The letter is looked up in lower case, and
  // the scan code is the high byte of the key code KeyForCharacter returns.
  char ascii = 0;
  if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z') {
    ascii = static_cast<char>(code[3] - 'A' + 'a');
  } else if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9') {
    ascii = code[5];
  } else if (code == "Space") {
    ascii = ' ';
  } else {
    return std::nullopt;
  }
  return static_cast<std::uint8_t>(KeyForCharacter(static_cast<std::uint8_t>(ascii)) >> 8);
}

}  // namespace

// A message is four fields split by tabs: "k", KeyboardEvent.key, KeyboardEvent.code, and the held
// modifiers as letters out of s, c and a. Anything with fewer fields or another first field gives
// no key, and neither does a key the PC has no code for here.
std::optional<machine::KeyCode> KeyOfBrowserMessage(std::string_view message) {
  std::array<std::string_view, 4> fields{};
  std::size_t count = 0;
  while (count < fields.size()) {
    const std::size_t tab = message.find('\t');
    fields[count++] = message.substr(0, tab);
    // The last field has no tab after it; substr has already taken all that was left.
    if (tab == std::string_view::npos) break;
    message.remove_prefix(tab + 1);
  }
  if (count != 4 || fields[0] != "k") return std::nullopt;
  const std::string_view key = fields[1];
  const std::string_view code = fields[2];
  const std::string_view held = fields[3];
  Modifiers modifiers;
  modifiers.shift = held.find('s') != std::string_view::npos;
  modifiers.ctrl = held.find('c') != std::string_view::npos;
  modifiers.alt = held.find('a') != std::string_view::npos;
  // Named keys go first, whatever is held, because PcKeyCode takes the modifiers itself.
  for (const auto& [name, pc_key] : kNamedKeys) {
    if (key != name) continue;
    // Both Enter keys have the same name; only the code tells the keypad's apart.
    if (pc_key == PcKey::Enter && code == "NumpadEnter")
      return PcKeyCode(PcKey::KeypadEnter, modifiers);
    return PcKeyCode(pc_key, modifiers);
  }
  // With a Russian layout Ctrl and the A key arrive as "ф" and "KeyA"; the code still leads to the
  // scan code of A. When both Ctrl and Alt are held, Alt decides.
  if (modifiers.ctrl || modifiers.alt) {
    const auto scan = ScanOfCode(code);
    if (!scan) return std::nullopt;
    return modifiers.alt ? AltCharacterKeyCode(*scan) : CtrlCharacterKeyCode(*scan);
  }
  // One character, as the browser's layout typed it.
  if (key.empty()) return std::nullopt;
  std::size_t at = 0;
  const char32_t character = text::DecodeUtf8(key, at);
  // More than one character is the name of a key not in the table: "Shift" decodes as "S" and
  // stops at 1 of 5 bytes.
  if (at != key.size()) return std::nullopt;
  const auto byte = text::UnicodeToCp866(character);
  // Characters that code page 866 lacks, and control codes, are no keys.
  if (!byte || *byte < 0x20) return std::nullopt;
  // Shift needs no handling here, as the browser has already applied it to the character.
  return KeyForCharacter(*byte);
}

}  // namespace kv::host
