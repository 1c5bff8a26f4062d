// Input files read whole. Only regular files are read: a folder, a device
// (/dev/zero never ends), a FIFO or a socket is refused with a message, and
// opening one never blocks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace kv::tools {

// The file's bytes; nullopt and why in `error` ("PATH: what") when it is
// no regular file, cannot be read, or is longer than `most_bytes`.
std::optional<std::vector<std::uint8_t>> ReadWholeFile(
    const std::filesystem::path& path, std::string& error,
    std::uint64_t most_bytes = std::numeric_limits<std::uint64_t>::max());

}  // namespace kv::tools
