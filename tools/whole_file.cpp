#include "tools/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/messages.h"

namespace kv::tools {

namespace {

constexpr std::size_t kChunkBytes = 1 << 16;

// Closes the descriptor on every way out.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_ = -1;
};

}  // namespace

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::filesystem::path& path,
                                                       std::string& error,
                                                       std::uint64_t most_bytes) {
  const std::string name = path.string();
  // O_NONBLOCK: opening a FIFO without a writer would wait for one.
  const Descriptor file(::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) {
    error = name + ": " + text::TrFormat("cannot be opened: {1}", {std::strerror(errno)});
    return std::nullopt;
  }
  struct stat status = {};
  if (::fstat(file.get(), &status) != 0) {
    error = name + ": " + text::TrFormat("cannot be read: {1}", {std::strerror(errno)});
    return std::nullopt;
  }
  if (S_ISDIR(status.st_mode)) {
    error = name + ": " + text::Tr("is a folder, not a file");
    return std::nullopt;
  }
  if (!S_ISREG(status.st_mode)) {
    error = name + ": " + text::Tr("is a device, FIFO or socket, not a file");
    return std::nullopt;
  }
  const auto too_long = [&] {
    error = name + ": " + text::TrFormat("longer than {1} bytes", {text::Arg(most_bytes)});
    return std::nullopt;
  };
  if (static_cast<std::uint64_t>(status.st_size) > most_bytes) return too_long();
  std::vector<std::uint8_t> bytes;
  // Room for the last read, which finds the end, so a file of the length
  // fstat gave is never copied into a buffer twice its size.
  bytes.reserve(static_cast<std::size_t>(status.st_size) + kChunkBytes);
  // Read to the end, not to the length fstat gave: the file may grow.
  for (;;) {
    const std::size_t had = bytes.size();
    bytes.resize(had + kChunkBytes);
    const ssize_t n = ::read(file.get(), bytes.data() + had, kChunkBytes);
    if (n < 0 && errno == EINTR) {
      bytes.resize(had);
      continue;
    }
    if (n < 0) {
      error = name + ": " + text::TrFormat("cannot be read: {1}", {std::strerror(errno)});
      return std::nullopt;
    }
    bytes.resize(had + static_cast<std::size_t>(n));
    if (n == 0) return bytes;
    if (bytes.size() > most_bytes) return too_long();
  }
}

}  // namespace kv::tools
