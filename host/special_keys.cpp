// SPDX-License-Identifier: Apache-2.0
#include "host/special_keys.h"

#include <array>

namespace kv::host {

namespace {

using machine::KeyCode;

constexpr std::uint32_t kNone = 0x10000;

struct Codes {
  std::uint32_t plain, shift, ctrl, alt;
};

// In the order of PcKey.
constexpr std::array<Codes, 28> kCodes = {{
    {0x011B, 0x011B, 0x011B, 0x0100},  // Esc
    {0x0E08, 0x0E08, 0x0E7F, 0x0E00},  // Backspace
    {0x0F09, 0x0F00, 0x9400, 0xA500},  // Tab
    {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},  // Enter
    {0xE00D, 0xE00D, 0xE00A, 0xA600},  // keypad Enter: never Enter's code
    {0x3B00, 0x5400, 0x5E00, 0x6800},  // F1
    {0x3C00, 0x5500, 0x5F00, 0x6900},  // F2
    {0x3D00, 0x5600, 0x6000, 0x6A00},  // F3
    {0x3E00, 0x5700, 0x6100, 0x6B00},  // F4
    {0x3F00, 0x5800, 0x6200, 0x6C00},  // F5
    {0x4000, 0x5900, 0x6300, 0x6D00},  // F6
    {0x4100, 0x5A00, 0x6400, 0x6E00},  // F7
    {0x4200, 0x5B00, 0x6500, 0x6F00},  // F8
    {0x4300, 0x5C00, 0x6600, 0x7000},  // F9
    {0x4400, 0x5D00, 0x6700, 0x7100},  // F10
    {0x8500, 0x8700, 0x8900, 0x8B00},  // F11
    {0x8600, 0x8800, 0x8A00, 0x8C00},  // F12
    {0x5200, 0x5200, 0x9200, 0xA200},  // Insert
    {0x5300, 0x5300, 0x9300, 0xA300},  // Delete
    {0x4700, 0x4700, 0x7700, 0x9700},  // Home
    {0x4F00, 0x4F00, 0x7500, 0x9F00},  // End
    {0x4900, 0x4900, 0x8400, 0x9900},  // PageUp
    {0x5100, 0x5100, 0x7600, 0xA100},  // PageDown
    {0x4800, 0x4800, 0x8D00, 0x9800},  // Up
    {0x5000, 0x5000, 0x9100, 0xA000},  // Down
    {0x4B00, 0x4B00, 0x7300, 0x9B00},  // Left
    {0x4D00, 0x4D00, 0x7400, 0x9D00},  // Right
    {0x4C00, 0x4C00, 0x8F00, kNone},   // keypad 5
}};

std::optional<KeyCode> Pick(std::uint32_t code) {
  if (code == kNone) return std::nullopt;
  return static_cast<KeyCode>(code);
}

bool IsLetterScan(std::uint8_t scan) {
  return (scan >= 0x10 && scan <= 0x19) || (scan >= 0x1E && scan <= 0x26) ||
         (scan >= 0x2C && scan <= 0x32);
}

// The letters' scan codes in alphabetical order, for Ctrl's control codes.
constexpr std::array<std::uint8_t, 26> kLetterScans = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

}  // namespace

std::optional<KeyCode> PcKeyCode(PcKey key, Modifiers modifiers) {
  if (modifiers.ctrl && modifiers.alt) return std::nullopt;
  const Codes& codes = kCodes[static_cast<std::size_t>(key)];
  if (modifiers.alt) return Pick(codes.alt);
  if (modifiers.ctrl) return Pick(codes.ctrl);
  return Pick(modifiers.shift ? codes.shift : codes.plain);
}

std::optional<KeyCode> AltCharacterKeyCode(std::uint8_t scan) {
  // The digit row, minus and equals have codes of their own: 0x78-0x83.
  if (scan >= 0x02 && scan <= 0x0D) return static_cast<KeyCode>((scan + 0x76) << 8);
  if (IsLetterScan(scan)) return static_cast<KeyCode>(scan << 8);
  switch (scan) {
    case 0x1A:  // [
    case 0x1B:  // ]
    case 0x27:  // ;
    case 0x28:  // '
    case 0x29:  // `
    case 0x2B:  // backslash
    case 0x33:  // ,
    case 0x34:  // .
    case 0x35:  // /
    case 0x39:  // space
      return static_cast<KeyCode>(scan << 8);
    default:
      return std::nullopt;
  }
}

std::optional<KeyCode> CtrlCharacterKeyCode(std::uint8_t scan) {
  for (std::size_t i = 0; i < kLetterScans.size(); ++i) {
    if (kLetterScans[i] == scan) return static_cast<KeyCode>(scan << 8 | (i + 1));
  }
  switch (scan) {
    case 0x03:
      return KeyCode{0x0300};  // Ctrl+2: NUL
    case 0x07:
      return KeyCode{0x071E};  // Ctrl+6: RS
    case 0x0C:
      return KeyCode{0x0C1F};  // Ctrl+minus: US
    case 0x1A:
      return KeyCode{0x1A1B};  // Ctrl+[: ESC
    case 0x1B:
      return KeyCode{0x1B1D};  // Ctrl+]: GS
    case 0x2B:
      return KeyCode{0x2B1C};  // Ctrl+backslash: FS
    case 0x39:
      return KeyCode{0x3920};  // Ctrl+space
    default:
      return std::nullopt;
  }
}

}  // namespace kv::host
