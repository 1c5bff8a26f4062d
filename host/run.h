// SPDX-License-Identifier: Apache-2.0
// The host's entry: parses and strips the host options, makes the machine,
// binds it, starts the front end the options ask for, and runs the program
// on it with the remaining command line. Returns the exit code: the
// program's own, 2 for a wrong host option, 3 for a key script that ran out
// while the program waited for a key.
#pragma once

#include <cstdint>

#include "host/configured_files.h"

namespace kv::host {

using ProgramEntry = std::int16_t (*)(std::int16_t argc, char** argv);

// With a reader, the start-up first warns on the standard error of the
// configured files that the station cannot use (host/configured_files.h).
int RunHost(int argc, char** argv, ProgramEntry entry, ConfigurationReader reader = nullptr);

}  // namespace kv::host
