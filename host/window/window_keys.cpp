// SPDX-License-Identifier: Apache-2.0
#include "host/window/window_keys.h"

#include <array>

#include "common/cp866.h"
#include "host/character_keys.h"
#include "host/special_keys.h"

namespace kv::host::window {

namespace {

using machine::KeyCode;

// Turns SDL scancodes and typed characters into BIOS key codes, with the scan code in the high
// byte and the character in the low one. KeyForPressedKey handles control keys and Ctrl or Alt
// chords, and gives nullopt for a plain character key, whose code KeyForTypedCharacter then builds
// from the text. Both rely on TypesCharacter and PcScanCode, while RussianLayoutCharacter yields a
// character in the form KeyForTypedCharacter takes. The tables are constant and no state is kept
// between calls, so each answer depends on the arguments alone.
constexpr KeyCode Code(std::uint8_t scan, std::uint8_t character = 0) {
  return static_cast<KeyCode>(scan << 8 | character);
}

// Keys that give their code by itself, as the PC key each one is.
struct ControlKey {
  SDL_Scancode scancode;
  PcKey key;
};
constexpr std::array<ControlKey, 27> kControlKeys = {{
    {SDL_SCANCODE_ESCAPE, PcKey::Esc},
    {SDL_SCANCODE_BACKSPACE, PcKey::Backspace},
    {SDL_SCANCODE_TAB, PcKey::Tab},
    {SDL_SCANCODE_RETURN, PcKey::Enter},
    {SDL_SCANCODE_KP_ENTER, PcKey::KeypadEnter},
    {SDL_SCANCODE_F1, PcKey::F1},
    {SDL_SCANCODE_F2, PcKey::F2},
    {SDL_SCANCODE_F3, PcKey::F3},
    {SDL_SCANCODE_F4, PcKey::F4},
    {SDL_SCANCODE_F5, PcKey::F5},
    {SDL_SCANCODE_F6, PcKey::F6},
    {SDL_SCANCODE_F7, PcKey::F7},
    {SDL_SCANCODE_F8, PcKey::F8},
    {SDL_SCANCODE_F9, PcKey::F9},
    {SDL_SCANCODE_F10, PcKey::F10},
    {SDL_SCANCODE_F11, PcKey::F11},
    {SDL_SCANCODE_F12, PcKey::F12},
    {SDL_SCANCODE_INSERT, PcKey::Insert},
    {SDL_SCANCODE_DELETE, PcKey::Delete},
    {SDL_SCANCODE_HOME, PcKey::Home},
    {SDL_SCANCODE_END, PcKey::End},
    {SDL_SCANCODE_PAGEUP, PcKey::PageUp},
    {SDL_SCANCODE_PAGEDOWN, PcKey::PageDown},
    {SDL_SCANCODE_UP, PcKey::Up},
    {SDL_SCANCODE_DOWN, PcKey::Down},
    {SDL_SCANCODE_LEFT, PcKey::Left},
    {SDL_SCANCODE_RIGHT, PcKey::Right},
}};

// The keypad's digit keys without Num Lock: the editing keys they carry.
constexpr std::array<ControlKey, 11> kKeypadEditing = {{
    {SDL_SCANCODE_KP_0, PcKey::Insert},
    {SDL_SCANCODE_KP_PERIOD, PcKey::Delete},
    {SDL_SCANCODE_KP_1, PcKey::End},
    {SDL_SCANCODE_KP_2, PcKey::Down},
    {SDL_SCANCODE_KP_3, PcKey::PageDown},
    {SDL_SCANCODE_KP_4, PcKey::Left},
    {SDL_SCANCODE_KP_5, PcKey::Keypad5},
    {SDL_SCANCODE_KP_6, PcKey::Right},
    {SDL_SCANCODE_KP_7, PcKey::Home},
    {SDL_SCANCODE_KP_8, PcKey::Up},
    {SDL_SCANCODE_KP_9, PcKey::PageUp},
}};

}  // namespace

// Searches kControlKeys alone, so a keypad digit gives nullopt here even when Num Lock is off and
// it acts as an editing key.
std::optional<PcKey> ControlKeyOf(SDL_Scancode scancode) {
  for (const ControlKey& key : kControlKeys) {
    if (key.scancode == scancode) return key.key;
  }
  return std::nullopt;
}

namespace {

// The keypad's operators held with Ctrl and with Alt.
struct KeypadChord {
  SDL_Scancode scancode;
  // Complete codes with a zero character byte. The high byte need not be the key's own scan code:
  // Ctrl with the keypad minus gives 0x8E00, though PcScanCode gives 0x4A for that key.
  KeyCode ctrl, alt;
};
constexpr std::array<KeypadChord, 4> kKeypadOperators = {{
    {SDL_SCANCODE_KP_DIVIDE, 0x9500, 0xA400},
    {SDL_SCANCODE_KP_MULTIPLY, 0x9600, 0x3700},
    {SDL_SCANCODE_KP_MINUS, 0x8E00, 0x4A00},
    {SDL_SCANCODE_KP_PLUS, 0x9000, 0x4E00},
}};

// Relies on SDL numbering A to Z without gaps, which also lets PcScanCode index its letter table
// by the difference.
bool IsLetter(SDL_Scancode scancode) {
  return scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z;
}

// SDL places 0 after 9, so the range runs from 1 up to 0.
bool IsDigit(SDL_Scancode scancode) {
  return scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0;
}

// SDL numbers the keypad 1 to 9, then 0, then the point, so one range covers all eleven keys.
// Keypad Enter and the operators come before it and stay out.
bool IsKeypadDigitOrPoint(SDL_Scancode scancode) {
  return scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_PERIOD;
}

// The built-in Russian layout: what each key types, plain and with Shift.
// Letters follow Caps Lock; the others do not.
struct RussianKey {
  SDL_Scancode scancode;
  char32_t plain, shifted;
};
constexpr std::array<RussianKey, 47> kRussianKeys = {{
    {SDL_SCANCODE_GRAVE, U'ё', U'Ё'},
    {SDL_SCANCODE_1, U'1', U'!'},
    {SDL_SCANCODE_2, U'2', U'"'},
    {SDL_SCANCODE_3, U'3', U'№'},
    {SDL_SCANCODE_4, U'4', U';'},
    {SDL_SCANCODE_5, U'5', U'%'},
    {SDL_SCANCODE_6, U'6', U':'},
    {SDL_SCANCODE_7, U'7', U'?'},
    {SDL_SCANCODE_8, U'8', U'*'},
    {SDL_SCANCODE_9, U'9', U'('},
    {SDL_SCANCODE_0, U'0', U')'},
    {SDL_SCANCODE_MINUS, U'-', U'_'},
    {SDL_SCANCODE_EQUALS, U'=', U'+'},
    {SDL_SCANCODE_Q, U'й', U'Й'},
    {SDL_SCANCODE_W, U'ц', U'Ц'},
    {SDL_SCANCODE_E, U'у', U'У'},
    {SDL_SCANCODE_R, U'к', U'К'},
    {SDL_SCANCODE_T, U'е', U'Е'},
    {SDL_SCANCODE_Y, U'н', U'Н'},
    {SDL_SCANCODE_U, U'г', U'Г'},
    {SDL_SCANCODE_I, U'ш', U'Ш'},
    {SDL_SCANCODE_O, U'щ', U'Щ'},
    {SDL_SCANCODE_P, U'з', U'З'},
    {SDL_SCANCODE_LEFTBRACKET, U'х', U'Х'},
    {SDL_SCANCODE_RIGHTBRACKET, U'ъ', U'Ъ'},
    {SDL_SCANCODE_BACKSLASH, U'\\', U'/'},
    {SDL_SCANCODE_A, U'ф', U'Ф'},
    {SDL_SCANCODE_S, U'ы', U'Ы'},
    {SDL_SCANCODE_D, U'в', U'В'},
    {SDL_SCANCODE_F, U'а', U'А'},
    {SDL_SCANCODE_G, U'п', U'П'},
    {SDL_SCANCODE_H, U'р', U'Р'},
    {SDL_SCANCODE_J, U'о', U'О'},
    {SDL_SCANCODE_K, U'л', U'Л'},
    {SDL_SCANCODE_L, U'д', U'Д'},
    {SDL_SCANCODE_SEMICOLON, U'ж', U'Ж'},
    {SDL_SCANCODE_APOSTROPHE, U'э', U'Э'},
    {SDL_SCANCODE_Z, U'я', U'Я'},
    {SDL_SCANCODE_X, U'ч', U'Ч'},
    {SDL_SCANCODE_C, U'с', U'С'},
    {SDL_SCANCODE_V, U'м', U'М'},
    {SDL_SCANCODE_B, U'и', U'И'},
    {SDL_SCANCODE_N, U'т', U'Т'},
    {SDL_SCANCODE_M, U'ь', U'Ь'},
    {SDL_SCANCODE_COMMA, U'б', U'Б'},
    {SDL_SCANCODE_PERIOD, U'ю', U'Ю'},
    {SDL_SCANCODE_SLASH, U'.', U','},
}};

// In Unicode ё and Ё lie outside the run from А to я, so they need tests of their own.
bool IsCyrillicLetter(char32_t c) {
  return (c >= U'А' && c <= U'я') || c == U'ё' || c == U'Ё';
}

}  // namespace

std::uint8_t PcScanCode(SDL_Scancode scancode) {
  // Letters A-Z in SDL's (alphabetical) order.
  static constexpr std::array<std::uint8_t, 26> kLetters = {
      0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
      0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  // Q is letter 16 counting from 0, which picks 0x10.
  if (IsLetter(scancode)) return kLetters[scancode - SDL_SCANCODE_A];
  // 1 gives 0x02 and 0, the tenth in SDL's order, gives 0x0B.
  if (IsDigit(scancode)) return static_cast<std::uint8_t>(0x02 + (scancode - SDL_SCANCODE_1));
  // F1 to F10 run from 0x3B to 0x44. F11 and F12 do not continue that run and have cases in the
  // switch.
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F10) {
    return static_cast<std::uint8_t>(0x3B + (scancode - SDL_SCANCODE_F1));
  }
  switch (scancode) {
    case SDL_SCANCODE_ESCAPE:
      return 0x01;
    case SDL_SCANCODE_MINUS:
      return 0x0C;
    case SDL_SCANCODE_EQUALS:
      return 0x0D;
    case SDL_SCANCODE_BACKSPACE:
      return 0x0E;
    case SDL_SCANCODE_TAB:
      return 0x0F;
    case SDL_SCANCODE_LEFTBRACKET:
      return 0x1A;
    case SDL_SCANCODE_RIGHTBRACKET:
      return 0x1B;
    case SDL_SCANCODE_RETURN:
      return 0x1C;
    case SDL_SCANCODE_SEMICOLON:
      return 0x27;
    case SDL_SCANCODE_APOSTROPHE:
      return 0x28;
    case SDL_SCANCODE_GRAVE:
      return 0x29;
    case SDL_SCANCODE_BACKSLASH:
    case SDL_SCANCODE_NONUSHASH:
      return 0x2B;
    case SDL_SCANCODE_COMMA:
      return 0x33;
    case SDL_SCANCODE_PERIOD:
      return 0x34;
    case SDL_SCANCODE_SLASH:
      return 0x35;
    case SDL_SCANCODE_KP_MULTIPLY:
      return 0x37;
    case SDL_SCANCODE_SPACE:
      return 0x39;
    case SDL_SCANCODE_KP_7:
      return 0x47;
    case SDL_SCANCODE_KP_8:
      return 0x48;
    case SDL_SCANCODE_KP_9:
      return 0x49;
    case SDL_SCANCODE_KP_MINUS:
      return 0x4A;
    case SDL_SCANCODE_KP_4:
      return 0x4B;
    case SDL_SCANCODE_KP_5:
      return 0x4C;
    case SDL_SCANCODE_KP_6:
      return 0x4D;
    case SDL_SCANCODE_KP_PLUS:
      return 0x4E;
    case SDL_SCANCODE_KP_1:
      return 0x4F;
    case SDL_SCANCODE_KP_2:
      return 0x50;
    case SDL_SCANCODE_KP_3:
      return 0x51;
    case SDL_SCANCODE_KP_0:
      return 0x52;
    case SDL_SCANCODE_KP_PERIOD:
      return 0x53;
    case SDL_SCANCODE_NONUSBACKSLASH:
      return 0x56;
    case SDL_SCANCODE_F11:
      return 0x57;
    case SDL_SCANCODE_F12:
      return 0x58;
    // The enhanced keyboard's keypad / and Enter report 0xE0.
    case SDL_SCANCODE_KP_DIVIDE:
    case SDL_SCANCODE_KP_ENTER:
      return 0xE0;
    // The separate arrows and editing keys end here too. KeyForPressedKey codes them through
    // PcKeyCode before it would ask for a scan code.
    default:
      return 0;
  }
}

bool TypesCharacter(SDL_Scancode scancode, bool num_lock) {
  if (IsLetter(scancode) || IsDigit(scancode)) return true;
  // Without Num Lock these are editing keys, coded through kKeypadEditing.
  if (IsKeypadDigitOrPoint(scancode)) return num_lock;
  switch (scancode) {
    case SDL_SCANCODE_SPACE:
    case SDL_SCANCODE_MINUS:
    case SDL_SCANCODE_EQUALS:
    case SDL_SCANCODE_LEFTBRACKET:
    case SDL_SCANCODE_RIGHTBRACKET:
    case SDL_SCANCODE_BACKSLASH:
    case SDL_SCANCODE_NONUSHASH:
    case SDL_SCANCODE_SEMICOLON:
    case SDL_SCANCODE_APOSTROPHE:
    case SDL_SCANCODE_GRAVE:
    case SDL_SCANCODE_COMMA:
    case SDL_SCANCODE_PERIOD:
    case SDL_SCANCODE_SLASH:
    case SDL_SCANCODE_NONUSBACKSLASH:
    case SDL_SCANCODE_KP_DIVIDE:
    case SDL_SCANCODE_KP_MULTIPLY:
    case SDL_SCANCODE_KP_MINUS:
    case SDL_SCANCODE_KP_PLUS:
      return true;
    default:
      return false;
  }
}

std::optional<KeyCode> KeyForPressedKey(SDL_Scancode scancode, KeyModifiers modifiers) {
  const Modifiers held{modifiers.shift, modifiers.ctrl, modifiers.alt};
  // The BIOS gives nothing for Ctrl and Alt together (Ctrl+Alt+Del is the
  // machine's own, not a key).
  if (held.ctrl && held.alt) return std::nullopt;
  // Control keys come before the chord handling below, so that they give a code with no modifier
  // held as well as with one.
  for (const ControlKey& key : kControlKeys) {
    if (key.scancode == scancode) return PcKeyCode(key.key, held);
  }
  if (scancode == SDL_SCANCODE_PAUSE) {
    if (held.ctrl) return KeyCode{0x0000};  // Ctrl+Break
    return std::nullopt;
  }
  if (IsKeypadDigitOrPoint(scancode)) {
    // With Num Lock and neither Ctrl nor Alt the keypad types digits; Alt
    // with a keypad digit is the BIOS's character entry, not a key.
    if (held.alt || (modifiers.num_lock && !held.ctrl)) return std::nullopt;
    // Reached with Num Lock off, or with Ctrl held whatever Num Lock says: Ctrl with keypad 7 is
    // looked up as Ctrl+Home.
    for (const ControlKey& key : kKeypadEditing) {
      if (key.scancode == scancode) return PcKeyCode(key.key, held);
    }
    return std::nullopt;
  }
  // Shift alone is not enough to pass: a shifted character key is left to the text input, which
  // already delivers the shifted character.
  if (!(held.ctrl || held.alt) || !TypesCharacter(scancode, modifiers.num_lock)) {
    return std::nullopt;
  }
  // The operators must be matched before PcScanCode is used, since their chord codes come from the
  // table and not from the scan code.
  for (const KeypadChord& chord : kKeypadOperators) {
    // Ctrl and Alt together were turned away above, so without Alt it must be Ctrl that is held.
    if (chord.scancode == scancode) return held.alt ? chord.alt : chord.ctrl;
  }
  const std::uint8_t scan = PcScanCode(scancode);
  return held.alt ? AltCharacterKeyCode(scan) : CtrlCharacterKeyCode(scan);
}

std::optional<KeyCode> KeyForTypedCharacter(char32_t character, SDL_Scancode scancode) {
  const std::optional<std::uint8_t> byte = text::UnicodeToCp866(character);
  // Bytes below 0x20 and 0x7F are control characters. Their keys, such as Enter and Backspace, are
  // coded by KeyForPressedKey, so accepting them here could give one press two codes.
  if (!byte || *byte < 0x20 || *byte == 0x7F) return std::nullopt;
  // Num Lock is passed as on because a character has already arrived, so a keypad digit counts as
  // the key that typed it. A key that types nothing gives 0 and leads to the lookup by character.
  std::uint8_t scan = TypesCharacter(scancode, true) ? PcScanCode(scancode) : 0;
  if (scan == 0) scan = machine::ScanCode(KeyForCharacter(*byte));
  // The A key typing a gives 0x1E61; the same key typing ф, which is 0xE4 in CP866, gives 0x1EE4.
  return Code(scan, *byte);
}

std::optional<char32_t> RussianLayoutCharacter(SDL_Scancode scancode, bool shift, bool caps_lock) {
  for (const RussianKey& key : kRussianKeys) {
    if (key.scancode != scancode) continue;
    // For letters Caps Lock reverses Shift, so both together give the small letter. The test looks
    // at the plain character: the left bracket key types х and follows Caps Lock, while the 3 key
    // gives № with Shift alone.
    const bool upper = IsCyrillicLetter(key.plain) ? shift != caps_lock : shift;
    return upper ? key.shifted : key.plain;
  }
  return std::nullopt;
}

}  // namespace kv::host::window
