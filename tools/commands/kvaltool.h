// SPDX-License-Identifier: Apache-2.0
// kvaltool: make, inspect, preview and check task libraries, and turn
// results files into CSV.
#pragma once

namespace kv::tools {

// The whole command line of the tool; its exit status: 0 on success, 1
// when the command failed or found faults, 2 for a wrong command line.
int KvaltoolMain(int argc, char** argv);

}  // namespace kv::tools
