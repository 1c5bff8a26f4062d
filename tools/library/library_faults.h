// SPDX-License-Identifier: Apache-2.0
// Every fault of a task library: its structure, each record as the
// station's reader walks it, and what would show other than meant; and the
// station's own verdict when it opens the library.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/library/library_reader.h"

namespace kv::tools {

// All faults, in file order: the file's own first, then task by task.
std::vector<LibraryFault> LibraryFaults(const LibraryFile& library);

// The warnings of the sound records (ContentWarnings), task by task.
std::vector<LibraryFault> LibraryWarnings(const LibraryFile& library);

// What the station prints when it opens the library and checks its
// records, as UTF-8; "" when it takes the library.
std::string StationVerdict(const std::filesystem::path& path);

}  // namespace kv::tools
