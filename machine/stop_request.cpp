/*
 * Holds one process-wide flag, of a type a signal handler may write while other code runs.
 */
#include "machine/stop_request.h"

#include <csignal>

namespace kv::machine {

namespace {
volatile std::sig_atomic_t stop_requested = 0;
}  // namespace

void RequestStop() {
  stop_requested = 1;
}

bool StopRequested() {
  return stop_requested != 0;
}

void ClearStopRequest() {
  stop_requested = 0;
}

}  // namespace kv::machine
