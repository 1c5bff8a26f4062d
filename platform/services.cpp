// SPDX-License-Identifier: Apache-2.0
#include "platform/services.h"

#include "platform/classroom.h"
#include "platform/dos_files.h"
#include "platform/dos_memory.h"
#include "platform/graphics_kernel.h"
#include "platform/results_spool.h"
#include "platform/time_services.h"

namespace kv::platform {

// The console keeps no state of its own: the cursor and the screen live in
// the machine.
void ResetServices() {
  ResetFiles();
  ResetMemoryPool();
  ResetGraphicsKernel();
  ResetResultsSpool();
  ResetClassroom();
  SeedRandom(1);
}

}  // namespace kv::platform
