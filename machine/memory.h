// SPDX-License-Identifier: Apache-2.0
// Conventional memory: 1 MiB addressed as segment × 16 + offset, followed by
// a 64 KiB guard so that a block near the top can be addressed with any
// 16-bit offset. The window 0xA0000-0xAFFFF belongs to the video adapter in
// graphics modes (see Machine::ReadByte).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kv::machine {

inline constexpr std::uint32_t kConventionalBytes = 0x100000;
inline constexpr std::uint32_t kGuardBytes = 0x10000;

// Fixed places in the first megabyte.
inline constexpr std::uint32_t kBiosDataArea = 0x400;
inline constexpr std::uint32_t kVideoWindow = 0xA0000;  // EGA planes, 64 KiB
inline constexpr std::uint32_t kTextScreen = 0xB8000;   // 80 × 25 × (char, attribute)
inline constexpr std::uint32_t kVideoRom = 0xC0000;     // character tables

struct FarPointer {
  std::uint16_t offset = 0;
  std::uint16_t segment = 0;
  constexpr std::uint32_t Linear() const { return std::uint32_t{segment} * 16 + offset; }
  friend constexpr bool operator==(FarPointer, FarPointer) = default;
};

// The RAM: bytes that read 0 until written. They are fresh pages from the
// host, which come zero-filled and cost nothing until first touched, so a
// machine takes only the pages its program uses (the BIOS data area, the
// text screen, the ROM's tables, the blocks in use) and is cheap to make
// and to give back.
class RamBytes {
 public:
  static constexpr std::size_t kSize = kConventionalBytes + kGuardBytes;

  RamBytes();  // std::bad_alloc when the host has no pages to give
  ~RamBytes();
  RamBytes(const RamBytes&) = delete;
  RamBytes& operator=(const RamBytes&) = delete;

  std::uint8_t& operator[](std::size_t at) { return bytes_[at]; }
  const std::uint8_t& operator[](std::size_t at) const { return bytes_[at]; }
  std::uint8_t* data() { return bytes_; }
  const std::uint8_t* data() const { return bytes_; }
  std::uint8_t* begin() { return bytes_; }
  std::uint8_t* end() { return bytes_ + kSize; }
  const std::uint8_t* begin() const { return bytes_; }
  const std::uint8_t* end() const { return bytes_ + kSize; }
  static constexpr std::size_t size() { return kSize; }

 private:
  std::uint8_t* bytes_ = nullptr;
};

struct Memory {
  RamBytes bytes;

  std::uint16_t Word(std::uint32_t linear) const {
    return static_cast<std::uint16_t>(bytes[linear] | (bytes[linear + 1] << 8));
  }
  void SetWord(std::uint32_t linear, std::uint16_t value) {
    bytes[linear] = static_cast<std::uint8_t>(value);
    bytes[linear + 1] = static_cast<std::uint8_t>(value >> 8);
  }
};

}  // namespace kv::machine
