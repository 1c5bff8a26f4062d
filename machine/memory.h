// Conventional memory: 1 MiB addressed as segment × 16 + offset, followed by
// a 64 KiB guard so that a block near the top can be addressed with any
// 16-bit offset. The window 0xA0000-0xAFFFF belongs to the video adapter in
// graphics modes (see Machine::ReadByte).
#pragma once

#include <array>
#include <cstdint>

namespace kv::machine {

inline constexpr std::uint32_t kConventionalBytes = 0x100000;
inline constexpr std::uint32_t kGuardBytes = 0x10000;

// Fixed places in the first megabyte.
inline constexpr std::uint32_t kBiosDataArea = 0x400;
inline constexpr std::uint32_t kVideoWindow = 0xA0000;   // EGA planes, 64 KiB
inline constexpr std::uint32_t kTextScreen = 0xB8000;    // 80 × 25 × (char, attribute)
inline constexpr std::uint32_t kVideoRom = 0xC0000;      // character tables

struct FarPointer {
  std::uint16_t offset = 0;
  std::uint16_t segment = 0;
  constexpr std::uint32_t Linear() const { return std::uint32_t{segment} * 16 + offset; }
  friend constexpr bool operator==(FarPointer, FarPointer) = default;
};

struct Memory {
  std::array<std::uint8_t, kConventionalBytes + kGuardBytes> bytes{};

  std::uint16_t Word(std::uint32_t linear) const {
    return static_cast<std::uint16_t>(bytes[linear] | (bytes[linear + 1] << 8));
  }
  void SetWord(std::uint32_t linear, std::uint16_t value) {
    bytes[linear] = static_cast<std::uint8_t>(value);
    bytes[linear + 1] = static_cast<std::uint8_t>(value >> 8);
  }
};

}  // namespace kv::machine
