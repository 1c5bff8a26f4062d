// SPDX-License-Identifier: Apache-2.0
// Input files, read whole or piece by piece. Only regular files are read:
// a folder, a device (/dev/zero never ends), a FIFO or a socket is refused
// with a message, and opening one never blocks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::common {

// An input file open for reading; closed when it goes.
class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // false, and why in `error` ("PATH: what"), when it is no regular file
  // or cannot be opened.
  bool Open(const std::filesystem::path& path, std::string& error);
  // Up to `most` bytes into `buffer`: how many, 0 at the end; -1 and why in
  // `error` when reading fails.
  long long Read(char* buffer, std::size_t most, std::string& error);
  std::uint64_t size_at_open() const { return size_; }

 private:
  int fd_ = -1;
  std::string name_;
  std::uint64_t size_ = 0;
};

// The file's bytes; nullopt and why in `error` ("PATH: what") when it is
// no regular file, cannot be read, or is longer than `most_bytes`.
std::optional<std::vector<std::uint8_t>> ReadWholeFile(
    const std::filesystem::path& path, std::string& error,
    std::uint64_t most_bytes = std::numeric_limits<std::uint64_t>::max());

// The bytes of a file read whole, as text.
inline std::string_view AsText(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace kv::common
