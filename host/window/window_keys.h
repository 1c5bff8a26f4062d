// SPDX-License-Identifier: Apache-2.0
// The window's keyboard as BIOS key codes. A key either gives its code by
// itself (Esc, Enter, the keypad's Enter, Backspace, Tab, the arrows and
// the rest of the editing keys, F1-F12, and any key held with Ctrl or Alt)
// or types a character, which comes from the host's text input and gets
// the scan code of the key that typed it. A built-in Russian ЙЦУКЕН layout
// types Cyrillic on the same keys for a host without one.
#pragma once

#include <SDL_scancode.h>

#include <cstdint>
#include <optional>

#include "host/special_keys.h"
#include "machine/key_code.h"

namespace kv::host::window {

struct KeyModifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;  // the left Alt; the right one may be AltGr, which types
  bool num_lock = false;
  bool caps_lock = false;
};

// The PC keyboard's scan code (set 1, as the BIOS reports it) of a
// physical key; 0 for a key the PC keyboard lacks.
std::uint8_t PcScanCode(SDL_Scancode scancode);

// The PC key of a key that gives its code by itself (Esc, Enter, Tab,
// Backspace, the editing keys and arrows, F1-F12), the keypad's not
// counted; nullopt for the others.
std::optional<PcKey> ControlKeyOf(SDL_Scancode scancode);

// Whether the key types a character (with no Ctrl or Alt held): letters,
// digits, space and punctuation, the keypad's operators and, with Num
// Lock, its digits and point.
bool TypesCharacter(SDL_Scancode scancode, bool num_lock);

// The code of a key that gives it by itself; nullopt when the key types a
// character (its code then comes from KeyForTypedCharacter) or gives no
// code on a PC (a lone modifier, a Ctrl+Alt chord, Ctrl with a digit
// other than 2 and 6, ...). Ctrl+Break gives 0x0000, as the BIOS stores it.
std::optional<machine::KeyCode> KeyForPressedKey(SDL_Scancode scancode, KeyModifiers modifiers);

// The code of a character from text input: its code page 866 byte with
// the scan code of the physical key that typed it, or, when that key is
// unknown, of the key that carries the character on the US or ЙЦУКЕН
// layout. nullopt for a character CP866 lacks and for control characters.
std::optional<machine::KeyCode> KeyForTypedCharacter(char32_t character, SDL_Scancode scancode);

// The character that a key types on the built-in Russian layout; nullopt
// for a key that types nothing there.
std::optional<char32_t> RussianLayoutCharacter(SDL_Scancode scancode, bool shift, bool caps_lock);

}  // namespace kv::host::window
