// SPDX-License-Identifier: Apache-2.0
// A task library file read whole on the host and taken apart as the
// station finds its pieces: header, directory at the end, one record per
// directory entry pair. What does not hold together is a fault with the
// task it belongs to.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/outcome.h"

namespace kv::tools {

// A fault of the file as a whole has task -1.
struct LibraryFault {
  int task = -1;
  std::string what;
};

struct LibraryRecord {
  std::uint32_t start = 0;  // directory entry k
  std::uint32_t end = 0;    // directory entry k + 1
  bool located = false;     // the bytes from start to end lie in the file's record area
  std::span<const std::uint8_t> bytes;
};

// Its records point into its own bytes: it moves, it is not copied.
struct LibraryFile {
  LibraryFile() = default;
  LibraryFile(LibraryFile&&) = default;
  LibraryFile& operator=(LibraryFile&&) = default;
  LibraryFile(const LibraryFile&) = delete;
  LibraryFile& operator=(const LibraryFile&) = delete;

  std::vector<std::uint8_t> bytes;
  std::uint8_t format_byte = 0;
  std::uint8_t reserved_byte = 0;
  std::int16_t task_count = 0;
  std::uint32_t directory_offset = 0;  // where the directory begins
  std::vector<LibraryRecord> records;  // task_count of them once the directory fits
  std::vector<LibraryFault> faults;

  // The records stand one behind the other from offset 4 up to the
  // directory, with no bytes between or around them.
  bool Canonical() const;
};

// Takes the bytes apart; the faults say what does not hold together.
LibraryFile ParseLibrary(std::vector<std::uint8_t> bytes);

// The file's bytes taken apart, or why the file cannot be read.
common::Outcome<LibraryFile> ReadLibraryFile(const std::filesystem::path& path);

}  // namespace kv::tools
