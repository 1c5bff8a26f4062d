#include "host/window/window_keys.h"

#include <array>

#include "common/cp866.h"
#include "host/key_map.h"

namespace kv::host::window {

namespace {

using machine::KeyCode;

constexpr KeyCode Code(std::uint8_t scan, std::uint8_t character = 0) {
  return static_cast<KeyCode>(scan << 8 | character);
}

// The BIOS codes of a key that gives its code by itself, plain, with Shift,
// with Ctrl and with Alt (the enhanced keyboard's 101-key codes); kNone
// where the BIOS gives nothing.
constexpr std::uint32_t kNone = 0x10000;
struct KeyCodes {
  SDL_Scancode scancode;
  std::uint32_t plain, shift, ctrl, alt;
};

constexpr std::array<KeyCodes, 27> kControlKeys = {{
    {SDL_SCANCODE_ESCAPE, 0x011B, 0x011B, 0x011B, 0x0100},
    {SDL_SCANCODE_BACKSPACE, 0x0E08, 0x0E08, 0x0E7F, 0x0E00},
    {SDL_SCANCODE_TAB, 0x0F09, 0x0F00, 0x9400, 0xA500},
    {SDL_SCANCODE_RETURN, 0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},
    // The keypad's Enter has a code of its own, never Enter's.
    {SDL_SCANCODE_KP_ENTER, 0xE00D, 0xE00D, 0xE00A, 0xA600},
    {SDL_SCANCODE_F1, 0x3B00, 0x5400, 0x5E00, 0x6800},
    {SDL_SCANCODE_F2, 0x3C00, 0x5500, 0x5F00, 0x6900},
    {SDL_SCANCODE_F3, 0x3D00, 0x5600, 0x6000, 0x6A00},
    {SDL_SCANCODE_F4, 0x3E00, 0x5700, 0x6100, 0x6B00},
    {SDL_SCANCODE_F5, 0x3F00, 0x5800, 0x6200, 0x6C00},
    {SDL_SCANCODE_F6, 0x4000, 0x5900, 0x6300, 0x6D00},
    {SDL_SCANCODE_F7, 0x4100, 0x5A00, 0x6400, 0x6E00},
    {SDL_SCANCODE_F8, 0x4200, 0x5B00, 0x6500, 0x6F00},
    {SDL_SCANCODE_F9, 0x4300, 0x5C00, 0x6600, 0x7000},
    {SDL_SCANCODE_F10, 0x4400, 0x5D00, 0x6700, 0x7100},
    {SDL_SCANCODE_F11, 0x8500, 0x8700, 0x8900, 0x8B00},
    {SDL_SCANCODE_F12, 0x8600, 0x8800, 0x8A00, 0x8C00},
    {SDL_SCANCODE_INSERT, 0x5200, 0x5200, 0x9200, 0xA200},
    {SDL_SCANCODE_DELETE, 0x5300, 0x5300, 0x9300, 0xA300},
    {SDL_SCANCODE_HOME, 0x4700, 0x4700, 0x7700, 0x9700},
    {SDL_SCANCODE_END, 0x4F00, 0x4F00, 0x7500, 0x9F00},
    {SDL_SCANCODE_PAGEUP, 0x4900, 0x4900, 0x8400, 0x9900},
    {SDL_SCANCODE_PAGEDOWN, 0x5100, 0x5100, 0x7600, 0xA100},
    {SDL_SCANCODE_UP, 0x4800, 0x4800, 0x8D00, 0x9800},
    {SDL_SCANCODE_DOWN, 0x5000, 0x5000, 0x9100, 0xA000},
    {SDL_SCANCODE_LEFT, 0x4B00, 0x4B00, 0x7300, 0x9B00},
    {SDL_SCANCODE_RIGHT, 0x4D00, 0x4D00, 0x7400, 0x9D00},
}};

// The keypad's digit keys without Num Lock: the editing keys they carry
// (5 has a code of its own), plain or Shift and with Ctrl.
struct KeypadKey {
  SDL_Scancode scancode;
  KeyCode plain, ctrl;
};
constexpr std::array<KeypadKey, 11> kKeypadEditing = {{
    {SDL_SCANCODE_KP_0, 0x5200, 0x9200},
    {SDL_SCANCODE_KP_PERIOD, 0x5300, 0x9300},
    {SDL_SCANCODE_KP_1, 0x4F00, 0x7500},
    {SDL_SCANCODE_KP_2, 0x5000, 0x9100},
    {SDL_SCANCODE_KP_3, 0x5100, 0x7600},
    {SDL_SCANCODE_KP_4, 0x4B00, 0x7300},
    {SDL_SCANCODE_KP_5, 0x4C00, 0x8F00},
    {SDL_SCANCODE_KP_6, 0x4D00, 0x7400},
    {SDL_SCANCODE_KP_7, 0x4700, 0x7700},
    {SDL_SCANCODE_KP_8, 0x4800, 0x8D00},
    {SDL_SCANCODE_KP_9, 0x4900, 0x8400},
}};

// Keys that type characters, with what they give held with Ctrl and Alt.
constexpr std::array<KeyCodes, 16> kCharacterKeyChords = {{
    {SDL_SCANCODE_SPACE, 0, 0, 0x3920, 0x3900},
    {SDL_SCANCODE_MINUS, 0, 0, 0x0C1F, 0x8200},
    {SDL_SCANCODE_EQUALS, 0, 0, kNone, 0x8300},
    {SDL_SCANCODE_LEFTBRACKET, 0, 0, 0x1A1B, 0x1A00},
    {SDL_SCANCODE_RIGHTBRACKET, 0, 0, 0x1B1D, 0x1B00},
    {SDL_SCANCODE_BACKSLASH, 0, 0, 0x2B1C, 0x2B00},
    {SDL_SCANCODE_SEMICOLON, 0, 0, kNone, 0x2700},
    {SDL_SCANCODE_APOSTROPHE, 0, 0, kNone, 0x2800},
    {SDL_SCANCODE_GRAVE, 0, 0, kNone, 0x2900},
    {SDL_SCANCODE_COMMA, 0, 0, kNone, 0x3300},
    {SDL_SCANCODE_PERIOD, 0, 0, kNone, 0x3400},
    {SDL_SCANCODE_SLASH, 0, 0, kNone, 0x3500},
    {SDL_SCANCODE_KP_DIVIDE, 0, 0, 0x9500, 0xA400},
    {SDL_SCANCODE_KP_MULTIPLY, 0, 0, 0x9600, 0x3700},
    {SDL_SCANCODE_KP_MINUS, 0, 0, 0x8E00, 0x4A00},
    {SDL_SCANCODE_KP_PLUS, 0, 0, 0x9000, 0x4E00},
}};

bool IsLetter(SDL_Scancode scancode) {
  return scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z;
}

bool IsDigit(SDL_Scancode scancode) {
  return scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0;
}

bool IsKeypadDigitOrPoint(SDL_Scancode scancode) {
  return scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_PERIOD;
}

std::optional<KeyCode> Pick(std::uint32_t code) {
  if (code == kNone) return std::nullopt;
  return static_cast<KeyCode>(code);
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

bool IsCyrillicLetter(char32_t c) {
  return (c >= U'А' && c <= U'я') || c == U'ё' || c == U'Ё';
}

}  // namespace

std::uint8_t PcScanCode(SDL_Scancode scancode) {
  // Letters A-Z in SDL's (alphabetical) order.
  static constexpr std::array<std::uint8_t, 26> kLetters = {
      0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
      0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (IsLetter(scancode)) return kLetters[scancode - SDL_SCANCODE_A];
  if (IsDigit(scancode)) return static_cast<std::uint8_t>(0x02 + (scancode - SDL_SCANCODE_1));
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
    default:
      return 0;
  }
}

bool TypesCharacter(SDL_Scancode scancode, bool num_lock) {
  if (IsLetter(scancode) || IsDigit(scancode)) return true;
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
  // The BIOS gives nothing for Ctrl and Alt together (Ctrl+Alt+Del is the
  // machine's own, not a key).
  if (modifiers.ctrl && modifiers.alt) return std::nullopt;
  for (const KeyCodes& key : kControlKeys) {
    if (key.scancode != scancode) continue;
    if (modifiers.alt) return Pick(key.alt);
    if (modifiers.ctrl) return Pick(key.ctrl);
    return Pick(modifiers.shift ? key.shift : key.plain);
  }
  if (scancode == SDL_SCANCODE_PAUSE) {
    if (modifiers.ctrl) return KeyCode{0x0000};  // Ctrl+Break
    return std::nullopt;
  }
  if (IsKeypadDigitOrPoint(scancode)) {
    // With Num Lock and neither Ctrl nor Alt the keypad types digits; Alt
    // with a keypad digit is the BIOS's character entry, not a key.
    if (modifiers.alt || (modifiers.num_lock && !modifiers.ctrl)) return std::nullopt;
    for (const KeypadKey& key : kKeypadEditing) {
      if (key.scancode == scancode) return modifiers.ctrl ? key.ctrl : key.plain;
    }
    return std::nullopt;
  }
  if (!TypesCharacter(scancode, modifiers.num_lock) || !(modifiers.ctrl || modifiers.alt)) {
    return std::nullopt;
  }
  const std::uint8_t scan = PcScanCode(scancode);
  if (IsLetter(scancode)) {
    // Ctrl with a letter gives its place in the alphabet; Alt no character.
    if (modifiers.alt) return Code(scan);
    return Code(scan, static_cast<std::uint8_t>(scancode - SDL_SCANCODE_A + 1));
  }
  if (IsDigit(scancode)) {
    if (modifiers.alt) {
      // Alt+1 .. Alt+9, Alt+0: 0x78 .. 0x81.
      return Code(static_cast<std::uint8_t>(0x78 + (scancode - SDL_SCANCODE_1)));
    }
    if (scancode == SDL_SCANCODE_2) return KeyCode{0x0300};  // Ctrl+2: NUL
    if (scancode == SDL_SCANCODE_6) return KeyCode{0x071E};  // Ctrl+6: RS
    return std::nullopt;
  }
  for (const KeyCodes& key : kCharacterKeyChords) {
    if (key.scancode == scancode) return Pick(modifiers.alt ? key.alt : key.ctrl);
  }
  return std::nullopt;
}

std::optional<KeyCode> KeyForTypedCharacter(char32_t character, SDL_Scancode scancode) {
  const std::optional<std::uint8_t> byte = text::UnicodeToCp866(character);
  if (!byte || *byte < 0x20 || *byte == 0x7F) return std::nullopt;
  std::uint8_t scan = TypesCharacter(scancode, true) ? PcScanCode(scancode) : 0;
  if (scan == 0) scan = machine::ScanCode(KeyForCharacter(*byte));
  return Code(scan, *byte);
}

std::optional<char32_t> RussianLayoutCharacter(SDL_Scancode scancode, bool shift, bool caps_lock) {
  for (const RussianKey& key : kRussianKeys) {
    if (key.scancode != scancode) continue;
    const bool upper = IsCyrillicLetter(key.plain) ? shift != caps_lock : shift;
    return upper ? key.shifted : key.plain;
  }
  return std::nullopt;
}

}  // namespace kv::host::window
