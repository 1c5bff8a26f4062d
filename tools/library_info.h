// A readable summary of a task library: its size and, per task, the mode,
// answer regions, images and text lines, texts in UTF-8.
#pragma once

#include <string>

#include "tools/library_reader.h"

namespace kv::tools {

// The summary; tasks that cannot be read say why. `unreadable` counts them.
std::string DescribeLibrary(const LibraryFile& library, const std::string& name, int& unreadable);

}  // namespace kv::tools
