// SPDX-License-Identifier: Apache-2.0
#include "host/key_queue.h"

#include <gtest/gtest.h>

#include <memory>

#include "machine/memory.h"

namespace kv::host {
namespace {

// Members are initialised in the order they are declared, so memory must stay above buffer, which
// is built on it.
class KeyQueueTest : public ::testing::Test {
 protected:
  KeyQueueTest() { buffer.Reset(); }

  std::unique_ptr<machine::Memory> memory = std::make_unique<machine::Memory>();
  machine::KeyboardBuffer buffer{*memory};
  KeyQueue queue;
};

TEST_F(KeyQueueTest, KeysThatCameTogetherEnterOnePerLookInOrder) {
  for (const machine::KeyCode key : {0x0231, 0x0332, 0x1C0D}) ASSERT_TRUE(queue.Add(key));
  for (const machine::KeyCode key : {0x0231, 0x0332, 0x1C0D}) {
    // Each key is popped before the next look, so a count of 1 shows that a single call moves a
    // single key.
    ASSERT_TRUE(queue.EnterOne(buffer));
    EXPECT_EQ(buffer.Count(), 1);
    EXPECT_EQ(buffer.Pop(), key);
  }
  EXPECT_FALSE(queue.EnterOne(buffer));
  EXPECT_TRUE(buffer.Empty());
}

TEST_F(KeyQueueTest, TheQueueHoldsTwoHundredFiftySixKeysAndAPauseFillsTheBufferToFifteen) {
  for (int i = 0; i < 256; ++i) ASSERT_TRUE(queue.Add(static_cast<machine::KeyCode>(0x1E00 + i)));
  EXPECT_FALSE(queue.Add(0x011B));  // lost
  EXPECT_EQ(queue.Size(), 256u);
  // EnterAll empties the queue even though the buffer takes only the first 15 keys; the other 241
  // are dropped.
  queue.EnterAll(buffer);
  EXPECT_TRUE(queue.Empty());
  ASSERT_EQ(buffer.Count(), 15);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(buffer.Pop(), 0x1E00 + i);
}

}  // namespace
}  // namespace kv::host
