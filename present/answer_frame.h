// SPDX-License-Identifier: Apache-2.0
// The animated dashed frame that marks the offered answer region until a
// key or the end of the task's time, over saved and restored edges; its
// polling loop drives the task clock.
#pragma once

#include <cstdint>

#include "library/task_record.h"
#include "memory/paragraph_allocator.h"

namespace kv::program {

inline constexpr std::int16_t EdgesSave = 789;
inline constexpr std::int16_t EdgesRestore = 234;

// The save buffer of the current frame: four image blobs (left column,
// right column, top row, bottom row), or NoBlock when the last save got no
// memory. After a restore it still names the released block.
inline FarBlock FrameEdgesSave = NoBlock;

// The KeyCode of the key that ended the frame (removed from the keyboard),
// or -1 when the task's time is used up (a waiting key stays waiting).
std::int16_t RunAnswerFrame(const ChoiceRect& rect);

// EdgesSave: the picture under the four edges into a new block;
// EdgesRestore: put back and the block released; other codes: nothing.
// Edges off the screen are clipped to it, the block holds only what is
// on it.
void FrameEdges(const ChoiceRect& rect, std::int16_t code);

void ResetAnswerFrame();

}  // namespace kv::program
