// SPDX-License-Identifier: Apache-2.0
#include "platform/dos_memory.h"

#include <gtest/gtest.h>

#include <vector>

#include "machine/machine.h"
#include "tests/support/machine_fixture.h"

namespace kv::platform {
namespace {

// Checks the DOS memory allocator by the control blocks it leaves in the machine's memory, not
// just by what its calls return. Each test lays out a fresh pool, allocates or releases
// paragraphs, then walks the chain of blocks or looks at the call results. Sizes count 16-byte
// paragraphs without the one-paragraph control block in front, so a block of n paragraphs takes n
// + 1 from the pool. Allocator and tests share the same memory, so a test can also damage a block
// and see how the next call takes it.
struct Block {
  char type = 0;
  bool used = false;
  std::uint16_t size = 0;
  friend bool operator==(const Block&, const Block&) = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it has to stay in
// the namespace of Block.
void PrintTo(const Block& b, std::ostream* os) {
  *os << b.type << (b.used ? " used " : " free ") << b.size;
}

class DosMemoryTest : public testing::MachineTest {
 protected:
  // The chain as it stands in memory, from the pool's first control block.
  std::vector<Block> Chain() {
    std::vector<Block> blocks;
    std::uint32_t segment = kPoolSegment;
    // The bound ends the walk even if a damaged chain never reaches a block of another type than
    // 'M'.
    for (int guard = 0; guard < 1000; ++guard) {
      const std::uint32_t at = segment * 16;
      // A control block holds its type at byte 0, the owner word at byte 1 and the size word at
      // byte 3. Owner 0 means free.
      const Block block{static_cast<char>(pc().memory.bytes[at]), pc().memory.Word(at + 1) != 0,
                        pc().memory.Word(at + 3)};
      blocks.push_back(block);
      if (block.type != 'M') break;
      // One paragraph for the control block itself, then its data; the next control block follows
      // directly.
      segment += 1 + block.size;
    }
    return blocks;
  }

