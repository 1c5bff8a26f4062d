// SPDX-License-Identifier: Apache-2.0
#include "common/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/messages.h"

namespace kv::common {

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool InputFile::Open(const std::filesystem::path& path, std::string& error) {
  if (fd_ >= 0) ::close(fd_);
  name_ = path.string();
  // O_NONBLOCK: opening a FIFO without a writer would wait for one.
  fd_ = ::open(name_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) {
    error = name_ + ": " + text::TrFormat("cannot be opened: {1}", {std::strerror(errno)});
    return false;
  }
  struct stat status = {};
  if (::fstat(fd_, &status) != 0) {
    error = name_ + ": " + text::TrFormat("cannot be read: {1}", {std::strerror(errno)});
  } else if (S_ISDIR(status.st_mode)) {
    error = name_ + ": " + text::Tr("is a folder, not a file");
  } else if (!S_ISREG(status.st_mode)) {
    error = name_ + ": " + text::Tr("is a device, FIFO or socket, not a file");
  } else {
    size_ = static_cast<std::uint64_t>(status.st_size);
    return true;
  }
  ::close(fd_);
  fd_ = -1;
  return false;
}

long long InputFile::Read(char* buffer, std::size_t most, std::string& error) {
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, most);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    error = name_ + ": " + text::TrFormat("cannot be read: {1}", {std::strerror(errno)});
    return -1;
  }
}

namespace {

constexpr std::size_t kChunkBytes = 1 << 16;

}  // namespace

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::filesystem::path& path,
                                                       std::string& error,
                                                       std::uint64_t most_bytes) {
  const std::string name = path.string();
  InputFile file;
  if (!file.Open(path, error)) return std::nullopt;
  const auto too_long = [&] {
    error = name + ": " + text::TrFormat("longer than {1} bytes", {text::Arg(most_bytes)});
    return std::nullopt;
  };
  if (file.size_at_open() > most_bytes) return too_long();
  const auto size = static_cast<std::size_t>(file.size_at_open());
  std::vector<std::uint8_t> bytes;
  bytes.reserve(size + 1);
  // Read to the end, not to the length fstat gave: the file may grow. Each
  // read asks for the rest of that length and a byte more, which finds the
  // end of a file that has not grown, so the buffer is never made (and
  // cleared) larger than the file; one that grew is read on in chunks.
  for (;;) {
    const std::size_t had = bytes.size();
    const std::size_t want = had <= size ? size - had + 1 : kChunkBytes;
    bytes.resize(had + want);
    const long long n = file.Read(reinterpret_cast<char*>(bytes.data()) + had, want, error);
    if (n < 0) return std::nullopt;
    bytes.resize(had + static_cast<std::size_t>(n));
    if (n == 0) return bytes;
    if (bytes.size() > most_bytes) return too_long();
  }
}

}  // namespace kv::common
