// SPDX-License-Identifier: Apache-2.0
// The codes the PC keyboard BIOS gives for the keys that do not type a
// character, and for character keys held with Ctrl or Alt (the enhanced
// 101-key keyboard's codes). Shared by the window and the terminal, which
// learn of keys in different ways.
#pragma once

#include <cstdint>
#include <optional>

#include "machine/key_code.h"

namespace kv::host {

enum class PcKey {
  Esc,
  Backspace,
  Tab,
  Enter,
  KeypadEnter,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  Insert,
  Delete,
  Home,
  End,
  PageUp,
  PageDown,
  Up,
  Down,
  Left,
  Right,
  Keypad5,  // the keypad's 5 without Num Lock
};

struct Modifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// The key's code with the modifiers; Alt wins over Ctrl, Ctrl over Shift.
// nullopt where the BIOS gives nothing (Ctrl+Alt together, Alt+keypad 5).
std::optional<machine::KeyCode> PcKeyCode(PcKey key, Modifiers modifiers);

// Alt with the character key of this scan code (letters, digits, the
// punctuation keys, space): nullopt for a key that gives nothing with Alt.
std::optional<machine::KeyCode> AltCharacterKeyCode(std::uint8_t scan);

// Ctrl with the character key of this scan code: a letter's place in the
// alphabet, the few punctuation controls, Ctrl+2 and Ctrl+6.
std::optional<machine::KeyCode> CtrlCharacterKeyCode(std::uint8_t scan);

}  // namespace kv::host
