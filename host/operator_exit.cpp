// SPDX-License-Identifier: Apache-2.0
#include "host/operator_exit.h"

#include <array>
#include <vector>

#include "common/messages.h"

namespace kv::host {

using text::Quoted;

namespace {

// One spelling of a key; a key may have several. The name is in lower case because ParseExitChord
// looks it up in lowered text.
struct KeyName {
  std::string_view name;
  PcKey key;
};

// The count must equal the number of rows: a spare row would have an empty name, which the empty
// last part of `ctrl+alt+` would match.
constexpr std::array<KeyName, 26> kKeyNames = {{
    {"f1", PcKey::F1},         {"f2", PcKey::F2},
    {"f3", PcKey::F3},         {"f4", PcKey::F4},
    {"f5", PcKey::F5},         {"f6", PcKey::F6},
    {"f7", PcKey::F7},         {"f8", PcKey::F8},
    {"f9", PcKey::F9},         {"f10", PcKey::F10},
    {"f11", PcKey::F11},       {"f12", PcKey::F12},
    {"ins", PcKey::Insert},    {"insert", PcKey::Insert},
    {"del", PcKey::Delete},    {"delete", PcKey::Delete},
    {"home", PcKey::Home},     {"end", PcKey::End},
    {"pgup", PcKey::PageUp},   {"pageup", PcKey::PageUp},
    {"pgdn", PcKey::PageDown}, {"pagedown", PcKey::PageDown},
    {"up", PcKey::Up},         {"down", PcKey::Down},
    {"left", PcKey::Left},     {"right", PcKey::Right},
}};

// Changes ASCII letters only, byte for byte, so the result is as long as the text and a position
// counted from the end fits both.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace

ParsedExitChord ParseExitChord(std::string_view text) {
  ParsedExitChord parsed;
  const std::string lower = Lower(text);
  if (lower == "none") return parsed;
  std::vector<std::string_view> parts;
  // `ctrl+alt+end` gives ctrl, alt, end. Empty pieces are kept, and even an empty text gives one
  // part, so parts.back() below always exists.
  for (std::size_t start = 0;;) {
    const std::size_t plus = lower.find('+', start);
    parts.push_back(std::string_view(lower).substr(
        start, plus == std::string::npos ? std::string::npos : plus - start));
    if (plus == std::string::npos) break;
    start = plus + 1;
  }
  const auto malformed = [&] {
    parsed.error = text::TrFormat(
        "--kiosk-exit: {1} is not none nor modifiers and one key joined by +, "
        "for instance ctrl+alt+end",
        {Quoted(text)});
    return parsed;
  };
  Modifiers modifiers;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    bool* modifier = nullptr;
    if (parts[i] == "ctrl" || parts[i] == "control") {
      modifier = &modifiers.ctrl;
    } else if (parts[i] == "alt") {
      modifier = &modifiers.alt;
    } else if (parts[i] == "shift") {
      modifier = &modifiers.shift;
    }
    // An unknown modifier and a repeated one both end here: in `ctrl+control+end` the second finds
    // ctrl already set.
    if (!modifier || *modifier) return malformed();
    *modifier = true;
  }
  const std::string_view key_name = parts.back();
  const KeyName* key = nullptr;
  for (const KeyName& k : kKeyNames) {
    if (k.name == key_name) key = &k;
  }
  if (!key) {
    // A modifier or nothing in the key's place is a fault of the chord's form, not an unknown key.
    if (key_name == "ctrl" || key_name == "control" || key_name == "alt" || key_name == "shift" ||
        key_name.empty()) {
      return malformed();
    }
    // The key is cut from the end of the original text, so the message shows it in the operator's
    // own capitals.
    parsed.error = text::TrFormat(
        "--kiosk-exit: {1} is no key of a chord (F1 to F12, Ins, Del, Home, End, PgUp, PgDn, "
        "Up, Down, Left, Right)",
        {Quoted(text.substr(text.size() - key_name.size()))});
    return parsed;
  }
  if (!modifiers.ctrl || !modifiers.alt) {
    parsed.error = text::TrFormat(
        "--kiosk-exit: {1} must hold both Ctrl and Alt, so that no program on the station "
        "sees it",
        {Quoted(text)});
    return parsed;
  }
  parsed.chord = ExitChord{key->key, modifiers.shift};
  return parsed;
}

}  // namespace kv::host
