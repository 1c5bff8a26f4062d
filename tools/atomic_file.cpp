/*
 * Puts bytes where a path points, choosing the way by what stands there. The public functions look
 * at the path first; regular and new files go through ReplaceWhole, devices and FIFOs through
 * WriteThrough, and inherited descriptors straight to WriteAll, the loop that every route shares.
 * WriteNewFile without overwrite creates its file directly and removes it again if the write
 * fails. Results are strings: empty for success, otherwise a message that names the path.
 */
#include "tools/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "common/messages.h"

namespace kv::tools {

namespace {

// All bytes to the descriptor; "" or the reason of the failed write.
std::string WriteAll(int fd, std::string_view bytes) {
  // write may take fewer bytes than asked. With 10 bytes and a first result of 4, the next call
  // starts at offset 4 and asks for 6.
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    // A signal came before any byte was taken, so the same range is tried again.
    if (n < 0 && errno == EINTR) continue;
    // A result of 0 sets no errno and would otherwise repeat without end, so it counts as a
    // failure with its own text.
    if (n <= 0) return n < 0 ? std::strerror(errno) : text::Tr("nothing was written");
    written += static_cast<std::size_t>(n);
  }
  return "";
}

// Every failure after mkstemp ends at the same cleanup: why keeps the first reason, later steps
// are skipped or leave it alone, and the temporary file is removed. The old target stays until
// rename succeeds.
std::string ReplaceWhole(const std::filesystem::path& path, std::string_view bytes) {
  const std::string name = path.string();
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  // The temporary file must stand in the target's own folder, because rename cannot move a file to
  // another file system. For out/a.csv the pattern is out/.a.csv.XXXXXX.
  std::string temporary = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
  const int fd = mkstemp(temporary.data());
  if (fd < 0) return name + ": " + text::Tr("cannot be written: ") + std::strerror(errno);
  std::string why = WriteAll(fd, bytes);
  // mkstemp makes the file for its owner alone; a library or a table is
  // read by others too.
  (void)::fchmod(fd, 0644);
  // The data must reach the disk before the rename, or a crash could leave the target's name on an
  // incomplete file.
  if (why.empty() && ::fsync(fd) != 0) why = std::strerror(errno);
  if (::close(fd) != 0 && why.empty()) why = std::strerror(errno);
  if (why.empty() && std::rename(temporary.c_str(), name.c_str()) != 0) why = std::strerror(errno);
  if (why.empty()) return "";
  std::remove(temporary.c_str());
  return name + ": " + text::Tr("cannot be written: ") + why;
}

// A character device or FIFO: written as it stands, never replaced. A FIFO
// without a reader is refused rather than waited for.
std::string WriteThrough(const std::string& name, std::string_view bytes) {
  // With O_NONBLOCK, opening a FIFO that has no reader fails at once with ENXIO instead of
  // waiting. O_NOCTTY keeps a terminal from becoming the controlling one.
  const int fd = ::open(name.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return name + ": " + text::Tr("cannot be written: ") +
           (errno == ENXIO ? std::string(text::Tr("nothing reads from it")) : std::strerror(errno));
  }
  const int flags = ::fcntl(fd, F_GETFL);
  // Back to blocking mode: on a full pipe WriteAll would otherwise get EAGAIN, which it treats as
  // a failure.
  if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::string why = WriteAll(fd, bytes);
  if (::close(fd) != 0 && why.empty()) why = std::strerror(errno);
  return why.empty() ? "" : name + ": " + text::Tr("cannot be written: ") + why;
}

// /dev/stdout, /dev/stderr, /dev/fd/N and /proc/self/fd/N name a
// descriptor the tool was started with: the bytes go to that descriptor,
// whatever it is open on, as the shell's redirection meant.
std::optional<int> OwnDescriptor(const std::string& name) {
  if (name == "/dev/stdout") return 1;
  if (name == "/dev/stderr") return 2;
  for (const std::string_view prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    // At most six digits follow the prefix, so the sum below cannot overflow an int. A longer name
    // is left to be handled as an ordinary path.
    if (name.rfind(prefix, 0) != 0 || name.size() == prefix.size() ||
        name.size() > prefix.size() + 6) {
      continue;
    }
    int fd = 0;
    for (const char c : std::string_view(name).substr(prefix.size())) {
      if (c < '0' || c > '9') return std::nullopt;
      // For /dev/fd/12 the value goes from 0 to 1 and then to 12.
      fd = fd * 10 + (c - '0');
    }
    return fd;
  }
  return std::nullopt;
}

}  // namespace

