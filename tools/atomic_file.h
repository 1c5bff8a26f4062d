// Files written whole or not at all: the bytes go to a temporary file
// beside the target, which is renamed over it only once all are written.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kv::tools {

// "" when the file holds the bytes; else why not, and the target is as it
// was.
std::string WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace kv::tools
