// SPDX-License-Identifier: Apache-2.0
#include "platform/results_spool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <system_error>
#include <utility>

#include "common/cp866.h"
#include "common/write_all.h"

namespace kv::platform {

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> spool_folders;

// Gives the finished file its name without replacing another's: the name
// or the next free -N form of it. The name it got, or nullopt.
std::optional<fs::path> Publish(const fs::path& written, const fs::path& folder,
                                const std::string& stem) {
  for (int n = 0; n < 1000; ++n) {
    const fs::path name =
        folder / (stem + (n == 0 ? std::string() : "-" + std::to_string(n)) + ".res");
    if (::renameat2(AT_FDCWD, written.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) {
      return name;
    }
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS) return std::nullopt;
    // A file system without that rename: a hard link fails on a taken name too.
    if (::link(written.c_str(), name.c_str()) == 0) {
      ::unlink(written.c_str());
      return name;
    }
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

std::optional<fs::path> SpoolInto(const fs::path& folder, const std::string& stem,
                                  std::string_view table) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (!fs::is_directory(folder, error)) return std::nullopt;
  // Written under a name no reader takes for a results file, then renamed:
  // a station that dies meanwhile leaves no cut table behind.
  const fs::path part = folder / ("." + stem + ".part");
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return std::nullopt;
  const bool written = common::WriteAll(fd, table) && ::fsync(fd) == 0;
  if (::close(fd) != 0 || !written) {
    ::unlink(part.c_str());
    return std::nullopt;
  }
  std::optional<fs::path> name = Publish(part, folder, stem);
  if (!name) {
    ::unlink(part.c_str());
    return std::nullopt;
  }
  // The folder's entry on the disk too.
  const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd >= 0) {
    ::fsync(folder_fd);
    ::close(folder_fd);
  }
  return name;
}

}  // namespace

void SetResultsSpoolFolders(std::vector<fs::path> folders) {
  spool_folders = std::move(folders);
}

std::optional<fs::path> SpoolResultsTable(std::string_view table) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32] = {};
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string stem = std::string("results-") + stamp + "-" + std::to_string(::getpid());
  for (const fs::path& folder : spool_folders) {
    if (folder.empty()) continue;
    if (std::optional<fs::path> kept = SpoolInto(folder, stem, table)) return kept;
  }
  return std::nullopt;
}

std::string ScreenText(std::string_view utf8) {
  std::string cp866;
  for (std::size_t i = 0; i < utf8.size();) {
    const std::optional<std::uint8_t> byte = text::UnicodeToCp866(text::DecodeUtf8(utf8, i));
    cp866 += (byte && *byte >= 0x20 && *byte != 0x7F) ? static_cast<char>(*byte) : '?';
  }
  return cp866;
}

void ResetResultsSpool() {
  spool_folders.clear();
}

}  // namespace kv::platform
