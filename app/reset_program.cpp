#include "app/program.h"
#include "app/test_state.h"
#include "candidate/identification.h"
#include "config/configuration.h"
#include "library/task_library.h"
#include "library/task_selection.h"
#include "memory/paragraph_allocator.h"
#include "present/answer_frame.h"
#include "present/task_clock.h"
#include "present/task_screen.h"

namespace kv::program {

void ResetProgram() {
  ResetParagraphAllocator();
  ResetConfiguration();
  ResetTaskLibrary();
  ResetTaskSelection();
  ResetIdentification();
  ResetTestState();
  ResetTaskScreen();
  ResetTaskClock();
  ResetAnswerFrame();
}

}  // namespace kv::program
