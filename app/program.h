// SPDX-License-Identifier: Apache-2.0
// The station's entry point: argument 0 is the program's own full path,
// argument 1, if present, the configuration file. Returns the exit code
// (0, 1 or 10).
#pragma once

#include <cstdint>

namespace kv::program {

std::int16_t KvalitorMain(std::int16_t argc, char** argv);

// Puts every module of the program back to its state at program start
// (defined in app/reset_program.cpp, apart from the candidate loop).
void ResetProgram();

}  // namespace kv::program
