// SPDX-License-Identifier: Apache-2.0
// One task on the graphics screen: the picture, the answer loop and the
// verdict.
#pragma once

#include <cstdint>

#include "library/task_record.h"
#include "memory/paragraph_allocator.h"

namespace kv::program {

// 0 until just before the run's first graphics initialisation, 1 from
// then on: graphics are closed before each initialisation but the first.
inline std::int16_t GraphicsOpen = 0;

// Shows the task record in the block (LoadedRecordBytes long) as
// answer-sheet entry task_index and fills the entry's Outcome and Seconds;
// TestSeconds grows by the task's seconds. 0, or -1 to abandon the test
// (Esc, a graphics failure, a record that cannot be shown).
std::int16_t PresentTask(FarBlock record, std::int16_t task_index);

// The text centred both ways on (x, y) in the current colour, default font
// at the size; afterwards the default font at size 1 and the justification
// as before.
void DrawCentredText(std::int16_t x, std::int16_t y, std::int16_t size, const char* text);

// The verdict banner: a filled ellipse across the middle of the screen in
// the fill style the caller set, the text large in the largest colour.
void DrawVerdict(const char* text);

// After a graphics initialisation in the mode: GlyphTable from the
// adapter's character table vector, GlyphHeight for the mode (kept for a
// mode outside 0-2).
void SelectGlyphTable(std::int16_t graphics_mode);

// The task picture: the task's palette on a cleared screen, then its
// images and text lines in record order (also what kvaltool previews).
void DrawTaskPicture(const TaskRecord& record);

void ResetTaskScreen();

}  // namespace kv::program
