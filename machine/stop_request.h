// The operator's request to end the run (SIGTERM reaches the host). It is
// set from a signal handler; what waits outside the program's own waits (a
// printer command, a file lock, a write the host holds up) gives up when it
// sees it, so the run ends at once in every state.
#pragma once

namespace kv::machine {

// Async-signal-safe.
void RequestStop();
bool StopRequested();
void ClearStopRequest();

}  // namespace kv::machine
