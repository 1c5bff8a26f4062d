// The host's entry: parses and strips the host options, makes the machine,
// binds it, starts the front end the options ask for, and runs the program
// on it with the remaining command line. Returns the exit code: the
// program's own, 2 for a wrong host option, 3 for a key script that ran out
// while the program waited for a key.
#pragma once

#include <cstdint>

namespace kv::host {

using ProgramEntry = std::int16_t (*)(std::int16_t argc, char** argv);

int RunHost(int argc, char** argv, ProgramEntry entry);

}  // namespace kv::host
