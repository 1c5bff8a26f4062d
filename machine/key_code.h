// SPDX-License-Identifier: Apache-2.0
// The BIOS keyboard code: high byte the scan code, low byte the character.
#pragma once

#include <cstdint>

namespace kv::machine {

using KeyCode = std::uint16_t;

inline constexpr KeyCode kKeyEsc = 0x011B;
inline constexpr KeyCode kKeyEnter = 0x1C0D;
// The keypad's Enter, as the enhanced keyboard BIOS reports it: never Enter.
inline constexpr KeyCode kKeyKeypadEnter = 0xE00D;
inline constexpr KeyCode kKeyBackspace = 0x0E08;
inline constexpr KeyCode kKeyTab = 0x0F09;

constexpr std::uint8_t ScanCode(KeyCode key) {
  return static_cast<std::uint8_t>(key >> 8);
}
constexpr std::uint8_t CharCode(KeyCode key) {
  return static_cast<std::uint8_t>(key & 0xFF);
}

}  // namespace kv::machine
