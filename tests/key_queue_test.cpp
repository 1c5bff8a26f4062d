/*
 * Checks that KeyQueue holds at most 15 keys and hands them to the machine's keyboard in order,
 * the next one only once the last was taken.
 */
#include "host/key_queue.h"

#include <gtest/gtest.h>

#include <memory>

#include "machine/machine.h"

namespace kv::host {
namespace {

TEST(KeyQueueTest, ABurstReachesTheBufferOneKeyAtATime) {
  auto pc = std::make_unique<machine::Machine>();
  KeyQueue queue;
  EXPECT_FALSE(queue.Deliver(*pc));
  // Keys 16 to 20 are refused and do not turn up later.
  for (machine::KeyCode key = 1; key <= 20; ++key) EXPECT_EQ(queue.Add(key), key <= 15) << key;
  for (machine::KeyCode key = 1; key <= 15; ++key) {
    ASSERT_TRUE(queue.Deliver(*pc));
    EXPECT_TRUE(queue.Deliver(*pc));  // the buffer holds one already: nothing more
    EXPECT_EQ(pc->keyboard.Count(), 1);
    EXPECT_EQ(pc->keyboard.Pop(), key);
  }
  EXPECT_TRUE(queue.empty());
  EXPECT_FALSE(queue.Deliver(*pc));
}

}  // namespace
}  // namespace kv::host
