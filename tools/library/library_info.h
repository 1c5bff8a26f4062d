// SPDX-License-Identifier: Apache-2.0
// A readable summary of a task library: its size and, per task, the mode,
// answer regions, images and text lines, texts in UTF-8.
#pragma once

#include <ostream>
#include <string>

#include "tools/library/library_reader.h"

namespace kv::tools {

// Writes the summary; tasks that cannot be read say why. The number of them.
int DescribeLibrary(const LibraryFile& library, const std::string& name, std::ostream& out);

}  // namespace kv::tools
