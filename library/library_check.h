// SPDX-License-Identifier: Apache-2.0
// The records of the open library, each walked once when the library is
// opened, so that a damaged task is refused before any candidate sits down.
#pragma once

#include <cstdint>

namespace kv::program {

// 0 when every record is sound; else prints the library format message and
// a line naming the task (0-based) and its fault, and returns -1.
std::int16_t CheckLibraryRecords(const char* path, const char* config_file_name);

}  // namespace kv::program