std::string WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
  const std::string name = path.string();
  if (const auto fd = OwnDescriptor(name)) {
    // F_GETFD changes nothing and fails only if the descriptor is not open, which is caught before
    // any byte is written.
    if (::fcntl(*fd, F_GETFD) < 0) return name + ": " + text::Tr("the tool was started without it");
    // The descriptor belongs to the whole process, so it is not closed here.
    const std::string why = WriteAll(*fd, bytes);
    return why.empty() ? "" : name + ": " + text::Tr("cannot be written: ") + why;
  }
  struct stat entry = {};
  // lstat describes the entry itself, so a symbolic link is seen as a link and not as the file
  // behind it.
  if (::lstat(name.c_str(), &entry) != 0) {
    if (errno != ENOENT)
      return name + ": " + text::Tr("cannot be written: ") + std::strerror(errno);
    return ReplaceWhole(path, bytes);
  }
  if (S_ISREG(entry.st_mode)) return ReplaceWhole(path, bytes);
  // Without a link, target stays equal to entry; with one, stat replaces it by what the link leads
  // to. A regular file seen below can therefore only be one behind a link.
  struct stat target = entry;
  if (S_ISLNK(entry.st_mode) && ::stat(name.c_str(), &target) != 0) {
    return name + ": " +
           text::Tr("is a symbolic link to nothing; kvaltool writes no file through a link");
  }
  if (S_ISCHR(target.st_mode) || S_ISFIFO(target.st_mode)) return WriteThrough(name, bytes);
  if (S_ISDIR(target.st_mode)) return name + ": " + text::Tr("is a folder");
  if (S_ISREG(target.st_mode)) {
    return name + ": " +
           text::Tr(
               "is a symbolic link; kvaltool writes no file through a link, give the file it "
               "names");
  }
  return name + ": " + text::Tr("is a block device or a socket, not a file");
}

std::string WriteNewFile(const std::filesystem::path& path, std::string_view bytes,
                         bool overwrite) {
  const std::string name = path.string();
  if (overwrite) {
    struct stat entry = {};
    // If lstat fails, control goes on to ReplaceWhole, which creates the file or reports why it
    // cannot.
    if (::lstat(name.c_str(), &entry) == 0 && !S_ISREG(entry.st_mode) &&
        !S_ISLNK(entry.st_mode)) {
      return name + ": " + text::Tr("is not a file; it is not written over");
    }
    return ReplaceWhole(path, bytes);
  }
  // O_EXCL makes the check for an existing entry and the creation one step, so a file that appears
  // in between is not overwritten.
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno == EEXIST) return name + text::Tr(": exists already; give --force to write over it");
    return name + ": " + text::Tr("cannot be written: ") + std::strerror(errno);
  }
  std::string why = WriteAll(fd, bytes);
  if (::close(fd) != 0 && why.empty()) why = std::strerror(errno);
  if (why.empty()) return "";
  // Reached only when this call created the file, so no earlier file is deleted.
  std::remove(name.c_str());
  return name + ": " + text::Tr("cannot be written: ") + why;
}

std::string FilesThereAlready(const std::vector<std::filesystem::path>& paths) {
  std::string first;
  std::size_t others = 0;
  for (const std::filesystem::path& path : paths) {
    std::error_code error;
    // symlink_status does not follow links, so a dangling one counts as present. A path whose
    // status cannot be read counts as absent.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) continue;
    if (first.empty()) {
      first = path.string();
    } else {
      ++others;
    }
  }
  if (first.empty()) return "";
  if (others == 0) return first + text::Tr(": exists already; give --force to write over it");
  return text::TrCount("{1} and {2} other file exist already; give --force to write over them",
                       "{1} and {2} other files exist already; give --force to write over them",
                       others, {first, text::Arg(static_cast<long long>(others))});
}

}  // namespace kv::tools
