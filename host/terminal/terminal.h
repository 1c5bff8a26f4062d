// SPDX-License-Identifier: Apache-2.0
// The terminal front end: the PC's screen drawn in the terminal the station
// was started in (see terminal_screen.h), its keyboard the terminal's keys
// read raw (see terminal_keys.h); at the start it asks the terminal whether
// it takes pictures (see terminal_query.h). The terminal is put back as it
// was on every way out: the program's end, an exception, SIGTERM or SIGHUP
// (which end the run as an abandoned test, exit code 1), and a crash.
// Ctrl-C, Ctrl-Z and Ctrl-\ are keys like others; their signals are ignored.
//
// Pacing as in the window: a key-ready poll that finds no key shows the
// frame and waits for the next 1/60 s tick, or less when a key comes (which
// reaches the program at its next poll); a blocking read sleeps in poll()
// until a byte or a signal arrives.
#pragma once

#include <memory>

#include "host/front_end.h"

namespace kv::host {

// Made by MakeTerminalFrontEnd (front_end.h); Start fails with a message
// when standard input or output is not a terminal.
std::unique_ptr<FrontEnd> MakeTerminalFrontEnd(const HostOptions& options);

}  // namespace kv::host
