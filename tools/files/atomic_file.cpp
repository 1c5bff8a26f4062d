// SPDX-License-Identifier: Apache-2.0
#include "tools/files/atomic_file.h"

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
  std::size_t written = 0;
  // write() may take fewer bytes than it is given, so the loop goes on from where it stopped: if 4
  // of 10 bytes are taken, the next call offers the 6 from offset 4. Empty input makes no call and
  // succeeds.
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    // A signal came before any byte was taken, so the same range is offered again.
    if (n < 0 && errno == EINTR) continue;
    // A result of 0 counts as a failure too; otherwise the loop could spin without end.
    if (n <= 0) return n < 0 ? std::strerror(errno) : text::Tr("nothing was written");
    written += static_cast<std::size_t>(n);
  }
  return "";
}

// The mode a new file gets: 0666 less the umask.
mode_t NewFileMode() {
  // The umask can only be read by setting it, so it is set to 0 and put back at once. A umask of
  // 022 gives 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// The temporary file takes the place of `old`: its mode, and its owner and
// group as far as the caller may give them. A set-user or set-group bit is
// kept only with the owner and group it belongs to.
void TakeOver(int fd, const struct stat& old) {
  // Keeps the permission, set-id and sticky bits and drops the file type.
  mode_t mode = old.st_mode & 07777;
  // The owner is changed before the mode, because a change of owner can clear the set-id bits. If
  // owner and group cannot both be given, the group is tried alone (-1 leaves the owner as it is).
  // An old mode of 04755 then becomes 0755.
  if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
    mode &= ~static_cast<mode_t>(S_ISUID);
    if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
      mode &= ~static_cast<mode_t>(S_ISGID);
    }
  }
  (void)::fchmod(fd, mode);
}

// /dev/stdout, /dev/stderr, /dev/fd/N and /proc/self/fd/N name a
// descriptor the tool was started with: the bytes go to that descriptor,
// whatever it is open on, as the shell's redirection meant.
std::optional<int> OwnDescriptor(const std::string& name) {
  if (name == "/dev/stdout") return 1;
  if (name == "/dev/stderr") return 2;
  for (const std::string_view prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    // At most six digits are taken, so the number below cannot overflow an int. "/dev/fd/" alone
    // or a longer number is no descriptor name, and Open then treats it as an ordinary path.
    if (name.rfind(prefix, 0) != 0 || name.size() == prefix.size() ||
        name.size() > prefix.size() + 6) {
      continue;
    }
    int fd = 0;
    for (const char c : std::string_view(name).substr(prefix.size())) {
      if (c < '0' || c > '9') return std::nullopt;
      fd = fd * 10 + (c - '0');
    }
    return fd;
  }
  return std::nullopt;
}

}  // namespace

OutputFile::~OutputFile() {
  Abandon();
}

// Brings the object back to its unopened state from any other, and does nothing when called again.
// A Descriptor output is not closed, since the tool was given it and did not open it. After Finish
// the kind is None, so the destructor leaves the renamed file alone.
void OutputFile::Abandon() {
  if (kind_ == Kind::Through || kind_ == Kind::Replace) ::close(fd_);
  if (kind_ == Kind::Replace) std::remove(temporary_.c_str());
  kind_ = Kind::None;
  fd_ = -1;
}

// The diagnostic is kept in failure_, so each later Write, Sync or Finish reports the same reason
// until the next opening.
common::Outcome<void> OutputFile::Failed(std::string what) {
  Abandon();
  failure_ = common::Diagnostic{name_, 0, std::move(what)};
  return failure_;
}

common::Outcome<void> OutputFile::CannotBeWritten(const std::string& why) {
  return Failed(text::Tr("cannot be written: ") + why);
}

common::Outcome<void> OutputFile::OpenReplacing(const std::filesystem::path& path,
                                                const struct stat* replaced) {
  Abandon();
  name_ = path.string();
  failure_ = {};
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  // The temporary file is in the target's own folder, because rename() works only within one file
  // system. For "out.csv" the pattern is ".out.csv.XXXXXX"; mkstemp fills in the X's in place, so
  // temporary_ then holds the real name.
  temporary_ = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(temporary_.data());
  if (fd < 0) return CannotBeWritten(std::strerror(errno));
  // Set only once the file exists, so that a failed mkstemp leaves Abandon nothing to close or
  // remove.
  kind_ = Kind::Replace;
  fd_ = fd;
  // mkstemp creates the file with mode 0600, so the mode must be set in both cases.
  if (replaced != nullptr) {
    TakeOver(fd, *replaced);
  } else {
    (void)::fchmod(fd, NewFileMode());
  }
  return {};
}

common::Outcome<void> OutputFile::Open(const std::filesystem::path& path) {
  Abandon();
  name_ = path.string();
  failure_ = {};
  // Asked before the path is examined: /dev/stdout is usually itself a symbolic link, and the
  // rules for links below would then decide about it.
  if (const auto fd = OwnDescriptor(name_)) {
    if (::fcntl(*fd, F_GETFD) < 0) return Failed(text::Tr("the tool was started without it"));
    kind_ = Kind::Descriptor;
    fd_ = *fd;
    return {};
  }
  struct stat entry = {};
  // lstat sees a link itself and not what it names. Only ENOENT means a new file; any other error
  // is reported.
  if (::lstat(name_.c_str(), &entry) != 0) {
    if (errno != ENOENT) return CannotBeWritten(std::strerror(errno));
    return OpenReplacing(path, nullptr);
  }
  if (S_ISREG(entry.st_mode)) return OpenReplacing(path, &entry);
  struct stat target = entry;
  if (S_ISLNK(entry.st_mode) && ::stat(name_.c_str(), &target) != 0) {
    return Failed(
        text::Tr("is a symbolic link to nothing; kvaltool writes no file through a link"));
  }
  if (S_ISCHR(target.st_mode) || S_ISFIFO(target.st_mode)) {
    // Written as it stands, never replaced. A FIFO without a reader is
    // refused rather than waited for.
    const int fd = ::open(name_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      return CannotBeWritten(errno == ENXIO ? std::string(text::Tr("nothing reads from it"))
                                            : std::strerror(errno));
    }
    // O_NONBLOCK was needed only for the opening. Left on, a full FIFO would make write() fail
    // with EAGAIN, which WriteAll reports as a failure, instead of waiting for the reader.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    kind_ = Kind::Through;
    fd_ = fd;
    return {};
  }
  if (S_ISDIR(target.st_mode)) return Failed(text::Tr("is a folder"));
  // Only a link can get here with a regular target, since a regular file itself was handled above.
  if (S_ISREG(target.st_mode)) {
    return Failed(
        text::Tr("is a symbolic link; kvaltool writes no file through a link, give the file it "
                 "names"));
  }
  return Failed(text::Tr("is a block device or a socket, not a file"));
}

