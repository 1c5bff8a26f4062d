// SPDX-License-Identifier: Apache-2.0
#include "platform/classroom.h"

namespace kv::platform {

namespace {
// Holds one process-wide switch, off at start, which the host sets and a reset turns off again.
bool private_classroom = false;
}  // namespace

void SetPrivateClassroom(bool on) {
  private_classroom = on;
}

bool PrivateClassroom() {
  return private_classroom;
}

void ResetClassroom() {
  private_classroom = false;
}

}  // namespace kv::platform