  void Pool(std::uint32_t kib) {
    // The size has to be set first, because the reset builds the chain from it.
    pc().pool_kib = kib;
    ResetMemoryPool();
  }
};

TEST_F(DosMemoryTest, ThePoolIsOneFreeBlockOfTheMachinesSize) {
  Pool(560);
  // One KiB is 64 paragraphs, and one of them goes to the control block: 560 * 64 - 1 = 35839.
  EXPECT_EQ(Chain(), (std::vector<Block>{{'Z', false, 560 * 64 - 1}}));
  // Never into the video window at segment 0xA000.
  Pool(1024);
  EXPECT_EQ(Chain(), (std::vector<Block>{{'Z', false, 0xA000 - kPoolSegment - 1}}));
  Pool(0);
  EXPECT_EQ(Chain(), (std::vector<Block>{{'Z', false, 0}}));
  // An empty pool still has its last block, of size 0, so the walk finds an end and the refusal
  // reports 0.
  const AllocationResult refused = AllocateParagraphs(1);
  EXPECT_FALSE(refused.granted);
  EXPECT_EQ(refused.largest_free_paragraphs, 0);
}

TEST_F(DosMemoryTest, FirstFitSplitsAndReleaseMergesNeighbours) {
  Pool(64);  // 4096 paragraphs
  const AllocationResult a = AllocateParagraphs(100);
  const AllocationResult b = AllocateParagraphs(50);
  const AllocationResult c = AllocateParagraphs(10);
  ASSERT_TRUE(a.granted && b.granted && c.granted);
  EXPECT_EQ(a.segment, kPoolSegment + 1);
  EXPECT_EQ(b.segment, kPoolSegment + 1 + 101);
  EXPECT_EQ(c.segment, kPoolSegment + 1 + 101 + 51);
  // The rest is 4096 - 101 - 51 - 11 = 3933 paragraphs, of which one becomes the control block of
  // the free tail.
  EXPECT_EQ(Chain(), (std::vector<Block>{
                         {'M', true, 100}, {'M', true, 50}, {'M', true, 10}, {'Z', false, 3932}}));

  EXPECT_TRUE(ReleaseParagraphs(a.segment));
  // First fit: the hole at the start, split.
  const AllocationResult d = AllocateParagraphs(30);
  EXPECT_EQ(d.segment, a.segment);
  // Splitting costs a paragraph: the hole of 100 becomes 30 used, a new control block and 69 free.
  EXPECT_EQ(Chain(), (std::vector<Block>{{'M', true, 30},
                                         {'M', false, 69},
                                         {'M', true, 50},
                                         {'M', true, 10},
                                         {'Z', false, 3932}}));

  // A block that does not fit the hole goes behind the last block.
  const AllocationResult e = AllocateParagraphs(70);
  EXPECT_EQ(e.segment, c.segment + 11);

  // The 50 joins the free 69 before it.
  EXPECT_TRUE(ReleaseParagraphs(b.segment));
  // The control block between the two is won back as well: 69 + 1 + 50 = 120.
  EXPECT_EQ(Chain(), (std::vector<Block>{{'M', true, 30},
                                         {'M', false, 120},
                                         {'M', true, 10},
                                         {'M', true, 70},
                                         {'Z', false, 3861}}));
  // The 10 joins both its free neighbours.
  EXPECT_TRUE(ReleaseParagraphs(c.segment));
  EXPECT_TRUE(ReleaseParagraphs(e.segment));
  // The release of c gives 120 + 1 + 10 = 131, that of e then 131 + 1 + 70 + 1 + 3861 = 4064. The
  // merged block has swallowed the last one and so must carry its 'Z', or the chain would run on.
  EXPECT_EQ(Chain(), (std::vector<Block>{{'M', true, 30}, {'Z', false, 4064}}));
  EXPECT_TRUE(ReleaseParagraphs(d.segment));
  EXPECT_EQ(Chain(), (std::vector<Block>{{'Z', false, 4095}}));
}

TEST_F(DosMemoryTest, RefusalReportsTheLargestFreeBlock) {
  Pool(64);
  const AllocationResult a = AllocateParagraphs(1000);
  const AllocationResult b = AllocateParagraphs(10);
  ASSERT_TRUE(a.granted && b.granted);
  ASSERT_TRUE(ReleaseParagraphs(a.segment));
  // Free now: 1000 at the start, 4095 - 1012 at the end.
  const AllocationResult refused = AllocateParagraphs(0xFFFF);
  EXPECT_FALSE(refused.granted);
  EXPECT_EQ(refused.largest_free_paragraphs, 4095 - 1012);

  // An exact fit takes the whole block, without a split.
  const AllocationResult exact = AllocateParagraphs(4095 - 1012);
  ASSERT_TRUE(exact.granted);
  EXPECT_EQ(Chain().back(), (Block{'Z', true, 4095 - 1012}));
  // With the tail taken only the hole of 1000 is left, one paragraph short of the request.
  EXPECT_EQ(AllocateParagraphs(1001).largest_free_paragraphs, 1000);
}

TEST_F(DosMemoryTest, ReleaseTakesOnlyTheStartOfAnAllocatedBlock) {
  Pool(64);
  const AllocationResult a = AllocateParagraphs(20);
  ASSERT_TRUE(a.granted);
  const std::vector<Block> before = Chain();
  // In turn: inside the block, its control block, the start of the free block behind it (20 + 1
  // paragraphs on), and segments that begin no block of this pool.
  for (const std::uint16_t segment :
       {std::uint16_t(a.segment + 1), std::uint16_t(a.segment - 1), std::uint16_t(a.segment + 21),
        std::uint16_t(0), std::uint16_t(0x9000), std::uint16_t(0xFFFF)}) {
    EXPECT_FALSE(ReleaseParagraphs(segment)) << segment;
  }
  EXPECT_EQ(Chain(), before);
  EXPECT_TRUE(ReleaseParagraphs(a.segment));
  EXPECT_FALSE(ReleaseParagraphs(a.segment));  // already free
}

TEST_F(DosMemoryTest, ADamagedChainGrantsNothing) {
  Pool(64);
  const AllocationResult a = AllocateParagraphs(20);
  ASSERT_TRUE(a.granted);
  // Neither 'M' nor 'Z', so the walk cannot go on past the first block.
  pc().memory.bytes[(a.segment + 20) * 16] = 'X';  // the next control block
  EXPECT_FALSE(AllocateParagraphs(1).granted);
  EXPECT_FALSE(ReleaseParagraphs(a.segment + 21));
  // A size running past the pool's end.
  Pool(64);
  // Writes the size word of the first control block: 0x9000 paragraphs in a pool that has only
  // 4096.
  pc().memory.SetWord(kPoolSegment * 16 + 3, 0x9000);
  EXPECT_FALSE(AllocateParagraphs(1).granted);
}

}  // namespace
}  // namespace kv::platform
