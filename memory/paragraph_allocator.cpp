// SPDX-License-Identifier: Apache-2.0
#include "memory/paragraph_allocator.h"

#include "platform/dos_memory.h"
#include "platform/graphics_kernel.h"

namespace kv::program {

namespace {

// More than any request can be: the refusal reports the largest free block.
constexpr std::uint16_t kLargestRequest = 0xFFFF;
// 16 × 65535 bytes and more do not fit a 16-bit paragraph count.
constexpr std::uint32_t kFirstRefusedBytes = 16u * 65535u;

std::uint16_t AskLargestFree() {
  return platform::AllocateParagraphs(kLargestRequest).largest_free_paragraphs;
}

}  // namespace

FarBlock AllocParagraphs(std::uint32_t bytes) {
  if (bytes >= kFirstRefusedBytes) {
    FreeParagraphs = AskLargestFree();
    return NoBlock;
  }
  // One paragraph more than the whole paragraphs in the count, even for a
  // multiple of 16.
  const auto paragraphs = static_cast<std::uint16_t>((bytes >> 4) + 1);
  const platform::AllocationResult result = platform::AllocateParagraphs(paragraphs);
  if (!result.granted) {
    FreeParagraphs = result.largest_free_paragraphs;
    return NoBlock;
  }
  FreeParagraphs = AskLargestFree();
  return FarBlock{0, result.segment};
}

void ReleaseBlock(FarBlock block) {
  platform::ReleaseParagraphs(block.segment);
}

void* KernelMemRequest(std::uint16_t bytes) {
  const FarBlock block = AllocParagraphs(bytes);
  if (IsNoBlock(block)) return nullptr;
  return platform::HostPointer(block);
}

// The byte count is not needed: the block is known by its paragraph.
void KernelMemRelease(void* block, std::uint16_t /*bytes*/) {
  if (block == nullptr) return;
  const std::uint8_t* base = platform::HostPointer(FarBlock{0, 0});
  const auto* at = static_cast<const std::uint8_t*>(block);
  if (at < base) return;
  const auto linear = static_cast<std::uint32_t>(at - base);
  const auto segment = static_cast<std::uint32_t>(linear / 16);
  if (linear % 16 != 0 || segment > 0xFFFF) return;
  ReleaseBlock(FarBlock{0, static_cast<std::uint16_t>(segment)});
}

void InstallKernelMemoryHooks() {
  platform::SetGraphicsMemoryHooks(KernelMemRequest, KernelMemRelease);
}

void ResetParagraphAllocator() {
  FreeParagraphs = 0;
}

}  // namespace kv::program