common::Outcome<void> OutputFile::Write(std::string_view bytes) {
  if (kind_ == Kind::None) return failure_;
  const std::string why = WriteAll(fd_, bytes);
  if (why.empty()) return {};
  return CannotBeWritten(why);
}

common::Outcome<void> OutputFile::Sync() {
  if (kind_ == Kind::None) return failure_;
  if (kind_ == Kind::Replace && ::fsync(fd_) != 0) return CannotBeWritten(std::strerror(errno));
  return {};
}

common::Outcome<void> OutputFile::Finish() {
  if (kind_ == Kind::None) return failure_;
  std::string why;
  // The bytes must be on the disk before the rename, or a crash could leave the target's name on
  // an incomplete file.
  if (kind_ == Kind::Replace && ::fsync(fd_) != 0) why = std::strerror(errno);
  // close() can report a write error that came late, so its result counts, but an earlier reason
  // is kept.
  if (kind_ != Kind::Descriptor && ::close(fd_) != 0 && why.empty()) why = std::strerror(errno);
  const Kind kind = kind_;
  // The descriptor is closed by now, so the state is cleared before anything else; Abandon in the
  // destructor must not close the number again.
  kind_ = Kind::None;
  fd_ = -1;
  if (kind == Kind::Replace) {
    if (why.empty() && std::rename(temporary_.c_str(), name_.c_str()) != 0) {
      why = std::strerror(errno);
    }
    if (!why.empty()) std::remove(temporary_.c_str());
  }
  if (why.empty()) return {};
  failure_ = common::Diagnostic{name_, 0, text::Tr("cannot be written: ") + why};
  return failure_;
}

namespace {

common::Outcome<void> WriteWhole(OutputFile& output, std::string_view bytes) {
  if (common::Outcome<void> written = output.Write(bytes); !written) return written;
  return output.Finish();
}

common::Diagnostic ThereAlready(std::string name) {
  return common::Diagnostic{std::move(name), 0,
                            text::Tr("exists already; give --force to write over it")};
}

}  // namespace

common::Outcome<void> WriteFileAtomically(const std::filesystem::path& path,
                                          std::string_view bytes) {
  OutputFile output;
  if (common::Outcome<void> opened = output.Open(path); !opened) return opened;
  return WriteWhole(output, bytes);
}

common::Outcome<void> WriteNewFile(const std::filesystem::path& path, std::string_view bytes,
                                   bool overwrite) {
  const std::string name = path.string();
  if (overwrite) {
    struct stat entry = {};
    // A path that does not exist passes this test and is created below.
    if (::lstat(name.c_str(), &entry) == 0 && !S_ISREG(entry.st_mode) && !S_ISLNK(entry.st_mode)) {
      return common::Diagnostic{name, 0, text::Tr("is not a file; it is not written over")};
    }
    OutputFile output;
    // Only a regular file hands on its mode and owner. A link or a missing path gives nullptr, and
    // the new file gets the umask's mode.
    const bool regular = ::lstat(name.c_str(), &entry) == 0 && S_ISREG(entry.st_mode);
    if (common::Outcome<void> opened = output.OpenReplacing(path, regular ? &entry : nullptr);
        !opened) {
      return opened;
    }
    return WriteWhole(output, bytes);
  }
  // O_EXCL makes the test and the creation one step, so a file that appears meanwhile is not
  // written over. It fails on a symbolic link as well, even one to nothing.
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EEXIST) return ThereAlready(name);
    return common::Diagnostic{name, 0,
                              std::string(text::Tr("cannot be written: ")) + std::strerror(errno)};
  }
  std::string why = WriteAll(fd, bytes);
  if (::close(fd) != 0 && why.empty()) why = std::strerror(errno);
  if (why.empty()) return {};
  // This call created the file, so a partly written one can be removed without losing anything
  // older.
  std::remove(name.c_str());
  return common::Diagnostic{name, 0, text::Tr("cannot be written: ") + why};
}

common::Outcome<void> FilesThereAlready(const std::vector<std::filesystem::path>& paths) {
  std::string first;
  std::size_t others = 0;
  for (const std::filesystem::path& path : paths) {
    std::error_code error;
    // symlink_status does not follow a link, so the link itself is what counts.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) continue;
    if (first.empty()) {
      first = path.string();
    } else {
      ++others;
    }
  }
  if (first.empty()) return {};
  if (others == 0) return ThereAlready(first);
  return common::Said(
      text::TrCount("{1} and {2} other file exist already; give --force to write over them",
                    "{1} and {2} other files exist already; give --force to write over them",
                    others, {first, text::Arg(static_cast<long long>(others))}));
}

}  // namespace kv::tools
