#include "app/program.h"
#include "app/test_state.h"
#include "candidate/identification.h"
#include "config/configuration.h"
#include "library/task_library.h"
#include "library/task_selection.h"
#include "memory/paragraph_allocator.h"

namespace kv::program {

void ResetProgram() {
  ResetParagraphAllocator();
  ResetConfiguration();
  ResetTaskLibrary();
  ResetTaskSelection();
  ResetIdentification();
  ResetTestState();
}

}  // namespace kv::program
