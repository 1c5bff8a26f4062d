#include "tools/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kv::tools {

std::string WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
  const std::string name = path.string();
  if (std::filesystem::is_directory(path)) return name + ": is a folder";
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  std::string temporary = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
  const int fd = mkstemp(temporary.data());
  if (fd < 0) return name + ": cannot be written: " + std::strerror(errno);
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string why = std::strerror(errno);
      ::close(fd);
      std::remove(temporary.c_str());
      return name + ": cannot be written: " + why;
    }
    written += static_cast<std::size_t>(n);
  }
  // mkstemp makes the file for its owner alone; a library or a table is
  // read by others too.
  (void)::fchmod(fd, 0644);
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    const std::string why = std::strerror(errno);
    std::remove(temporary.c_str());
    return name + ": cannot be written: " + why;
  }
  if (std::rename(temporary.c_str(), name.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    std::remove(temporary.c_str());
    return name + ": cannot be written: " + why;
  }
  return "";
}

}  // namespace kv::tools
