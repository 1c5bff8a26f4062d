// SPDX-License-Identifier: Apache-2.0
// Previews of tasks: the picture the station shows for a task once its
// title screen has gone, drawn by the station's own code on an emulated
// PC of its own, and the same picture with the answer regions outlined.
#pragma once

#include "common/outcome.h"
#include "library/task_record.h"
#include "machine/frame.h"

namespace kv::tools {

// The task picture as the monitor shows it, or why graphics cannot be
// initialised for it.
common::Outcome<machine::Frame> RenderTaskPicture(const program::TaskRecord& record);

// The picture with each answer region's rectangle outlined in a dashed
// yellow line, the correct one in a thick dashed green line, and each
// region's number (from 0) in its top left corner.
machine::Frame MarkRegions(machine::Frame frame, const program::TaskRecord& record);

}  // namespace kv::tools
