// SPDX-License-Identifier: Apache-2.0
#include "platform/process.h"

#include "machine/host_link.h"

namespace kv::platform {

// The program ends by unwinding to the host's run loop, which catches
// ProcessExit and returns its code as the exit status; nothing below the
// host sees the exception.
void ExitProcess(int code) {
  throw machine::ProcessExit{code};
}

}  // namespace kv::platform
