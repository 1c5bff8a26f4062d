// SPDX-License-Identifier: Apache-2.0
#include "machine/stop_request.h"

#include <time.h>

#include <atomic>
#include <csignal>
#include <cstdint>

namespace kv::machine {

namespace {
// A signal handler leaves a flag for polling code and the time of the first request.
volatile std::sig_atomic_t stop_requested = 0;
// Nanoseconds of CLOCK_MONOTONIC, the steady clock's source on Linux.
std::atomic<std::int64_t> stop_requested_ns{0};
// An atomic built on a lock could deadlock when the handler interrupts the lock's holder.
static_assert(std::atomic<std::int64_t>::is_always_lock_free);
}  // namespace

void RequestStop() {
  if (stop_requested == 0) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    stop_requested_ns.store(std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec);
  }
  // Raised after the time is stored, so the interrupted thread never sees the flag without it.
  stop_requested = 1;
}

bool StopRequested() {
  return stop_requested != 0;
}

void ClearStopRequest() {
  stop_requested = 0;
  stop_requested_ns.store(0);
}

std::chrono::steady_clock::time_point StopRequestTime() {
  return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(stop_requested_ns.load()));
}

}  // namespace kv::machine
