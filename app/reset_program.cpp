// SPDX-License-Identifier: Apache-2.0
#include "app/program.h"
#include "candidate/identification.h"
#include "config/configuration.h"
#include "library/task_library.h"
#include "library/task_selection.h"
#include "memory/paragraph_allocator.h"
#include "present/answer_frame.h"
#include "present/task_clock.h"
#include "present/task_screen.h"
#include "state/station_status.h"
#include "state/test_parameters.h"
#include "state/test_state.h"

namespace kv::program {

// Delegates to one reset function per module and keeps no state of its own; the benchmark station
// calls it before it installs the kernel memory hooks and again in its destructor, so no state
// passes between runs.
void ResetProgram() {
  ResetParagraphAllocator();
  ResetConfiguration();
  ResetTaskLibrary();
  ResetTaskSelection();
  ResetIdentification();
  ResetTestParameters();
  ResetTestState();
  ResetStationStatus();
  ResetTaskScreen();
  ResetTaskClock();
  ResetAnswerFrame();
}

}  // namespace kv::program
