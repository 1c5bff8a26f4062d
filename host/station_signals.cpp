// SPDX-License-Identifier: Apache-2.0
#include "host/station_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "machine/stop_request.h"

namespace kv::host {

namespace {

// Turns signals into flags and a byte in a pipe, for the front end to handle outside the signal
// handler. OnSignal sets the flag, then wakes whoever polls WakeDescriptor. Call Drain before
// asking for the flags: a signal that comes in between then leaves its byte for the next poll. The
// flags and the pipe belong to the whole process, not to an object.
constexpr int kSignals[] = {SIGINT,  SIGQUIT, SIGTSTP,  SIGTTIN, SIGTTOU,
                            SIGTERM, SIGHUP,  SIGWINCH, SIGCONT};

volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t continued = 0;
bool hangup_stops = false;
// Made by the first StationSignals and used again by later ones; -1 until then or when pipe()
// failed.
int wake_pipe[2] = {-1, -1};

void Wake() {
  if (wake_pipe[1] < 0) return;
  const char byte = 0;
  // A full pipe already wakes the reader; nothing is lost by dropping this.
  [[maybe_unused]] const ssize_t written = write(wake_pipe[1], &byte, 1);
}

void OnSignal(int signal) {
  // write() may change errno, which the interrupted code may be about to read.
  const int saved_errno = errno;
  switch (signal) {
    case SIGTERM:
      machine::RequestStop();
      break;
    case SIGHUP:
      if (hangup_stops) machine::RequestStop();
      break;
    case SIGWINCH:
      resized = 1;
      break;
    case SIGCONT:
      continued = 1;
      break;
    default:
      break;
  }
  Wake();
  errno = saved_errno;
}

}  // namespace

StationSignals::StationSignals(OnHangup on_hangup) {
  // Cleared before the handlers go in, so a signal caught by them is not wiped out here.
  machine::ClearStopRequest();
  resized = 0;
  continued = 0;
  hangup_stops = on_hangup == OnHangup::Stop;
  if (wake_pipe[0] < 0 && pipe(wake_pipe) == 0) {
    for (const int end : wake_pipe) {
      // Without O_NONBLOCK the handler could hang on a full pipe and Drain on an empty one.
      fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
      fcntl(end, F_SETFD, FD_CLOEXEC);
    }
  }
  static_assert(sizeof(kSignals) / sizeof(kSignals[0]) == kHandled);
  for (int i = 0; i < kHandled; ++i) {
    struct sigaction action = {};
    sigemptyset(&action.sa_mask);
    const int signal = kSignals[i];
    const bool ignored = signal == SIGINT || signal == SIGQUIT || signal == SIGTSTP ||
                         signal == SIGTTIN || signal == SIGTTOU ||
                         (signal == SIGHUP && !hangup_stops);
    action.sa_handler = ignored ? SIG_IGN : OnSignal;
    // Interrupted waits return EINTR, so the front end looks at the flags.
    action.sa_flags = 0;
    sigaction(signal, &action, &previous_[i]);
  }
}

StationSignals::~StationSignals() {
  for (int i = 0; i < kHandled; ++i) sigaction(kSignals[i], &previous_[i], nullptr);
}

bool StationSignals::StopRequested() {
  return machine::StopRequested();
}

int StationSignals::WakeDescriptor() {
  return wake_pipe[0];
}

void StationSignals::Drain() {
  if (wake_pipe[0] < 0) return;
  char buffer[64];
  // The empty pipe ends the loop: read gives -1 instead of waiting.
  while (read(wake_pipe[0], buffer, sizeof buffer) > 0) {
  }
}

bool StationSignals::TakeResize() {
  // Several resizes between two calls give a single true.
  const bool was = resized != 0;
  resized = 0;
  return was;
}

bool StationSignals::TakeContinue() {
  const bool was = continued != 0;
  continued = 0;
  return was;
}

}  // namespace kv::host
