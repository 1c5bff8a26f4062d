// SPDX-License-Identifier: Apache-2.0
#include "memory/paragraph_allocator.h"

#include <gtest/gtest.h>

#include "machine/machine.h"
#include "platform/dos_memory.h"
#include "tests/support/machine_fixture.h"

namespace kv::program {
namespace {

// The 64 KiB pool has 4096 paragraphs of 16 bytes, and the control block takes one of them. Set
// pool_kib before the pool is reset, since the reset lays it out anew.
class ParagraphAllocatorTest : public testing::MachineTest {
 protected:
  ParagraphAllocatorTest() {
    pc().pool_kib = 64;  // one free block of 4095 paragraphs
    platform::ResetMemoryPool();
    ResetParagraphAllocator();
  }
  // The size word of the block's control block.
  std::uint16_t SizeOf(FarBlock block) {
    // The control block fills the paragraph just below the block, and its size word lies at byte
    // 3. For segment 0x1000 that is address 0xFFF3.
    return pc().memory.Word((std::uint32_t{block.segment} - 1) * 16 + 3);
  }
  static constexpr std::uint16_t kWholePool = 4095;
};

// The count is bytes / 16 + 1: 15 gives 1, 16 gives 2, and 65535 gives 4096. That last block
// exceeds the fixture's pool, hence the 128 KiB here.
TEST_F(ParagraphAllocatorTest, AlwaysOneParagraphMoreThanTheWholeParagraphs) {
  struct Case {
    std::uint32_t bytes;
    std::uint16_t paragraphs;
  };
  for (const Case c : {Case{0, 1}, Case{15, 1}, Case{16, 2}, Case{4095, 256}, Case{4096, 257},
                       Case{65535, 4096}}) {
    pc().pool_kib = 128;
    platform::ResetMemoryPool();
    const FarBlock block = AllocParagraphs(c.bytes);
    ASSERT_FALSE(IsNoBlock(block)) << c.bytes;
    EXPECT_EQ(block.offset, 0);
    EXPECT_EQ(SizeOf(block), c.paragraphs) << c.bytes;
  }
}

TEST_F(ParagraphAllocatorTest, AGrantedRequestRecordsWhatIsLeftAfterIt) {
  EXPECT_EQ(FreeParagraphs, 0);
  const FarBlock first = AllocParagraphs(4096);
  EXPECT_EQ(first.segment, platform::kPoolSegment + 1);
  // 4096 bytes make 257 paragraphs, and the control block adds one. The 100 bytes below cost 7 + 1
  // = 8.
  EXPECT_EQ(FreeParagraphs, kWholePool - 258);
  const FarBlock second = AllocParagraphs(100);
  EXPECT_EQ(FreeParagraphs, kWholePool - 258 - 8);
  ReleaseBlock(first);
  EXPECT_EQ(FreeParagraphs, kWholePool - 266);  // a release is no attempt
  AllocParagraphs(0);
  EXPECT_EQ(FreeParagraphs, kWholePool - 266);  // the hole of 257 is not the largest
  ReleaseBlock(second);
}

TEST_F(ParagraphAllocatorTest, ARefusalGivesNoBlockAndTheLargestFreeBlock) {
  // Leave exactly 300 paragraphs: 4095 - 3794 - 1.
  ASSERT_FALSE(IsNoBlock(AllocParagraphs(3793 * 16)));
  ASSERT_EQ(FreeParagraphs, 300);
  const FarBlock refused = AllocParagraphs(300 * 16);  // 301 paragraphs
  EXPECT_EQ(refused.offset, 0xFFFF);
  EXPECT_EQ(refused.segment, 0xF000);
  EXPECT_EQ(FreeParagraphs, 300);
  EXPECT_FALSE(IsNoBlock(AllocParagraphs(299 * 16)));  // 300 paragraphs: all of it
  EXPECT_EQ(FreeParagraphs, 0);
}

TEST_F(ParagraphAllocatorTest, CountsBeyondSixteenBitParagraphsAreRefused) {
  // The first value needs 65535 paragraphs, which fits 16 bits but not the pool. The others would
  // wrap: 16 * 65536 needs 65537, which cut to 16 bits is a request for 1 and would be granted.
  for (const std::uint32_t bytes : {16u * 65535u - 1u, 16u * 65535u, 16u * 65536u, 0xFFFFFFFFu}) {
    // A marker value, so that the check shows the refusal itself wrote the count.
    FreeParagraphs = 7;
    EXPECT_TRUE(IsNoBlock(AllocParagraphs(bytes))) << bytes;
    EXPECT_EQ(FreeParagraphs, kWholePool) << bytes;
  }
}

TEST_F(ParagraphAllocatorTest, KernelHooksGiveHostPointersOrNull) {
  void* buffer = KernelMemRequest(4096);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer, platform::HostPointer(FarBlock{0, platform::kPoolSegment + 1}));
  EXPECT_EQ(FreeParagraphs, kWholePool - 258);
  // Released by its paragraph, whatever the count says.
  KernelMemRelease(buffer, 12345);
  // 0xFFF0 bytes need 4096 paragraphs, one more than the pool can give. The refusal then reports
  // all 4095 free, which proves the release.
  EXPECT_TRUE(IsNoBlock(AllocParagraphs(0xFFF0)));
  EXPECT_EQ(FreeParagraphs, kWholePool);

  ASSERT_FALSE(IsNoBlock(AllocParagraphs(4000 * 16)));
  EXPECT_EQ(KernelMemRequest(4096), nullptr);  // not NoBlock's address
  // 4001 paragraphs and a control block leave 93, too few for the 257 wanted.
  EXPECT_LT(FreeParagraphs, 257);
  KernelMemRelease(nullptr, 4096);
}

}  // namespace
}  // namespace kv::program
