// SPDX-License-Identifier: Apache-2.0
#include "machine/keyboard_buffer.h"

#include <gtest/gtest.h>

#include <memory>

namespace kv::machine {
namespace {

// Exercises the key ring kept in emulated memory, both through the buffer's own calls and through
// the raw head and tail words. The buffer works on the same memory the tests read and write, so a
// word set directly changes what the next call sees. The memory is declared first because the
// buffer is built from it.
class KeyboardBufferTest : public ::testing::Test {
 protected:
  std::uint16_t Head() const { return memory->Word(kBiosDataArea + kKeyboardHead); }
  std::uint16_t Tail() const { return memory->Word(kBiosDataArea + kKeyboardTail); }

  std::unique_ptr<Memory> memory = std::make_unique<Memory>();
  KeyboardBuffer buffer{*memory};
};

TEST_F(KeyboardBufferTest, HoldsFifteenKeysInOrder) {
  buffer.Reset();
  EXPECT_TRUE(buffer.Empty());
  EXPECT_EQ(Head(), 0x1E);
  EXPECT_EQ(Tail(), 0x1E);
  for (int i = 0; i < 15; ++i) EXPECT_TRUE(buffer.Push(static_cast<KeyCode>(0x1E61 + i)));
  EXPECT_EQ(buffer.Count(), 15);
  EXPECT_FALSE(buffer.Push(0x011B));  // full: the key is lost
  EXPECT_EQ(buffer.Count(), 15);
  // The keys sit in the BIOS data area's slots.
  EXPECT_EQ(memory->Word(kBiosDataArea + 0x1E), 0x1E61);
  // Fifteen two-byte keys fill 0x1E to 0x3B, so the last sits at 0x1E + 14 * 2 = 0x3A. Slot 0x3C
  // stays free: with it filled, tail would equal head, as in an empty ring.
  EXPECT_EQ(memory->Word(kBiosDataArea + 0x3A), 0x1E61 + 14);
  for (int i = 0; i < 15; ++i) {
    EXPECT_EQ(buffer.Peek(), 0x1E61 + i);
    EXPECT_EQ(buffer.Pop(), 0x1E61 + i);
  }
  EXPECT_TRUE(buffer.Empty());
}

TEST_F(KeyboardBufferTest, PointersWrapFromTheLastSlotToTheFirst) {
  buffer.Reset();
  for (int i = 0; i < 14; ++i) {
    buffer.Push(0x0100);
    buffer.Pop();
  }
  EXPECT_EQ(Head(), 0x1E + 28);
  for (int i = 0; i < 15; ++i) ASSERT_TRUE(buffer.Push(static_cast<KeyCode>(i)));
  EXPECT_FALSE(buffer.Push(0xFFFF));
  EXPECT_EQ(Tail(), 0x1E + 26);  // wrapped past 0x3C
  EXPECT_EQ(buffer.Count(), 15);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(buffer.Pop(), i);
  EXPECT_TRUE(buffer.Empty());
}

TEST_F(KeyboardBufferTest, PutBackByThreeWritesGivesOneKey) {
  buffer.Reset();
  buffer.Push(0x1C0D);
  buffer.Push(0x011B);
  buffer.Pop();
  // Head goes back to the first slot and tail to the one after it, (0x20 - 0x1E) / 2 = 1 key, so
  // the unread 0x011B is dropped.
  memory->SetWord(kBiosDataArea + kKeyboardHead, 0x1E);
  memory->SetWord(kBiosDataArea + 0x1E, 0x0231);
  memory->SetWord(kBiosDataArea + kKeyboardTail, 0x20);
  EXPECT_EQ(buffer.Count(), 1);
  EXPECT_EQ(buffer.Pop(), 0x0231);
  EXPECT_TRUE(buffer.Empty());
}

}  // namespace
}  // namespace kv::machine
