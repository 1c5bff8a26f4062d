// SPDX-License-Identifier: Apache-2.0
// The class server (--display=web): one station folder, N seats, each a
// station on its own emulated PC in a process of its own (SeatFrontEnd),
// reached from browsers; and the teacher's monitor page over all of them.
//
// Each seat has a standing token of its own, the monitor another; the
// addresses are printed at start. A seat's first browser session controls
// it (a reload of the same browser takes it back); any other session of
// the seat's token only watches, until the teacher gives the seat to it on
// the monitor. A seat process that ends or crashes is started again, and no
// other seat notices. SIGTERM or SIGHUP end the server: the seats are asked
// to end (their finished tables are written) and then stopped.
#pragma once

#include <string>

#include "host/options.h"

namespace kv::host {

// Serves until SIGTERM or SIGHUP; the exit code (0, or 2 when it cannot
// listen).
int ServeClass(const HostOptions& options, const std::string& program_path);

}  // namespace kv::host
