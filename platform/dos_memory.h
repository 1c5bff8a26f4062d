// SPDX-License-Identifier: Apache-2.0
// DOS memory: a chain of memory control blocks in conventional memory, as
// DOS keeps it. Each block is preceded by a 16-byte control block ('M', or
// 'Z' for the last; owner word, 0 free; size word in paragraphs). The pool
// starts at kPoolSegment and holds Machine::pool_kib KiB, at most up to the
// video window.
#pragma once

#include <cstdint>

namespace kv::platform {

inline constexpr std::uint16_t kPoolSegment = 0x0800;

struct AllocationResult {
  bool granted = false;
  std::uint16_t segment = 0;                  // first paragraph of the block
  std::uint16_t largest_free_paragraphs = 0;  // on refusal
};

// Allocate n paragraphs (first fit, as DOS does by default).
AllocationResult AllocateParagraphs(std::uint16_t paragraphs);
// Release the block that starts at this segment; false for a segment that
// is not an allocated block.
bool ReleaseParagraphs(std::uint16_t segment);

// Lays the pool out anew from the bound machine's pool_kib (tests, start).
void ResetMemoryPool();

}  // namespace kv::platform
