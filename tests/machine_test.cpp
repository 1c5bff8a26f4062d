// SPDX-License-Identifier: Apache-2.0
#include "machine/machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "machine/character_rom.h"

namespace kv::machine {
namespace {

// Checks the emulated PC at the level of memory bytes, ports and interrupt vectors. The tests go
// through the machine's own byte and port access and then look at the adapter's planes, the BIOS
// data or the dirty flag behind it. Each test gets a freshly powered-on machine from the fixture,
// held by pointer so that a test can replace it with a new one.
class MachineCoreTest : public ::testing::Test {
 protected:
  std::unique_ptr<Machine> pc = std::make_unique<Machine>();
};

TEST_F(MachineCoreTest, PowerOnState) {
  const Memory& m = pc->memory;
  EXPECT_EQ(m.bytes[0x449], 0x03);
  EXPECT_EQ(pc->video.Mode(), VideoMode::Text80x25);
  // These two words are the head and tail of the BIOS keyboard buffer; equal values mean it is
  // empty.
  EXPECT_EQ(m.Word(0x41A), 0x1E);
  EXPECT_EQ(m.Word(0x41C), 0x1E);
  EXPECT_TRUE(pc->keyboard.Empty());
  for (std::uint32_t cell = 0; cell < 80 * 25; ++cell) {
    // The low byte 0x20 is a space and the high byte 0x07 is light grey on black.
    ASSERT_EQ(m.Word(kTextScreen + 2 * cell), 0x0720) << cell;
  }
  EXPECT_EQ(pc->video.CursorRow(), 0);
  EXPECT_EQ(pc->video.CursorColumn(), 0);
  EXPECT_EQ(pc->InterruptVector(0x43), kGlyphs8Address);
  // A vector takes four bytes, offset first and then segment, so 0x43 lies at 0x10C and holds
  // C000:0000.
  EXPECT_EQ(m.Word(0x43 * 4), 0x0000);
  EXPECT_EQ(m.Word(0x43 * 4 + 2), 0xC000);
  const auto at = [&](FarPointer p) { return m.bytes.begin() + p.Linear(); };
  EXPECT_TRUE(std::equal(Glyphs8().begin(), Glyphs8().end(), at(kGlyphs8Address)));
  EXPECT_TRUE(std::equal(Glyphs14().begin(), Glyphs14().end(), at(kGlyphs14Address)));
  EXPECT_TRUE(std::equal(Glyphs16().begin(), Glyphs16().end(), at(kGlyphs16Address)));
}

// Power-on memory is zero outside what the BIOS sets up, however the
// machine before it left its memory.
TEST_F(MachineCoreTest, MemoryIsClearedAtPowerOn) {
  // Steps of 999 bytes leave a mark in each 4 KB stretch of memory.
  for (std::uint32_t at = 0; at < pc->memory.bytes.size(); at += 999) pc->memory.bytes[at] = 0xA5;
  pc = std::make_unique<Machine>();
  const auto set_up = [](std::uint32_t at) {
    // Only the segment bytes are exempt, since the vector's offset is 0 anyway.
    return at == 0x43 * 4 + 2 || at == 0x43 * 4 + 3 ||  // vector 0x43
           (at >= kBiosDataArea && at < kBiosDataArea + 0x100) ||
           (at >= kTextScreen && at < kTextScreen + 80 * 25 * 2) ||
           (at >= kVideoRom && at < kVideoRom + 0x8000);
  };
  for (std::uint32_t at = 0; at < pc->memory.bytes.size(); ++at) {
    if (!set_up(at)) {
      ASSERT_EQ(pc->memory.bytes[at], 0) << at;
    }
  }
}

TEST_F(MachineCoreTest, VideoWindowBelongsToTheAdapterOnlyInGraphicsModes) {
  // Text mode: plain memory.
  pc->WriteByte(0xA0010, 0x5A);
  EXPECT_EQ(pc->memory.bytes[0xA0010], 0x5A);
  EXPECT_EQ(pc->ega.planes[0][0x10], 0);

  pc->video.SetMode(VideoMode::Graphics640x480);
  pc->ega.planes[1][0x20] = 0xF0;
  pc->PortWrite(0x3CE, 4);  // read map select: plane 1
  pc->PortWrite(0x3CF, 1);
  // A read returns the selected plane but also loads the latches, which the write below depends
  // on.
  EXPECT_EQ(pc->ReadByte(0xA0020), 0xF0);
  EXPECT_EQ(pc->ega.Latch(1), 0xF0);
  // Write mode 2, bit mask 0x0F: colour 9 in the low pixels, the latched
  // high pixels kept.
  pc->PortWrite(0x3CE, 5);
  pc->PortWrite(0x3CF, 2);
  pc->PortWrite(0x3CE, 8);
  pc->PortWrite(0x3CF, 0x0F);
  // Colour 9 is binary 1001, so planes 0 and 3 get ones under the mask and plane 1 gets zeros
  // there. Plane 1 keeps 0xF0 because its high bits come from the latch.
  pc->WriteByte(0xA0020, 9);
  EXPECT_EQ(pc->ega.planes[0][0x20], 0x0F);
  EXPECT_EQ(pc->ega.planes[1][0x20], 0xF0);
  EXPECT_EQ(pc->ega.planes[3][0x20], 0x0F);
  EXPECT_EQ(pc->memory.bytes[0xA0020], 0);
}

TEST_F(MachineCoreTest, TextScreenWritesMarkItDirtyAndRomIgnoresWrites) {
  pc->text_dirty = false;
  // The screen is 4000 bytes long, so offset 4000 is the first outside it and 3999, written next,
  // the last inside.
  pc->WriteByte(kTextScreen + 80 * 25 * 2, 1);  // just past the screen
  EXPECT_FALSE(pc->text_dirty);
  pc->WriteByte(kTextScreen + 80 * 25 * 2 - 1, 0x1E);
  EXPECT_TRUE(pc->text_dirty);
  EXPECT_EQ(pc->ReadByte(kTextScreen + 80 * 25 * 2 - 1), 0x1E);

  const std::uint8_t glyph_byte = pc->ReadByte(kGlyphs16Address.Linear() + 'A' * 16 + 5);
  // The complement differs from the old byte in every bit, so a write that got through could not
  // go unnoticed.
  pc->WriteByte(kGlyphs16Address.Linear() + 'A' * 16 + 5, static_cast<std::uint8_t>(~glyph_byte));
  EXPECT_EQ(pc->ReadByte(kGlyphs16Address.Linear() + 'A' * 16 + 5), glyph_byte);
}

TEST_F(MachineCoreTest, PortsAndInterruptVectors) {
  pc->PortWrite(0x3CE, 8);
  pc->PortWrite(0x3CF, 0x81);
  EXPECT_EQ(pc->ega.Gc(GcRegister::BitMask), 0x81);
  EXPECT_EQ(pc->PortRead(0x3CF), 0x81);
  EXPECT_EQ(pc->PortRead(0x60), 0xFF);
  pc->PortWrite(0x3C0, 4);  // index; the flip-flop now expects data
  pc->PortRead(0x3DA);      // back to index
  pc->PortWrite(0x3C0, 1);
  pc->PortWrite(0x3C0, 0x2A);
  EXPECT_EQ(pc->ega.Palette(1), 0x2A);
  // Had the read of 0x3DA not reset the flip-flop, the 1 would have gone in as data for register
  // 4.
  EXPECT_EQ(pc->ega.Palette(4), 4);

  pc->SetInterruptVector(0x1C, FarPointer{0x1234, 0xF000});
  // Vector 0x1C starts at 0x1C * 4 = 0x70.
  EXPECT_EQ(pc->memory.Word(0x70), 0x1234);
  EXPECT_EQ(pc->memory.Word(0x72), 0xF000);
  EXPECT_EQ(pc->InterruptVector(0x1C), (FarPointer{0x1234, 0xF000}));
}

TEST_F(MachineCoreTest, BindSelectsTheMachineOfTheServices) {
  Bind(pc.get());
  EXPECT_EQ(&Bound(), pc.get());
  // The binding is a plain pointer, so it is cleared before the fixture destroys the machine.
  Bind(nullptr);
}

}  // namespace
}  // namespace kv::machine
