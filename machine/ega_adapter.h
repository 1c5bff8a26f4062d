// SPDX-License-Identifier: Apache-2.0
// The EGA/VGA adapter in its 16-colour planar modes: four 64 KiB bit planes
// behind the CPU window at 0xA0000, the four latches, the graphics
// controller (ports 0x3CE index / 0x3CF data), the sequencer's map mask
// (0x3C4 / 0x3C5, index 2), the attribute controller's 16 palette registers
// (0x3C0) and, for 640 × 480, the DAC (0x3C8 write index, 0x3C9 data).
#pragma once

#include <array>
#include <bitset>
#include <cstdint>

namespace kv::machine {

inline constexpr std::uint32_t kPlaneBytes = 0x10000;
inline constexpr int kBytesPerRow = 80;  // 640 pixels, leftmost in bit 7
inline constexpr int kPlaneRows = kPlaneBytes / kBytesPerRow + 1;

// Graphics controller register indexes.
enum class GcRegister : std::uint8_t {
  SetReset = 0,
  EnableSetReset = 1,
  ColourCompare = 2,
  DataRotate = 3,  // bits 0-2 rotate count, bits 3-4 function: 0 replace, 1 AND, 2 OR, 3 XOR
  ReadMapSelect = 4,
  Mode = 5,  // bits 0-1 write mode, bit 3 read mode
  Miscellaneous = 6,
  ColourDontCare = 7,
  BitMask = 8,
};

using Planes = std::array<std::array<std::uint8_t, kPlaneBytes>, 4>;

// The planes' memory: fresh host pages that read 0 until written. Clearing
// gives the pages back, so cleared planes cost nothing until drawn on and
// a machine that never leaves text mode never touches them.
class PlaneMemory {
 public:
  PlaneMemory();  // std::bad_alloc when the host has no pages to give
  ~PlaneMemory();
  PlaneMemory(const PlaneMemory&) = delete;
  PlaneMemory& operator=(const PlaneMemory&) = delete;

  Planes& planes() { return *planes_; }
  void Clear();

 private:
  Planes* planes_ = nullptr;
};

class EgaAdapter {
 public:
  EgaAdapter() { Reset(); }

  // Power-on state: planes cleared, registers at the BIOS's resting values
  // (write mode 0, read mode 0, bit mask 0xFF, map mask 0x0F, colour don't
  // care 0x0F), palette and DAC at the EGA defaults.
  void Reset();

  // A CPU read of the window at this offset: loads all four latches, then
  // returns read mode 0 (the plane chosen by read map select) or read mode
  // 1 (colour compare against the latches, through colour don't care).
  std::uint8_t CpuRead(std::uint16_t offset);

  // A CPU write through the write mode (0 to 3), the data rotate/function,
  // set/reset, bit mask and the sequencer map mask.
  void CpuWrite(std::uint16_t offset, std::uint8_t value);

  void PortWrite(std::uint16_t port, std::uint8_t value);
  std::uint8_t PortRead(std::uint16_t port);

  std::uint8_t Gc(GcRegister index) const { return gc_[static_cast<int>(index)]; }
  void SetGc(GcRegister index, std::uint8_t value) { gc_[static_cast<int>(index)] = value; }

  std::uint8_t MapMask() const { return map_mask_; }
  std::uint8_t Latch(int plane) const { return latches_[plane]; }

  // Attribute controller palette: colour index -> 6-bit adapter colour.
  std::uint8_t Palette(int index) const { return palette_[index]; }
  void SetPalette(int index, std::uint8_t value);

  // DAC entry: 6-bit red, green, blue.
  std::array<std::uint8_t, 3> Dac(int index) const { return dac_[index]; }
  void SetDac(int index, std::array<std::uint8_t, 3> rgb);
  void ResetDac();  // the first 64 entries as the EGA rgbRGB colours

  // The colour index (0-15) of one pixel, straight from the planes.
  std::uint8_t PixelIndex(int x, int y) const;
  void SetPixelIndex(int x, int y, std::uint8_t colour);

  // Planes are public for the graphics kernel and the frame converter,
  // which work on them directly as the adapter's own memory.
 private:
  PlaneMemory plane_memory_;

 public:
  Planes& planes = plane_memory_.planes();

  // Rows (offset / 80) written since the host last showed a frame, and
  // whether the palette or DAC changed; the host clears them.
  std::bitset<kPlaneRows> dirty_rows;
  bool palette_dirty = true;
  void MarkRowDirty(std::uint16_t offset) { dirty_rows.set(offset / kBytesPerRow); }
  void MarkAllDirty() {
    dirty_rows.set();
    palette_dirty = true;
  }

 private:
  std::array<std::uint8_t, 9> gc_{};
  std::uint8_t gc_index_ = 0;
  std::uint8_t seq_index_ = 0;
  std::uint8_t map_mask_ = 0x0F;
  std::array<std::uint8_t, 4> latches_{};
  std::array<std::uint8_t, 16> palette_{};
  bool attribute_flip_flop_ = false;  // false: next 0x3C0 write is an index
  std::uint8_t attribute_index_ = 0;
  std::array<std::array<std::uint8_t, 3>, 256> dac_{};
  std::uint8_t dac_write_index_ = 0;
  int dac_component_ = 0;
  std::uint8_t input_status_ = 0;  // 0x3DA: retrace bits, toggled by each read
};

}  // namespace kv::machine
