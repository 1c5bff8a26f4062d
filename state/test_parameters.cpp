// SPDX-License-Identifier: Apache-2.0
#include "state/test_parameters.h"

namespace kv::program {

// Puts the parameters back to their declared start values; a terminator in front is enough to
// empty a path.
void ResetTestParameters() {
  LibName[0] = '\0';
  ManyTask = 0;
  for (std::int16_t& threshold : MarkThreshold) threshold = 0;
  TotalTime = 0;
  TaskTime = 0;
  ShowTime = 0;
  Persons[0] = '\0';
  Output[0] = '\0';
  ShowVerdict = 0;
}

}  // namespace kv::program
