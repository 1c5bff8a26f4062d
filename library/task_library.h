// SPDX-License-Identifier: Apache-2.0
// The task library file: header (format byte 0, reserved byte, int16 task
// count), task records, and a directory of N + 1 32-bit offsets at its end.
#pragma once

#include <cstdint>

namespace kv::program {

inline std::int16_t LibraryHandle = -1;
inline std::int16_t LibraryTaskCount = 0;
// Whether opening the library walks every record. Only a look at the
// configuration's file names that is not the run itself turns it off (the
// host's, before the station starts); a run always walks them.
inline bool WalkRecordsOnOpen = true;

// 0 when the library is open and its count read; -1 after printing why not.
std::int16_t OpenTaskLibrary(const char* path, const char* config_file_name);
// Seeks to the 32-bit offset and reads count bytes; bytes read or -1.
std::int16_t ReadLibraryBytes(std::int32_t offset, void* destination, std::uint16_t count);

struct TaskLocation {
  std::int32_t start = 0;
  std::uint16_t size = 0;
};
TaskLocation LocateTask(std::int16_t task);

void ResetTaskLibrary();

}  // namespace kv::program
