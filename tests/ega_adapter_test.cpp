// SPDX-License-Identifier: Apache-2.0
#include "machine/ega_adapter.h"

#include <gtest/gtest.h>

#include <array>

namespace kv::machine {
namespace {

using Planes = std::array<std::uint8_t, 4>;

// Exercises the EGA adapter as a program sees it, through its ports and through CPU reads and
// writes of video memory, and compares planes, latches and colour registers with values worked out
// by hand. A CPU read fills four latches, one per plane, and later writes mix them with the CPU's
// byte as the registers say, so the order of reads, direct plane changes and writes decides the
// result. Changes also mark rows or the palette dirty, which the tests clear first where they
// check it. The offset here is byte 3 of row 7.
constexpr std::uint16_t kOffset = 7 * kBytesPerRow + 3;

// The controller has one index and one data port, so the index must be written before each value.
void SetGcPort(EgaAdapter& ega, GcRegister index, std::uint8_t value) {
  ega.PortWrite(0x3CE, static_cast<std::uint8_t>(index));
  ega.PortWrite(0x3CF, value);
}

// Index 2 of the sequencer is the map mask, with one enable bit per plane.
void SetMapMaskPort(EgaAdapter& ega, std::uint8_t value) {
  ega.PortWrite(0x3C4, 2);
  ega.PortWrite(0x3C5, value);
}

Planes PlanesAt(const EgaAdapter& ega, std::uint16_t offset) {
  return {ega.planes[0][offset], ega.planes[1][offset], ega.planes[2][offset],
          ega.planes[3][offset]};
}

void SetPlanesAt(EgaAdapter& ega, std::uint16_t offset, Planes values) {
  for (int p = 0; p < 4; ++p) ega.planes[p][offset] = values[p];
}

TEST(EgaAdapterTest, ResetLeavesTheRestingRegisters) {
  EgaAdapter ega;
  // Disturbs a plane and a register first, so that Reset has something to undo.
  ega.planes[2][100] = 0x5A;
  SetGcPort(ega, GcRegister::Mode, 0x0A);
  ega.Reset();
  EXPECT_EQ(ega.planes[2][100], 0);
  EXPECT_EQ(ega.Gc(GcRegister::Mode), 0);
  EXPECT_EQ(ega.Gc(GcRegister::BitMask), 0xFF);
  EXPECT_EQ(ega.Gc(GcRegister::ColourDontCare), 0x0F);
  EXPECT_EQ(ega.MapMask(), 0x0F);
  EXPECT_EQ(ega.Palette(6), 20);
  EXPECT_EQ(ega.Palette(15), 63);
  // Registers read back through the ports.
  SetGcPort(ega, GcRegister::BitMask, 0x3C);
  // Selects the bit mask by its number, 8, so the read comes from that register whatever was
  // selected last.
  ega.PortWrite(0x3CE, 8);
  EXPECT_EQ(ega.PortRead(0x3CF), 0x3C);
}

struct WriteCase {
  const char* what;
  std::uint8_t mode;
  std::uint8_t rotate;  // data rotate / function select
  std::uint8_t set_reset;
  std::uint8_t enable_set_reset;
  std::uint8_t bit_mask;
  std::uint8_t map_mask;
  std::uint8_t value;
  Planes expected;
};

// The latches are loaded with kLatches by a read, then memory is changed to
// 0x55 behind them: only the latches may show through the bit mask, and
// planes left out by the map mask keep 0x55.
constexpr Planes kLatches = {0x0F, 0xF0, 0x3C, 0xAA};

TEST(EgaAdapterTest, WriteModesCombineDataLatchesAndMasks) {
  // In mode 0, 0x81 rotated right by 3 gives 0x30. Set/reset 0x05 enabled by 0x03 fills plane 0
  // with ones and plane 1 with zeros, and planes 2 and 3 take the CPU's byte. In mode 3 the mask
  // is 0x3C AND 0xF0 = 0x30, so plane 3 becomes 0xAA with those bits set, 0xBA, and plane 1
  // becomes 0xF0 with them cleared, 0xC0.
  const WriteCase cases[] = {
      {"mode 0 replace", 0, 0x00, 0, 0, 0xFF, 0x0F, 0x96, {0x96, 0x96, 0x96, 0x96}},
      {"mode 0 rotate right 3", 0, 0x03, 0, 0, 0xFF, 0x0F, 0x81, {0x30, 0x30, 0x30, 0x30}},
      {"mode 0 bit mask keeps latches", 0, 0x00, 0, 0, 0xF0, 0x0F, 0x96, {0x9F, 0x90, 0x9C, 0x9A}},
      {"mode 0 set/reset on planes 0-1",
       0,
       0x00,
       0x05,
       0x03,
       0xFF,
       0x0F,
       0x96,
       {0xFF, 0x00, 0x96, 0x96}},
      {"mode 0 AND", 0, 0x08, 0, 0, 0xFF, 0x0F, 0x3C, {0x0C, 0x30, 0x3C, 0x28}},
      {"mode 0 OR", 0, 0x10, 0, 0, 0xFF, 0x0F, 0x01, {0x0F, 0xF1, 0x3D, 0xAB}},
      {"mode 0 XOR under bit mask", 0, 0x18, 0, 0, 0x0F, 0x0F, 0xFF, {0x00, 0xFF, 0x33, 0xA5}},
      {"mode 0 map mask", 0, 0x00, 0, 0, 0xFF, 0x0A, 0x96, {0x55, 0x96, 0x55, 0x96}},
      {"mode 2 colour", 2, 0x00, 0, 0, 0xFF, 0x0F, 0x0A, {0x00, 0xFF, 0x00, 0xFF}},
      {"mode 2 bit mask over latches", 2, 0x00, 0, 0, 0x81, 0x0F, 0x0A, {0x0E, 0xF1, 0x3C, 0xAB}},
      {"mode 2 ignores rotation and set/reset",
       2,
       0x03,
       0x0F,
       0x0F,
       0xFF,
       0x0F,
       0xF5,
       {0xFF, 0x00, 0xFF, 0x00}},
      {"mode 2 XOR", 2, 0x18, 0, 0, 0xFF, 0x0F, 0x0F, {0xF0, 0x0F, 0xC3, 0x55}},
      {"mode 1 copies the latches",
       1,
       0x18,
       0x0F,
       0x0F,
       0x00,
       0x0F,
       0x00,
       {0x0F, 0xF0, 0x3C, 0xAA}},
      {"mode 3 set/reset through data AND bit mask",
       3,
       0x00,
       0x0C,
       0x00,
       0xF0,
       0x0F,
       0x3C,
       {0x0F, 0xC0, 0x3C, 0xBA}},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new adapter per case, so that no register or latch carries over.
    EgaAdapter ega;
    SetPlanesAt(ega, kOffset, kLatches);
    // Read only for its effect on the latches. It has to come before the planes are overwritten,
    // or the latches would hold 0x55 too.
    ega.CpuRead(kOffset);
    SetPlanesAt(ega, kOffset, {0x55, 0x55, 0x55, 0x55});
    SetGcPort(ega, GcRegister::Mode, c.mode);
    SetGcPort(ega, GcRegister::DataRotate, c.rotate);
    SetGcPort(ega, GcRegister::SetReset, c.set_reset);
    SetGcPort(ega, GcRegister::EnableSetReset, c.enable_set_reset);
    SetGcPort(ega, GcRegister::BitMask, c.bit_mask);
    SetMapMaskPort(ega, c.map_mask);
    ega.dirty_rows.reset();
    ega.CpuWrite(kOffset, c.value);
    EXPECT_EQ(PlanesAt(ega, kOffset), c.expected);
    EXPECT_TRUE(ega.dirty_rows.test(7));
    // Exactly one row: a write must not mark its neighbours.
    EXPECT_EQ(ega.dirty_rows.count(), 1u);
  }
}

TEST(EgaAdapterTest, WriteMode1CopiesBetweenAddresses) {
  EgaAdapter ega;
  SetPlanesAt(ega, 10, {1, 2, 3, 4});
  SetGcPort(ega, GcRegister::Mode, 1);
  ega.CpuRead(10);
  // In write mode 1 the CPU's byte is ignored, so 0xEE must not show up anywhere.
  ega.CpuWrite(20, 0xEE);
  EXPECT_EQ(PlanesAt(ega, 20), (Planes{1, 2, 3, 4}));
}

TEST(EgaAdapterTest, AWriteThatChangesNothingLeavesRowsClean) {
  EgaAdapter ega;
  ega.dirty_rows.reset();
  // The planes hold zeros already, so this write leaves them as they are.
  ega.CpuWrite(kOffset, 0x00);
  EXPECT_FALSE(ega.dirty_rows.any());
  ega.SetPixelIndex(639, 479, 9);
  EXPECT_TRUE(ega.dirty_rows.test(479));
  EXPECT_EQ(ega.PixelIndex(639, 479), 9);
}

TEST(EgaAdapterTest, ReadMode0ReturnsTheSelectedPlaneAndLoadsLatches) {
  EgaAdapter ega;
  SetPlanesAt(ega, kOffset, {0x11, 0x22, 0x33, 0x44});
  for (int plane = 0; plane < 4; ++plane) {
    SetGcPort(ega, GcRegister::ReadMapSelect, static_cast<std::uint8_t>(plane));
    EXPECT_EQ(ega.CpuRead(kOffset), 0x11 * (plane + 1));
  }
  // A read returns one plane but loads the latches of all four.
  for (int plane = 0; plane < 4; ++plane) EXPECT_EQ(ega.Latch(plane), 0x11 * (plane + 1));
}

TEST(EgaAdapterTest, ReadMode1ComparesColoursThroughDontCare) {
  EgaAdapter ega;
  const std::uint8_t colours[8] = {0, 5, 5, 7, 13, 5, 15, 1};
  // The eight pixels from x = 8 on share byte 1 of row 0, the leftmost in bit 7.
  for (int x = 0; x < 8; ++x) ega.SetPixelIndex(8 + x, 0, colours[x]);
  SetGcPort(ega, GcRegister::Mode, 0x08);
  SetGcPort(ega, GcRegister::ColourCompare, 5);
  // Colour 5 stands at pixels 1, 2 and 5: 0x40 + 0x20 + 0x04 = 0x64.
  EXPECT_EQ(ega.CpuRead(1), 0x64);  // pixels 1, 2, 5
  SetGcPort(ega, GcRegister::ColourDontCare, 0x07);
  // 13 is binary 1101 and equals 5 once plane 3 is left out, which adds pixel 4, bit 0x08.
  EXPECT_EQ(ega.CpuRead(1), 0x6C);  // plane 3 ignored: 13 matches too
  SetGcPort(ega, GcRegister::ColourDontCare, 0x00);
  // With no plane compared, each pixel counts as a match.
  EXPECT_EQ(ega.CpuRead(1), 0xFF);
  EXPECT_EQ(ega.Latch(2), ega.planes[2][1]);
}

TEST(EgaAdapterTest, AttributeControllerFlipFlopAndInputStatusReset) {
  EgaAdapter ega;
  ega.palette_dirty = false;
  // Port 0x3C0 takes index and data in turn; this read makes the next write an index.
  ega.PortRead(0x3DA);
  ega.PortWrite(0x3C0, 3);
  ega.PortWrite(0x3C0, 0x7F);  // 6 bits kept
  EXPECT_EQ(ega.Palette(3), 0x3F);
  EXPECT_TRUE(ega.palette_dirty);
  // An index left without its data: reading 0x3DA makes the next write an
  // index again.
  ega.PortWrite(0x3C0, 5);
  ega.PortRead(0x3DA);
  ega.PortWrite(0x3C0, 2);
  ega.PortWrite(0x3C0, 0x11);
  EXPECT_EQ(ega.Palette(2), 0x11);
  // Without the read of 0x3DA the 2 would have gone into register 5 as its data.
  EXPECT_EQ(ega.Palette(5), 5);
  // Input status 1 shows retrace coming and going.
  EXPECT_NE(ega.PortRead(0x3DA) & 0x08, ega.PortRead(0x3DA) & 0x08);
}

TEST(EgaAdapterTest, DacTakesThreeComponentsAndMovesOn) {
  EgaAdapter ega;
  EXPECT_EQ(ega.Dac(20), (std::array<std::uint8_t, 3>{42, 21, 0}));  // brown
  EXPECT_EQ(ega.Dac(63), (std::array<std::uint8_t, 3>{63, 63, 63}));
  ega.palette_dirty = false;
  ega.PortWrite(0x3C8, 10);
  // Six writes fill two entries, as the index moves on after each third one. Only six bits are
  // kept, so 0xFF reads back as 63.
  for (const std::uint8_t v : {63, 0, 21, 42, 0xFF, 1}) ega.PortWrite(0x3C9, v);
  EXPECT_EQ(ega.Dac(10), (std::array<std::uint8_t, 3>{63, 0, 21}));
  EXPECT_EQ(ega.Dac(11), (std::array<std::uint8_t, 3>{42, 63, 1}));
  EXPECT_TRUE(ega.palette_dirty);
  ega.ResetDac();
  // Back to the default for 10, binary 001010: bit 1 gives green 42, bit 3 gives blue 21.
  EXPECT_EQ(ega.Dac(10), (std::array<std::uint8_t, 3>{0, 42, 21}));
}

}  // namespace
}  // namespace kv::machine
