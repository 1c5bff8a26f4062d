// SPDX-License-Identifier: Apache-2.0
#include "host/character_keys.h"

#include <array>
#include <cctype>
#include <string>

namespace kv::host {

namespace {

using machine::KeyCode;

constexpr KeyCode Make(std::uint8_t scan, std::uint8_t character) {
  return static_cast<KeyCode>((scan << 8) | character);
}

// Scan codes of the US keyboard (set 1, as the BIOS reports them) for the
// printable ASCII characters 0x20-0x7E; shifted characters share their
// key's code.
constexpr std::array<std::uint8_t, 0x5F> kPrintableScan = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  // space ! " # $ % & '
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ( ) * + , - . /
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 0-7
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 8 9 : ; < = > ?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ A-G
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // H-O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // P-W
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // X Y Z [ \ ] ^ _
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // ` a-g
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // h-o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // p-w
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // x y z { | } ~
};

// The Russian ЙЦУКЕН layout: the scan code of the key that carries each
// letter of А-Я (CP866 0x80-0x9F, lower case 0xA0-0xAF and 0xE0-0xEF).
constexpr std::array<std::uint8_t, 32> kCyrillicScan = {
    0x21, 0x33, 0x20, 0x16, 0x26, 0x14, 0x27, 0x19,  // А Б В Г Д Е Ж З
    0x30, 0x10, 0x13, 0x25, 0x2F, 0x15, 0x24, 0x22,  // И Й К Л М Н О П
    0x23, 0x2E, 0x31, 0x12, 0x1E, 0x1A, 0x11, 0x2D,  // Р С Т У Ф Х Ц Ч
    0x17, 0x18, 0x1B, 0x1F, 0x32, 0x28, 0x34, 0x2C,  // Ш Щ Ъ Ы Ь Э Ю Я
};
constexpr std::uint8_t kGraveKeyScan = 0x29;  // Ё on the Russian layout

std::uint8_t ScanForByte(std::uint8_t c) {
  switch (c) {
    case 0x08:
    case 0x7F:
      return 0x0E;  // Backspace, Ctrl-Backspace
    case 0x09:
      return 0x0F;  // Tab
    case 0x0A:
    case 0x0D:
      return 0x1C;  // Ctrl-Enter, Enter
    case 0x1B:
      return 0x01;  // Esc
    case 0x1C:
      return 0x2B;  // Ctrl-backslash
    case 0x1D:
      return 0x1B;  // Ctrl-]
    case 0x1E:
      return 0x07;  // Ctrl-6
    case 0x1F:
      return 0x0C;  // Ctrl-minus
    default:
      break;
  }
  // Ctrl with a letter gives the letter's position in the alphabet.
  if (c >= 0x01 && c <= 0x1A) return kPrintableScan['a' + c - 1 - 0x20];
  if (c >= 0x20 && c <= 0x7E) return kPrintableScan[c - 0x20];
  if (c >= 0x80 && c <= 0x9F) return kCyrillicScan[c - 0x80];
  if (c >= 0xA0 && c <= 0xAF) return kCyrillicScan[c - 0xA0];
  if (c >= 0xE0 && c <= 0xEF) return kCyrillicScan[c - 0xE0 + 16];
  if (c == 0xF0 || c == 0xF1) return kGraveKeyScan;
  return 0;
}

struct NamedKey {
  std::string_view name;  // lower case
  KeyCode key;
};

constexpr std::array<NamedKey, 28> kNamedKeys = {{
    {"esc", 0x011B},       {"enter", 0x1C0D}, {"kpenter", 0xE00D}, {"tab", 0x0F09},
    {"backspace", 0x0E08}, {"space", 0x3920}, {"up", 0x4800},      {"down", 0x5000},
    {"left", 0x4B00},      {"right", 0x4D00}, {"home", 0x4700},    {"end", 0x4F00},
    {"pgup", 0x4900},      {"pgdn", 0x5100},  {"ins", 0x5200},     {"del", 0x5300},
    {"f1", 0x3B00},        {"f2", 0x3C00},    {"f3", 0x3D00},      {"f4", 0x3E00},
    {"f5", 0x3F00},        {"f6", 0x4000},    {"f7", 0x4100},      {"f8", 0x4200},
    {"f9", 0x4300},        {"f10", 0x4400},   {"f11", 0x8500},     {"f12", 0x8600},
}};

std::optional<KeyCode> ParseHexCode(std::string_view digits) {
  if (digits.empty() || digits.size() > 4) return std::nullopt;
  unsigned value = 0;
  for (const char c : digits) {
    const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                  : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
                  : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                                                              : -1;
    if (d < 0) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(d);
  }
  return static_cast<KeyCode>(value);
}

}  // namespace

machine::KeyCode KeyForCharacter(std::uint8_t cp866) {
  return Make(ScanForByte(cp866), cp866);
}

std::optional<machine::KeyCode> KeyForName(std::string_view name) {
  if (name.size() > 2 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X')) {
    return ParseHexCode(name.substr(2));
  }
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const NamedKey& named : kNamedKeys) {
    if (named.name == lower) return named.key;
  }
  return std::nullopt;
}

}  // namespace kv::host
