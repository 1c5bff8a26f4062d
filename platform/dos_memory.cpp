// SPDX-License-Identifier: Apache-2.0
#include "platform/dos_memory.h"

#include <algorithm>

#include "machine/machine.h"

namespace kv::platform {

namespace {

// A memory control block fills the paragraph before its block: byte 0 the
// type ('M' another block follows, 'Z' the last), word 1 the owner (0 free,
// otherwise the owning program's segment; the pool's own segment stands for
// the station), word 3 the block's size in paragraphs.
constexpr std::uint8_t kMidBlock = 'M';
constexpr std::uint8_t kLastBlock = 'Z';
constexpr std::uint16_t kFreeOwner = 0x0000;
constexpr std::uint16_t kProgramOwner = kPoolSegment;
constexpr std::uint32_t kTypeByte = 0;
constexpr std::uint32_t kOwnerWord = 1;
constexpr std::uint32_t kSizeWord = 3;
constexpr std::uint16_t kVideoSegment = machine::kVideoWindow / 16;
constexpr std::uint32_t kParagraphsPerKib = 64;

// One past the pool's last paragraph, as laid out by ResetMemoryPool.
std::uint32_t pool_end = kPoolSegment;

struct Mcb {
  std::uint16_t segment = 0;  // of the control block itself
  std::uint8_t type = 0;
  std::uint16_t owner = 0;
  std::uint16_t size = 0;
  std::uint16_t BlockSegment() const { return static_cast<std::uint16_t>(segment + 1); }
  std::uint32_t Next() const { return std::uint32_t{segment} + 1 + size; }
};

machine::Memory& PoolMemory() {
  return machine::Bound().memory;
}

Mcb ReadMcb(std::uint16_t segment) {
  const machine::Memory& memory = PoolMemory();
  const std::uint32_t linear = std::uint32_t{segment} * 16;
  return Mcb{segment, memory.bytes[linear + kTypeByte], memory.Word(linear + kOwnerWord),
             memory.Word(linear + kSizeWord)};
}

void WriteMcb(const Mcb& mcb) {
  machine::Memory& memory = PoolMemory();
  const std::uint32_t linear = std::uint32_t{mcb.segment} * 16;
  memory.bytes[linear + kTypeByte] = mcb.type;
  memory.SetWord(linear + kOwnerWord, mcb.owner);
  memory.SetWord(linear + kSizeWord, mcb.size);
}

// A control block that may be trusted: a known type, the block inside the
// pool, and 'Z' exactly at the pool's end.
bool Sound(const Mcb& mcb) {
  if (mcb.type != kMidBlock && mcb.type != kLastBlock) return false;
  if (mcb.Next() > pool_end) return false;
  return (mcb.type == kLastBlock) == (mcb.Next() == pool_end);
}

// Joins the free blocks that follow a free block into it.
void AbsorbFreeSuccessors(Mcb& mcb) {
  while (mcb.type == kMidBlock) {
    const Mcb next = ReadMcb(static_cast<std::uint16_t>(mcb.Next()));
    if (!Sound(next) || next.owner != kFreeOwner) break;
    mcb.size = static_cast<std::uint16_t>(mcb.size + 1 + next.size);
    mcb.type = next.type;
  }
  WriteMcb(mcb);
}

}  // namespace

AllocationResult AllocateParagraphs(std::uint16_t paragraphs) {
  AllocationResult result;
  std::uint32_t segment = kPoolSegment;
  while (segment < pool_end) {
    Mcb mcb = ReadMcb(static_cast<std::uint16_t>(segment));
    // A damaged chain grants nothing, as DOS refuses with "memory control
    // blocks destroyed".
    if (!Sound(mcb)) return AllocationResult{false, 0, 0};
    if (mcb.owner == kFreeOwner) {
      AbsorbFreeSuccessors(mcb);
      if (mcb.size >= paragraphs) {
        if (mcb.size > paragraphs) {
          // The rest becomes a free block of its own behind a new control
          // block (possibly of no paragraphs at all).
          const Mcb rest{static_cast<std::uint16_t>(mcb.segment + 1 + paragraphs), mcb.type,
                         kFreeOwner, static_cast<std::uint16_t>(mcb.size - paragraphs - 1)};
          WriteMcb(rest);
          mcb.type = kMidBlock;
          mcb.size = paragraphs;
        }
        mcb.owner = kProgramOwner;
        WriteMcb(mcb);
        return AllocationResult{true, mcb.BlockSegment(), 0};
      }
      result.largest_free_paragraphs = std::max(result.largest_free_paragraphs, mcb.size);
    }
    segment = mcb.Next();
  }
  return result;
}

bool ReleaseParagraphs(std::uint16_t segment) {
  std::uint32_t at = kPoolSegment;
  std::uint32_t previous_free = 0;  // segment of a free block just before, 0 none
  while (at < pool_end) {
    Mcb mcb = ReadMcb(static_cast<std::uint16_t>(at));
    if (!Sound(mcb)) return false;
    if (mcb.BlockSegment() == segment) {
      if (mcb.owner == kFreeOwner) return false;
      mcb.owner = kFreeOwner;
      AbsorbFreeSuccessors(mcb);
      if (previous_free != 0) {
        Mcb before = ReadMcb(static_cast<std::uint16_t>(previous_free));
        AbsorbFreeSuccessors(before);
      }
      return true;
    }
    if (mcb.BlockSegment() > segment) return false;
    previous_free = mcb.owner == kFreeOwner ? at : 0;
    at = mcb.Next();
  }
  return false;
}

void ResetMemoryPool() {
  const std::uint32_t wanted = machine::Bound().pool_kib * kParagraphsPerKib;
  const std::uint32_t room = kVideoSegment - kPoolSegment;
  // At least the one control block, which then heads an empty block.
  const std::uint32_t paragraphs = std::clamp<std::uint32_t>(wanted, 1, room);
  pool_end = kPoolSegment + paragraphs;
  WriteMcb(Mcb{kPoolSegment, kLastBlock, kFreeOwner, static_cast<std::uint16_t>(paragraphs - 1)});
}

}  // namespace kv::platform
