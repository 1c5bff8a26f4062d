// One task on the graphics screen: the picture, the answer loop and the
// verdict.
#pragma once

#include <cstdint>

#include "memory/paragraph_allocator.h"

namespace kv::program {

// Shows the task record in the block as answer-sheet entry task_index and
// fills the entry's Outcome and Seconds; TestSeconds grows by the task's
// seconds. 0, or -1 to abandon the test (Esc, a graphics failure).
std::int16_t PresentTask(FarBlock record, std::int16_t task_index);

void ResetTaskScreen();

}  // namespace kv::program
