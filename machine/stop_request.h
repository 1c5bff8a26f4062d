// SPDX-License-Identifier: Apache-2.0
// The operator's request to end the run (SIGTERM reaches the host). It is
// set from a signal handler; what waits outside the program's own waits (a
// printer command, a file lock, a write the host holds up) gives up when it
// sees it, so the run ends at once in every state.
#pragma once

#include <chrono>

namespace kv::machine {

// Async-signal-safe.
void RequestStop();
bool StopRequested();
void ClearStopRequest();
// When the first request since the last clear came (steady clock); the
// epoch when none has.
std::chrono::steady_clock::time_point StopRequestTime();

}  // namespace kv::machine
