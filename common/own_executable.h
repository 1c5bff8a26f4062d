// SPDX-License-Identifier: Apache-2.0
// Where the running program's own file is, for the files beside it.
#pragma once

#include <filesystem>

namespace kv::common {

// The file /proc/self/exe leads to, asked of the system once; empty when
// it cannot be read.
const std::filesystem::path& OwnExecutable();

}  // namespace kv::common
