// SPDX-License-Identifier: Apache-2.0
// Window keys as BIOS codes, without a display: SDL's scancodes and text
// input are plain values.
#if KV_HAVE_WINDOW

#include "host/window/window_keys.h"

#include <gtest/gtest.h>

namespace kv::host::window {
namespace {

// Checks the two ways a key becomes a BIOS key code, which holds the scan code in its high byte
// and the character in its low byte. KeyForPressedKey gets the key and its modifiers, and returns
// nullopt for a press that only types text. KeyForTypedCharacter gets the character and the key
// behind it, and makes the code for that text. RussianLayoutCharacter supplies characters for the
// second way, so the last test chains the two and compares the scan code with PcScanCode.
struct PressCase {
  const char* what;
  SDL_Scancode scancode;
  KeyModifiers modifiers;
  std::optional<machine::KeyCode> key;
};

// The fields are set by position: Shift, Ctrl, Alt, Num Lock and a fifth that stays false here.
// They are all flags, so reordering them in KeyModifiers would still compile but change what these
// constants mean.
constexpr KeyModifiers kPlain{};
constexpr KeyModifiers kShift{true, false, false, false, false};
constexpr KeyModifiers kCtrl{false, true, false, false, false};
constexpr KeyModifiers kAlt{false, false, true, false, false};
constexpr KeyModifiers kCtrlAlt{false, true, true, false, false};
constexpr KeyModifiers kNumLock{false, false, false, true, false};

// An expected nullopt covers both a key that types text, such as A, and one that gives nothing,
// such as Ctrl+3. Ctrl+Break expects 0x0000, a real code, so zero must not be used to mean "no
// key".
TEST(WindowKeysTest, KeysThatGiveTheirCodeByThemselves) {
  // Ctrl with a letter keeps the scan code and puts the letter's place in the alphabet in the low
  // byte: C is third, so 0x2E03, and Z is 26th, so 0x2C1A. Function keys and Alt combinations have
  // a zero low byte.
  const PressCase cases[] = {
      {"Esc", SDL_SCANCODE_ESCAPE, kPlain, 0x011B},
      {"Enter", SDL_SCANCODE_RETURN, kPlain, 0x1C0D},
      {"keypad Enter is not Enter", SDL_SCANCODE_KP_ENTER, kPlain, 0xE00D},
      {"keypad Enter with Num Lock", SDL_SCANCODE_KP_ENTER, kNumLock, 0xE00D},
      {"Ctrl+Enter", SDL_SCANCODE_RETURN, kCtrl, 0x1C0A},
      {"Backspace", SDL_SCANCODE_BACKSPACE, kPlain, 0x0E08},
      {"Tab", SDL_SCANCODE_TAB, kPlain, 0x0F09},
      {"Shift+Tab", SDL_SCANCODE_TAB, kShift, 0x0F00},
      {"Up", SDL_SCANCODE_UP, kPlain, 0x4800},
      {"Ctrl+Left", SDL_SCANCODE_LEFT, kCtrl, 0x7300},
      {"Alt+Down", SDL_SCANCODE_DOWN, kAlt, 0xA000},
      {"Delete", SDL_SCANCODE_DELETE, kPlain, 0x5300},
      {"F1", SDL_SCANCODE_F1, kPlain, 0x3B00},
      {"Shift+F1", SDL_SCANCODE_F1, kShift, 0x5400},
      {"Ctrl+F10", SDL_SCANCODE_F10, kCtrl, 0x6700},
      {"Alt+F4", SDL_SCANCODE_F4, kAlt, 0x6B00},
      {"F12", SDL_SCANCODE_F12, kPlain, 0x8600},
      {"Ctrl+Break", SDL_SCANCODE_PAUSE, kCtrl, 0x0000},
      {"Pause alone", SDL_SCANCODE_PAUSE, kPlain, std::nullopt},
      {"keypad 1 without Num Lock is End", SDL_SCANCODE_KP_1, kPlain, 0x4F00},
      {"keypad 5 without Num Lock", SDL_SCANCODE_KP_5, kPlain, 0x4C00},
      {"keypad 1 with Num Lock types", SDL_SCANCODE_KP_1, kNumLock, std::nullopt},
      {"Ctrl+keypad 8", SDL_SCANCODE_KP_8, kCtrl, 0x8D00},
      {"a letter types", SDL_SCANCODE_A, kPlain, std::nullopt},
      {"Shift+letter types", SDL_SCANCODE_A, kShift, std::nullopt},
      {"Ctrl+C", SDL_SCANCODE_C, kCtrl, 0x2E03},
      {"Ctrl+Z", SDL_SCANCODE_Z, kCtrl, 0x2C1A},
      {"Alt+X", SDL_SCANCODE_X, kAlt, 0x2D00},
      {"Alt+1", SDL_SCANCODE_1, kAlt, 0x7800},
      {"Alt+0", SDL_SCANCODE_0, kAlt, 0x8100},
      {"Alt+=", SDL_SCANCODE_EQUALS, kAlt, 0x8300},
      {"Ctrl+2", SDL_SCANCODE_2, kCtrl, 0x0300},
      {"Ctrl+3 gives nothing", SDL_SCANCODE_3, kCtrl, std::nullopt},
      {"Ctrl+[", SDL_SCANCODE_LEFTBRACKET, kCtrl, 0x1A1B},
      {"Alt+Space", SDL_SCANCODE_SPACE, kAlt, 0x3900},
      {"Ctrl+keypad /", SDL_SCANCODE_KP_DIVIDE, kCtrl, 0x9500},
      {"Ctrl+Alt+Del is not a key", SDL_SCANCODE_DELETE, kCtrlAlt, std::nullopt},
      {"a lone modifier", SDL_SCANCODE_LSHIFT, kShift, std::nullopt},
  };
  for (const PressCase& c : cases) {
    EXPECT_EQ(KeyForPressedKey(c.scancode, c.modifiers), c.key) << c.what;
  }
}

// The low byte is the character in code page 866 and the high byte comes from the physical key: й
// is 0xA9 and Q has scan code 0x10, giving 0x10A9. Enter types no И, so that row falls back to the
// И key, scan code 0x30, as an unknown key does.
TEST(WindowKeysTest, TypedCharactersTakeTheScanCodeOfTheirKey) {
  struct Case {
    char32_t character;
    SDL_Scancode scancode;
    std::optional<machine::KeyCode> key;
  };
  const Case cases[] = {
      {U'a', SDL_SCANCODE_A, 0x1E61},
      {U'A', SDL_SCANCODE_A, 0x1E41},
      {U'1', SDL_SCANCODE_1, 0x0231},
      {U'1', SDL_SCANCODE_KP_1, 0x4F31},  // the keypad's own scan code
      {U' ', SDL_SCANCODE_SPACE, 0x3920},
      // A Russian host layout: Cyrillic from the physical key.
      {U'й', SDL_SCANCODE_Q, 0x10A9},
      {U'Я', SDL_SCANCODE_Z, 0x2C9F},
      {U'ё', SDL_SCANCODE_GRAVE, 0x29F1},
      // French AZERTY: 'a' on the key where the US layout has Q.
      {U'a', SDL_SCANCODE_Q, 0x1061},
      // No key known (an input method, a remapped key): the key that
      // carries the character on the US or ЙЦУКЕН layout.
      {U'И', SDL_SCANCODE_UNKNOWN, 0x3088},
      {U'z', SDL_SCANCODE_UNKNOWN, 0x2C7A},
      {U'И', SDL_SCANCODE_RETURN, 0x3088},
      // Not in code page 866, or not a character at all.
      {U'€', SDL_SCANCODE_E, std::nullopt},
      {U'\x7F', SDL_SCANCODE_BACKSPACE, std::nullopt},
      {U'\t', SDL_SCANCODE_TAB, std::nullopt},
  };
  // Tab and Backspace already get their codes from the press table, so their control characters
  // must give nothing here.
  for (const Case& c : cases) {
    EXPECT_EQ(KeyForTypedCharacter(c.character, c.scancode), c.key)
        << "U+" << std::hex << static_cast<unsigned>(c.character);
  }
}

// The second argument is Shift and the third Caps Lock. On a letter they cancel out, so both
// together give a small й.
TEST(WindowKeysTest, BuiltInRussianLayoutTypesCyrillicOnTheSameKeys) {
  EXPECT_EQ(RussianLayoutCharacter(SDL_SCANCODE_Q, false, false), U'й');
  EXPECT_EQ(RussianLayoutCharacter(SDL_SCANCODE_Q, true, false), U'Й');
  EXPECT_EQ(RussianLayoutCharacter(SDL_SCANCODE_Q, false, true), U'Й');  // Caps Lock
  EXPECT_EQ(RussianLayoutCharacter(SDL_SCANCODE_Q, true, true), U'й');
  EXPECT_EQ(RussianLayoutCharacter(SDL_SCANCODE_GRAVE, false, true), U'Ё');
  EXPECT_EQ(RussianLayoutCharacter(SDL_SCANCODE_PERIOD, false, false), U'ю');
  // Caps Lock has to go by the character and not by the key's place: the period key carries the
  // letter ю and obeys it, while the slash key next to it carries a full stop and does not.
  EXPECT_EQ(RussianLayoutCharacter(SDL_SCANCODE_SLASH, false, false), U'.');
  // Caps Lock leaves the other keys alone.
  EXPECT_EQ(RussianLayoutCharacter(SDL_SCANCODE_3, true, true), U'№');
  EXPECT_EQ(RussianLayoutCharacter(SDL_SCANCODE_SLASH, false, true), U'.');
  EXPECT_EQ(RussianLayoutCharacter(SDL_SCANCODE_1, false, false), U'1');
  EXPECT_EQ(RussianLayoutCharacter(SDL_SCANCODE_RETURN, false, false), std::nullopt);

  // Every key of the layout gives a CP866 character whose scan code is
  // the key's own, and the 33 letters come out once each per case.
  int letters = 0;
  // SDL numbers these scancodes without a break, from the letters through digits and punctuation.
  // Enter and other keys without a character lie in the same range and are skipped below.
  for (int s = SDL_SCANCODE_A; s <= SDL_SCANCODE_SLASH; ++s) {
    const auto scancode = static_cast<SDL_Scancode>(s);
    for (const bool shift : {false, true}) {
      const auto character = RussianLayoutCharacter(scancode, shift, false);
      if (!character) continue;
      const auto key = KeyForTypedCharacter(*character, scancode);
      // Stops the test here, because the next lines dereference the key.
      ASSERT_TRUE(key) << s;
      EXPECT_EQ(machine::ScanCode(*key), PcScanCode(scancode)) << s;
      // Russian letters lie at 0x80 and above in code page 866, digits and ASCII punctuation
      // below. The sign № from Shift+3 is 0xFC, also in the upper half, so it is left out of the
      // count.
      const std::uint8_t byte = machine::CharCode(*key);
      if (byte >= 0x80 && byte != 0xFC) ++letters;
    }
  }
  // 33 letters, ё included, in two Shift states make 66.
  EXPECT_EQ(letters, 66);
}

}  // namespace
}  // namespace kv::host::window

#endif
