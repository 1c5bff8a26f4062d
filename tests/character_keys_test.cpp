// SPDX-License-Identifier: Apache-2.0
#include "host/character_keys.h"

#include <gtest/gtest.h>

#include <set>

#include "common/cp866.h"

namespace kv::host {
namespace {

using namespace kv::literals;

// Checks how CP866 bytes and key names turn into 16-bit key codes, which carry a scan code in the
// high byte and a character code in the low byte. Tables of expected pairs drive KeyForCharacter
// and KeyForName, while the Cyrillic test takes codes apart with ScanCode and CharCode to compare
// whole alphabets. A byte that no key types keeps its value under scan code 0, as 0xB0 gives
// 0x00B0. The tests share no state, so their order does not matter.
TEST(KeyForCharacterTest, TypesEachCharacterWithItsKey) {
  struct Case {
    std::uint8_t byte;
    machine::KeyCode key;
  };
  const Case cases[] = {
      {'a', 0x1E61},
      {'A', 0x1E41},
      {'z', 0x2C7A},
      {'1', 0x0231},
      {'0', 0x0B30},
      {'!', 0x0221},
      {'#', 0x0423},
      {'~', 0x297E},
      {'?', 0x353F},
      {'"', 0x2822},
      {' ', 0x3920},
      {'\r', 0x1C0D},
      {'\t', 0x0F09},
      {'\b', 0x0E08},
      {0x1B, 0x011B},
      {0x01, 0x1E01},
      {0x1A, 0x2C1A},
      // ЙЦУКЕН: й on Q, я on Z, ё on the grave key, х on [, ю on the full stop.
      {0xA9, 0x10A9},
      {0x89, 0x1089},
      {0xEF, 0x2CEF},
      {0x9F, 0x2C9F},
      {0xF1, 0x29F1},
      {0xF0, 0x29F0},
      {0xE5, 0x1AE5},
      {0xEE, 0x34EE},
      {0xA0, 0x21A0},
      // Shades, box drawing and the like are on no key.
      {0xB0, 0x00B0},
      {0xDB, 0x00DB},
      {0xFC, 0x00FC},
      {0x00, 0x0000},
  };
  for (const Case& c : cases) {
    // The braced int makes a failure print a number; a std::uint8_t would be streamed as a raw
    // character.
    EXPECT_EQ(KeyForCharacter(c.byte), c.key) << "byte " << int{c.byte};
  }
}

TEST(KeyForCharacterTest, CyrillicLettersShareKeysAcrossCaseAndEachHasItsOwn) {
  const std::string_view upper = "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"_cp866;
  const std::string_view lower = "абвгдеёжзийклмнопрстуфхцчшщъыьэюя"_cp866;
  ASSERT_EQ(upper.size(), 33u);
  std::set<std::uint8_t> scan_codes;
  // The _cp866 strings hold one byte per letter, so index i names the same letter in both cases.
  for (std::size_t i = 0; i < upper.size(); ++i) {
    const machine::KeyCode big = KeyForCharacter(static_cast<std::uint8_t>(upper[i]));
    const machine::KeyCode small = KeyForCharacter(static_cast<std::uint8_t>(lower[i]));
    EXPECT_EQ(machine::ScanCode(big), machine::ScanCode(small)) << "letter " << i;
    EXPECT_NE(machine::ScanCode(big), 0) << "letter " << i;
    EXPECT_EQ(machine::CharCode(small), static_cast<std::uint8_t>(lower[i]));
    scan_codes.insert(machine::ScanCode(big));
  }
  // The set drops duplicates, so 33 entries mean that no two letters share a scan code.
  EXPECT_EQ(scan_codes.size(), 33u);
}

TEST(KeyForNameTest, NamesAnyCaseAndHexCodes) {
  struct Case {
    std::string_view name;
    machine::KeyCode key;
  };
  const Case cases[] = {
      {"Esc", 0x011B},       {"ENTER", 0x1C0D},  {"kpenter", 0xE00D}, {"Tab", 0x0F09},
      {"Backspace", 0x0E08}, {"Space", 0x3920},  {"Up", 0x4800},      {"Down", 0x5000},
      {"Left", 0x4B00},      {"Right", 0x4D00},  {"Home", 0x4700},    {"End", 0x4F00},
      {"PgUp", 0x4900},      {"pgdn", 0x5100},   {"Ins", 0x5200},     {"Del", 0x5300},
      {"F1", 0x3B00},        {"f10", 0x4400},    {"F11", 0x8500},     {"F12", 0x8600},
      {"0x1C0D", 0x1C0D},    {"0X1c0a", 0x1C0A}, {"0x7", 0x0007},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(KeyForName(c.name).has_value()) << c.name;
    EXPECT_EQ(*KeyForName(c.name), c.key) << c.name;
  }
  // F0 and F13 lie just outside F1 to F12, 0x has no digits, 0x12345 needs more than 16 bits, and
  // 1C0D lacks the prefix that marks a hex code.
  for (const std::string_view bad : {"", "F13", "F0", "Enterr", "0x", "0x12345", "0x1G", "1C0D"}) {
    EXPECT_FALSE(KeyForName(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace kv::host
