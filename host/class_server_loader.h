// SPDX-License-Identifier: Apache-2.0
// The class server (--display=web) lives in a module of its own,
// kvalitor-web.so, as the window does: only it needs the network code.
#pragma once

#include <string>

#include "host/options.h"

namespace kv::host {

// The module's entry point, exported with C linkage: serves the seats until
// SIGTERM or SIGHUP and returns the exit code.
inline constexpr const char* kClassServerEntry = "kv_run_class_server";
using ClassServerEntry = int (*)(const HostOptions* options, const char* program_path);

// Loads the module and runs the server; exit code 2 with the reason on the
// standard error when the module cannot be loaded.
int RunClassServer(const HostOptions& options, const std::string& program_path);

}  // namespace kv::host
