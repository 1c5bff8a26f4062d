// SPDX-License-Identifier: Apache-2.0
// Memory blocks counted in 16-byte paragraphs, for the answer sheet, task
// records, the answer frame's save buffer and the graphics kernel's work
// buffer.
#pragma once

#include <cstdint>

#include "platform/far_memory.h"

namespace kv::program {

// A block: paragraph number in the segment word, offset 0.
using FarBlock = platform::FarPointer;

// The failure value: paragraph 0xF000, offset 0xFFFF. Callers test the
// offset alone.
inline constexpr FarBlock NoBlock{0xFFFF, 0xF000};
constexpr bool IsNoBlock(FarBlock block) {
  return block.offset == 0xFFFF;
}

// The largest free block in paragraphs after the most recent allocation
// attempt, granted or refused.
inline std::uint16_t FreeParagraphs = 0;

// (bytes >> 4) + 1 paragraphs, or NoBlock; counts of 16 × 65535 bytes or
// more are refused with NoBlock.
FarBlock AllocParagraphs(std::uint32_t bytes);
void ReleaseBlock(FarBlock block);

// The graphics kernel's memory hooks.
void* KernelMemRequest(std::uint16_t bytes);
void KernelMemRelease(void* block, std::uint16_t bytes);
// Makes them the kernel's hooks.
void InstallKernelMemoryHooks();

void ResetParagraphAllocator();

}  // namespace kv::program
