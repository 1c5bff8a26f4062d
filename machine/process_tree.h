// SPDX-License-Identifier: Apache-2.0
// The processes a host command starts, however they detach. The station
// becomes the reaper of its orphans (Linux's child subreaper), so a process
// that leaves its process group or session, or whose parent ends, stays
// below the station instead of passing to init; what is below is found in
// /proc by parent links.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <vector>

namespace kv::machine {

class ProcessTree {
 public:
  // Taken just before the command starts: the children this process has
  // now, and what is below them, are not the command's.
  ProcessTree();

  // Every live or unreaped process below this one that is not below a
  // child it had when the tree was taken.
  std::vector<pid_t> Members() const;

  // Ends every member: SIGTERM, then SIGKILL to whatever is left after
  // the grace time; reaps each one that is (or becomes) a child of this
  // process. Returns once none is left, or after a bounded time for a
  // process the kernel cannot end (one stuck in an uninterruptible wait).
  void EndAll(std::chrono::milliseconds grace);

 private:
  std::vector<pid_t> spared_;  // children before the command
};

}  // namespace kv::machine
