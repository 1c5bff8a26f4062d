// SPDX-License-Identifier: Apache-2.0
// Task library files from their records: the header (format byte 0,
// reserved byte 0, int16 count), the records one behind the other from
// offset 4, and the directory of N + 1 32-bit offsets that ends the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace kv::tools {

using RecordBytes = std::vector<std::uint8_t>;

// The file's bytes; nullopt when the records cannot be stored: more than
// 32767 of them, one of 65536 bytes or more, or a file beyond 32-bit
// offsets.
std::optional<std::vector<std::uint8_t>> LibraryFileBytes(std::span<const RecordBytes> records);

// Writes the file; false when the records cannot be stored or the file
// cannot be written.
bool WriteLibraryFile(const std::filesystem::path& path, std::span<const RecordBytes> records);

}  // namespace kv::tools
