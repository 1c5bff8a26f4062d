// SPDX-License-Identifier: Apache-2.0
#include "platform/dos_files.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "common/cp866.h"
#include "machine/machine.h"
#include "machine/stop_request.h"
#include "platform/console.h"

namespace kv::platform {

namespace {

namespace fs = std::filesystem;

// What a handle stands for.
enum class HandleKind : std::uint8_t {
  Closed,
  Console,    // CON: the screen; reading gives the end at once
  Auxiliary,  // AUX, COM1-4: nothing attached, writes vanish
  Null,       // NUL: writes vanish, reads give the end
  Printer,    // PRN, LPT1: the first parallel port
  NoPrinter,  // LPT2, LPT3: a port with nothing behind it, writes fail
  File,
};

struct HandleEntry {
  HandleKind kind = HandleKind::Closed;
  int fd = -1;
  bool holds_lock = false;  // this entry's descriptor carries the write lock
  // Opened for reading only: read through the handle's sector buffer at
  // `position`, which the entry keeps (the descriptor's own stays at 0).
  bool read_only = false;
  std::int64_t position = 0;
  dev_t device = 0;
  ino_t inode = 0;
};

// DOS reads a file a whole sector at a time into its buffers and hands the
// program its bytes from there. A read-only handle keeps the last sector
// it read, so a text file read byte by byte costs the host one read per
// 512 bytes; a seek only moves the position. A write to the file through
// any handle, and its truncation, drop the sectors buffered of it.
constexpr std::int64_t kSectorBytes = 512;

struct SectorBuffer {
  std::int64_t sector = -1;  // file offset / kSectorBytes of the bytes held; -1: none
  std::int64_t length = 0;   // bytes the file held there when read (fewer at its end)
  std::array<std::uint8_t, kSectorBytes> bytes{};
};

// DOS allows handles 0-254 per process.
constexpr int kHandleCount = 255;
constexpr std::int16_t kFirstFileHandle = 5;
constexpr std::uint16_t kReadOnlyAttribute = 0x01;
// How often a station waiting for another's lock tries again.
constexpr useconds_t kLockPollMicroseconds = 20'000;
// How long a station asked to end still waits for another's lock, so that
// a finished table or line is written before it ends.
constexpr std::chrono::seconds kLockWaitAfterStop{10};

using HandleTable = std::array<HandleEntry, kHandleCount>;

// A process starts with the console on 0-2, AUX on 3 and the printer on 4.
HandleTable StandardHandles() {
  HandleTable table{};
  table[0].kind = HandleKind::Console;
  table[1].kind = HandleKind::Console;
  table[2].kind = HandleKind::Console;
  table[3].kind = HandleKind::Auxiliary;
  table[kPrinterHandle].kind = HandleKind::Printer;
  return table;
}

HandleTable handles = StandardHandles();
// One per handle, by handle number.
std::array<SectorBuffer, kHandleCount> sector_buffers;
std::map<char, fs::path> drives;
std::optional<fs::path> current_folder;
std::optional<fs::path> program_folder;
std::string last_failure;

// Notes why an open failed; -1 for the caller to return.
std::int16_t Failed(std::string why) {
  last_failure = std::move(why);
  return -1;
}

HandleEntry* Entry(std::int16_t handle) {
  if (handle < 0 || handle >= kHandleCount) return nullptr;
  HandleEntry& entry = handles[static_cast<std::size_t>(handle)];
  return entry.kind == HandleKind::Closed ? nullptr : &entry;
}

SectorBuffer& BufferOf(const HandleEntry& entry) {
  return sector_buffers[static_cast<std::size_t>(&entry - handles.data())];
}

// The file changes under the buffers of every read-only handle open on it.
void DropBufferedSectors(const HandleEntry& changed) {
  for (const HandleEntry& entry : handles) {
    if (entry.kind == HandleKind::File && entry.read_only && entry.device == changed.device &&
        entry.inode == changed.inode) {
      BufferOf(entry).sector = -1;
    }
  }
}

// Reads at the offset until count bytes or the end of the file: bytes
// read, or -1 on an error.
ssize_t ReadAt(int fd, std::uint8_t* destination, std::size_t count, std::int64_t offset) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = ::pread(fd, destination + done, count - done,
                                static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

// A read of a read-only file at the entry's position: from its sector
// buffer, refilled when the position leaves it; a read of a sector or more
// that the buffer does not hold goes straight to the destination.
std::int16_t ReadBuffered(HandleEntry& entry, std::uint8_t* destination, std::uint16_t count) {
  SectorBuffer& buffer = BufferOf(entry);
  // Text is read a byte at a time: a byte the buffer holds is handed over
  // at once.
  if (count == 1 && buffer.sector == entry.position / kSectorBytes &&
      entry.position % kSectorBytes < buffer.length) {
    *destination = buffer.bytes[static_cast<std::size_t>(entry.position % kSectorBytes)];
    ++entry.position;
    return 1;
  }
  std::size_t done = 0;
  while (done < count) {
    const std::int64_t sector = entry.position / kSectorBytes;
    const std::int64_t within = entry.position % kSectorBytes;
    const std::size_t wanted = count - done;
    if (buffer.sector != sector || within >= buffer.length) {
      if (wanted >= static_cast<std::size_t>(kSectorBytes)) {
        const ssize_t got = ReadAt(entry.fd, destination + done, wanted, entry.position);
        if (got < 0) return -1;
        entry.position += got;
        done += static_cast<std::size_t>(got);
        break;
      }
      const ssize_t got =
          ReadAt(entry.fd, buffer.bytes.data(), buffer.bytes.size(), sector * kSectorBytes);
      buffer.sector = got < 0 ? -1 : sector;
      buffer.length = got < 0 ? 0 : got;
      if (got < 0) return -1;
      if (within >= buffer.length) break;  // the end of the file
    }
    const std::size_t taken = std::min(wanted, static_cast<std::size_t>(buffer.length - within));
    std::copy_n(buffer.bytes.begin() + within, taken, destination + done);
    entry.position += static_cast<std::int64_t>(taken);
    done += taken;
  }
  // The count as DOS returns it in a 16-bit register.
  return static_cast<std::int16_t>(done);
}

char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// The device a path names: its last component without extension (and
// without the colon DOS also accepts after a device name), in any folder.
std::optional<DosDevice> DeviceOfName(std::string_view dos_path) {
  std::size_t start = dos_path.size();
  while (start > 0 && !IsSeparator(dos_path[start - 1]) && dos_path[start - 1] != ':') --start;
  std::string_view name = dos_path.substr(start);
  if (name.empty() && start > 0 && dos_path[start - 1] == ':') {
    // "PRN:" - the colon ends the device name, not a drive.
    std::size_t begin = start - 1;
    while (begin > 0 && !IsSeparator(dos_path[begin - 1])) --begin;
    name = dos_path.substr(begin, start - 1 - begin);
    if (name.size() == 1) return std::nullopt;  // a drive letter alone
  }
  name = name.substr(0, name.find('.'));
  struct Device {
    std::string_view name;
    DosDevice kind;
  };
  static constexpr Device kDevices[] = {
      {"CON", DosDevice::Console},    {"AUX", DosDevice::Auxiliary},
      {"COM1", DosDevice::Auxiliary}, {"COM2", DosDevice::Auxiliary},
      {"COM3", DosDevice::Auxiliary}, {"COM4", DosDevice::Auxiliary},
      {"NUL", DosDevice::Null},       {"PRN", DosDevice::Printer},
      {"LPT1", DosDevice::Printer},   {"LPT2", DosDevice::NoPrinter},
      {"LPT3", DosDevice::NoPrinter},
  };
  for (const Device& device : kDevices) {
    if (SameIgnoringCase(name, device.name)) return device.kind;
  }
  return std::nullopt;
}

std::int16_t FreeHandle() {
  for (std::int16_t h = kFirstFileHandle; h < kHandleCount; ++h) {
    if (handles[static_cast<std::size_t>(h)].kind == HandleKind::Closed) return h;
  }
  return -1;
}

std::int16_t OpenDevice(DosDevice device) {
  // The standard printer is one handle however often it is opened.
  if (device == DosDevice::Printer) return kPrinterHandle;
  HandleKind kind = HandleKind::Null;
  switch (device) {
    case DosDevice::Console:
      kind = HandleKind::Console;
      break;
    case DosDevice::Auxiliary:
      kind = HandleKind::Auxiliary;
      break;
    case DosDevice::Null:
    case DosDevice::Printer:
      kind = HandleKind::Null;
      break;
    case DosDevice::NoPrinter:
      kind = HandleKind::NoPrinter;
      break;
  }
  const std::int16_t handle = FreeHandle();
  if (handle >= 0) handles[static_cast<std::size_t>(handle)].kind = kind;
  return handle;
}

fs::path BaseFolder() {
  std::error_code error;
  fs::path base = current_folder ? *current_folder : fs::current_path(error);
  if (error || base.empty()) return fs::path("/");
  // "/a/b/" names the folder b: its parent is /a.
  if (!base.has_filename() && base.has_relative_path()) base = base.parent_path();
  return base;
}

// DOS ignores the blanks at the end of a name and of an extension.
std::string WithoutTrailingBlanks(std::string_view dos_path) {
  std::string name;
  name.reserve(dos_path.size());
  std::size_t blanks = 0;
  for (const char c : dos_path) {
    if (c == ' ') {
      ++blanks;
      continue;
    }
    if (!IsSeparator(c) && c != '.') name.append(blanks, ' ');
    blanks = 0;
    name += c;
  }
  return name;
}

// DOS refuses a name with wildcards for every file service but a search.
bool HasWildcard(std::string_view dos_path) {
  return dos_path.find_first_of("*?") != std::string_view::npos;
}

// The folders that are drives: the current folder, the program's and
// each mapped one.
std::vector<fs::path> DriveRoots() {
  std::vector<fs::path> roots = {BaseFolder()};
  if (program_folder) roots.push_back(*program_folder);
  for (const auto& [letter, folder] : drives) roots.push_back(folder);
  return roots;
}

bool HasHighBytes(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) { return (c & 0x80) != 0; });
}

// Code page 866 upper case: Latin and Russian letters.
char Upper866(char c) {
  const auto byte = static_cast<std::uint8_t>(c);
  if (byte >= 0xA0 && byte <= 0xAF) return static_cast<char>(byte - 0x20);
  if (byte >= 0xE0 && byte <= 0xEF) return static_cast<char>(byte - 0x50);
  if (byte == 0xF1) return static_cast<char>(0xF0);
  return Upper(c);
}

bool SameIgnoringCase866(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Upper866(a[i]) != Upper866(b[i])) return false;
  }
  return true;
}

// A host name as the station sees it: a UTF-8 name that code page 866 can
// hold in code page 866, any other as its bytes.
std::string StationFormOf(const std::string& host_name) {
  if (!HasHighBytes(host_name)) return host_name;
  return text::Utf8ToCp866(host_name).value_or(host_name);
}

bool Exists(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

// How many characters of a path from the root spell out the host folder,
// compared name by name; nullopt when the path is not inside it.
std::optional<std::size_t> PrefixLength(std::string_view path, const fs::path& folder) {
  std::size_t at = 0;
  bool any = false;
  for (const fs::path& part : folder.lexically_normal().relative_path()) {
    const std::string name = part.string();
    if (name.empty()) continue;  // the trailing separator of "/a/b/"
    while (at < path.size() && IsSeparator(path[at])) ++at;
    const std::string station_form = StationFormOf(name);
    const std::size_t length = path.compare(at, name.size(), name) == 0 ? name.size()
                               : path.compare(at, station_form.size(), station_form) == 0
                                   ? station_form.size()
                                   : std::string::npos;
    if (length == std::string::npos) return std::nullopt;
    at += length;
    if (at < path.size() && !IsSeparator(path[at])) return std::nullopt;
    any = true;
  }
  if (!any) return std::nullopt;  // the host's root holds every path: no drive of its own
  return at;
}

// The entry of a folder that a name means: the exact name if it exists,
// else the first (in name order) that matches without regard to case;
// then the name in UTF-8 if it exists, else the first host name in UTF-8
// whose code page 866 form matches it without regard to case.
std::optional<fs::path> FindInFolder(const fs::path& folder, const std::string& name) {
  if (const fs::path exact = folder / name; Exists(exact)) return exact;
  std::error_code error;
  std::vector<std::string> matches;
  std::vector<std::string> utf8_matches;
  const bool high = HasHighBytes(name);
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string entry = it->path().filename().string();
    if (SameIgnoringCase(entry, name)) {
      matches.push_back(entry);
    } else if (high && HasHighBytes(entry) && SameIgnoringCase866(StationFormOf(entry), name)) {
      utf8_matches.push_back(entry);
    }
  }
  if (!matches.empty()) return folder / *std::min_element(matches.begin(), matches.end());
  if (!high) return std::nullopt;
  if (const fs::path utf8 = folder / text::Cp866ToUtf8(name); Exists(utf8)) return utf8;
  if (utf8_matches.empty()) return std::nullopt;
  return folder / *std::min_element(utf8_matches.begin(), utf8_matches.end());
}

HostNames new_names = HostNames::Cp866;

// The name a new file or folder gets on the host.
std::string NewHostName(const std::string& name) {
  if (new_names == HostNames::Utf8 && HasHighBytes(name)) return text::Cp866ToUtf8(name);
  return name;
}

// A DOS path resolved on the host: the folder of its drive and the names
// below it, each as it exists there (or as given, from the first that does
// not exist on).
struct DrivePath {
  fs::path root;
  fs::path below;  // relative; empty for the root itself

  fs::path Host() const { return below.empty() ? root : root / below; }
};

std::optional<DrivePath> Resolve(std::string_view dos_path) {
  if (HasWildcard(dos_path)) return std::nullopt;
  const std::string name_path = WithoutTrailingBlanks(dos_path);
  std::string_view rest = name_path;
  DrivePath path;
  if (rest.size() >= 2 && rest[1] == ':' &&
      ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'))) {
    const auto drive = drives.find(Upper(rest[0]));
    if (drive == drives.end()) return std::nullopt;
    path.root = drive->second;
    rest.remove_prefix(2);
  } else if (!rest.empty() && IsSeparator(rest.front())) {
    // The root of the current drive, unless the path spells out a drive's
    // own folder (argument 0, for one, is the program's full host path).
    path.root = BaseFolder();
    std::size_t inside = 0;
    for (const fs::path& root : DriveRoots()) {
      const std::optional<std::size_t> length = PrefixLength(rest, root);
      if (length && *length >= inside) {
        path.root = root;
        inside = *length;
      }
    }
    rest.remove_prefix(inside);
  } else {
    path.root = BaseFolder();
  }
  // The drive's folder is its root: ".." stops there.
  bool resolving = true;  // the folders so far exist
  while (!rest.empty()) {
    std::size_t length = 0;
    while (length < rest.size() && !IsSeparator(rest[length])) ++length;
    const std::string name(rest.substr(0, length));
    rest.remove_prefix(length);
    while (!rest.empty() && IsSeparator(rest.front())) rest.remove_prefix(1);
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      path.below = path.below.parent_path();
      continue;
    }
    if (resolving) {
      if (const std::optional<fs::path> found = FindInFolder(path.Host(), name)) {
        path.below /= found->filename();
        continue;
      }
      resolving = false;
    }
    path.below /= NewHostName(name);
  }
  return path;
}

// A symbolic link's target, or nullopt.
std::optional<std::string> LinkTarget(int folder_fd, const char* name) {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t got = ::readlinkat(folder_fd, name, target.data(), target.size());
    if (got < 0) return std::nullopt;
    if (static_cast<std::size_t>(got) < target.size()) {
      target.resize(static_cast<std::size_t>(got));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

// Opens the path below the folder as openat2 does with RESOLVE_BENEATH,
// name by name: each opened beneath the last folder without following a
// link, a link's target walked in its place. An absolute target, or a ".."
// above the folder, fails with EXDEV.
int WalkBeneath(int root_fd, const fs::path& below, int flags, mode_t mode) {
  constexpr int kMostLinks = 40;     // as the kernel's own limit
  std::vector<std::string> pending;  // the names still to walk, the next one last
  auto push_names = [&pending](const fs::path& names) {
    std::vector<std::string> parts;
    for (const fs::path& part : names) {
      if (!part.empty() && part != "/") parts.push_back(part.string());
    }
    pending.insert(pending.end(), parts.rbegin(), parts.rend());
  };
  push_names(below);
  std::vector<int> folders;  // the folders walked into below the root
  auto finish = [&folders](int result, int error) {
    for (const int fd : folders) ::close(fd);
    errno = error;
    return result;
  };
  int links = 0;
  while (!pending.empty()) {
    const std::string name = std::move(pending.back());
    pending.pop_back();
    const int at = folders.empty() ? root_fd : folders.back();
    if (name == ".") continue;
    if (name == "..") {
      if (folders.empty()) return finish(-1, EXDEV);
      ::close(folders.back());
      folders.pop_back();
      continue;
    }
    const int probe = ::openat(at, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (probe < 0 && !(errno == ENOENT && pending.empty())) return finish(-1, errno);
    struct stat info {};
    if (probe >= 0 && ::fstat(probe, &info) != 0) {
      const int error = errno;
      ::close(probe);
      return finish(-1, error);
    }
    if (probe >= 0 && S_ISLNK(info.st_mode)) {
      const std::optional<std::string> target = LinkTarget(probe, "");
      ::close(probe);
      if (pending.empty() && (flags & O_CREAT) && (flags & O_EXCL)) return finish(-1, EEXIST);
      if (!target || target->empty()) return finish(-1, ENOENT);
      if (++links > kMostLinks) return finish(-1, ELOOP);
      if (target->front() == '/') return finish(-1, EXDEV);
      push_names(*target);
      continue;
    }
    if (!pending.empty()) {
      if (!S_ISDIR(info.st_mode)) {
        ::close(probe);
        return finish(-1, ENOTDIR);
      }
      folders.push_back(probe);
      continue;
    }
    if (probe >= 0) ::close(probe);
    int fd = -1;
    do {
      fd = ::openat(at, name.c_str(), flags | O_NOFOLLOW, mode);
    } while (fd < 0 && errno == EINTR);
    return finish(fd, fd < 0 ? errno : 0);
  }
  // The root itself, or a link that led back to a folder.
  const int fd = ::openat(folders.empty() ? root_fd : folders.back(), ".", flags, mode);
  return finish(fd, fd < 0 ? errno : 0);
}

bool openat2_wanted = true;

// A resolved path's drive folder, open for resolving names beneath it; it
// closes itself.
class DriveFolder {
 public:
  explicit DriveFolder(const DrivePath& path)
      : fd_(::open(path.root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}
  DriveFolder(const DriveFolder&) = delete;
  DriveFolder& operator=(const DriveFolder&) = delete;
  ~DriveFolder() {
    if (fd_ < 0) return;
    const int error = errno;
    ::close(fd_);
    errno = error;
  }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// Opens a resolved path beneath its drive's folder: a descriptor, or -1
// with errno (EXDEV for a link that leads out of the drive).
int OpenBeneath(const DriveFolder& folder, const DrivePath& path, int flags, mode_t mode) {
  if (folder.fd() < 0) return -1;
  const std::string below = path.below.empty() ? std::string(".") : path.below.string();
  int fd = -1;
  bool walk = !openat2_wanted;
  if (!walk) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags);
    how.mode = (flags & O_CREAT) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    // EAGAIN: a rename meanwhile kept the kernel from vouching for "..".
    for (int attempt = 0; attempt < 8; ++attempt) {
      fd = static_cast<int>(::syscall(SYS_openat2, folder.fd(), below.c_str(), &how, sizeof how));
      if (fd >= 0 || (errno != EAGAIN && errno != EINTR)) break;
    }
    // A kernel older than 5.6, or a sandbox that forbids the call (the walk
    // gives any other EPERM again).
    walk = fd < 0 && (errno == ENOSYS || errno == EPERM);
  }
  if (walk) fd = WalkBeneath(folder.fd(), path.below, flags, mode);
  return fd;
}

// Holds the write lock for a descriptor. A file that this process already
// has open for writing is not locked twice, or the station would wait for
// itself.
bool TakeWriteLock(HandleEntry& entry) {
  struct stat info {};
  if (fstat(entry.fd, &info) != 0) return false;
  entry.device = info.st_dev;
  entry.inode = info.st_ino;
  for (const HandleEntry& other : handles) {
    if (other.kind == HandleKind::File && other.holds_lock && other.device == info.st_dev &&
        other.inode == info.st_ino) {
      return true;
    }
  }
  // Waits while another station has the file open for writing; once the
  // operator has asked the run to end, for a bounded time.
  while (flock(entry.fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) {
      last_failure = std::string("cannot lock the file: ") + std::strerror(errno);
      return false;
    }
    if (machine::StopRequested() &&
        std::chrono::steady_clock::now() >= machine::StopRequestTime() + kLockWaitAfterStop) {
      last_failure = "another station held the file for " +
                     std::to_string(kLockWaitAfterStop.count()) +
                     " s after the station was asked to end";
      return false;
    }
    usleep(kLockPollMicroseconds);
  }
  entry.holds_lock = true;
  return true;
}

std::int16_t OpenHostFile(const char* dos_path, int flags, bool write_access, bool truncate,
                          mode_t create_mode) {
  const std::optional<DrivePath> path = Resolve(dos_path);
  if (!path) return Failed(std::string(dos_path) + ": no such drive");
  const std::int16_t handle = FreeHandle();
  if (handle < 0) return Failed("no free handle");
  const std::string host_path = path->Host().string();
  // Looked at before it is opened: only regular files are DOS files, and a
  // FIFO, a socket or a host device could block the station or never end.
  const DriveFolder folder(*path);
  const int probe = OpenBeneath(folder, *path, O_PATH | O_CLOEXEC, 0);
  if (probe < 0 && errno != ENOENT) return Failed(host_path + ": " + std::strerror(errno));
  if (probe >= 0) {
    struct stat existing {};
    const bool regular = ::fstat(probe, &existing) == 0 && S_ISREG(existing.st_mode);
    ::close(probe);
    if (!regular) return Failed(host_path + " is not a file");
    // A file with the read-only attribute (nobody may write it on the host)
    // is refused for writing, as DOS refuses it, also to a privileged user.
    if (write_access && (existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
      return Failed(host_path + " is read-only");
    }
  }
  // Not blocking, in case a special file took the name meanwhile.
  int fd = -1;
  do {
    fd = OpenBeneath(folder, *path, flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, create_mode);
  } while (fd < 0 && errno == EINTR);
  // A create-new of a file that is there is the caller's question, not a
  // failure to tell.
  if (fd < 0 && errno == EEXIST && (flags & O_EXCL) != 0) return -1;
  if (fd < 0) return Failed(host_path + ": " + std::strerror(errno));
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return Failed(host_path + " is not a file");
  }
  // Of the status flags F_SETFL takes, the open gave O_NONBLOCK and what
  // `flags` holds.
  ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  HandleEntry entry;
  entry.kind = HandleKind::File;
  entry.fd = fd;
  entry.read_only = !write_access;
  entry.device = info.st_dev;
  entry.inode = info.st_ino;
  if (write_access && !TakeWriteLock(entry)) {
    ::close(fd);
    last_failure = host_path + ": " + last_failure;
    return -1;
  }
  // Truncated only once the lock is ours, so a table being written by
  // another station is never cut short.
  if (truncate && ::ftruncate(fd, 0) != 0) {
    Failed(host_path + ": " + std::strerror(errno));
    ::close(fd);
    return -1;
  }
  if (truncate) DropBufferedSectors(entry);
  handles[static_cast<std::size_t>(handle)] = entry;
  sector_buffers[static_cast<std::size_t>(handle)].sector = -1;
  return handle;
}

// A name that DOS refuses gives -1, a device name its device's handle;
// nullopt for a name that stands for a file.
std::optional<std::int16_t> OpenIfNotAFile(const char* dos_path) {
  if (dos_path == nullptr || HasWildcard(dos_path)) return -1;
  if (const std::optional<DosDevice> device = DeviceNamed(dos_path)) return OpenDevice(*device);
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> ResolveDosPath(std::string_view dos_path) {
  const std::optional<DrivePath> resolved = Resolve(dos_path);
  if (!resolved) return std::nullopt;
  return resolved->Host();
}

std::optional<DosDevice> DeviceNamed(std::string_view dos_path) {
  return DeviceOfName(WithoutTrailingBlanks(dos_path));
}

bool LeadsOutOfItsDrive(std::string_view dos_path) {
  if (HasWildcard(dos_path) || DeviceNamed(dos_path)) return false;
  const std::optional<DrivePath> resolved = Resolve(dos_path);
  if (!resolved) return false;
  const int fd = OpenBeneath(DriveFolder(*resolved), *resolved, O_PATH | O_CLOEXEC, 0);
  if (fd >= 0) {
    ::close(fd);
    return false;
  }
  return errno == EXDEV;
}

void UseOpenat2(bool use) {
  openat2_wanted = use;
}

std::int16_t OpenFile(const char* dos_path, OpenMode mode) {
  if (const std::optional<std::int16_t> handle = OpenIfNotAFile(dos_path)) return *handle;
  switch (mode) {
    case OpenMode::ReadOnly:
      return OpenHostFile(dos_path, O_RDONLY, false, false, 0);
    case OpenMode::WriteOnly:
      return OpenHostFile(dos_path, O_WRONLY, true, false, 0);
    case OpenMode::ReadWrite:
      return OpenHostFile(dos_path, O_RDWR, true, false, 0);
  }
  return -1;
}

std::int16_t CreateFile(const char* dos_path, std::uint16_t attributes) {
  if (const std::optional<std::int16_t> handle = OpenIfNotAFile(dos_path)) return *handle;
  const mode_t create_mode = (attributes & kReadOnlyAttribute) ? 0444 : 0666;
  return OpenHostFile(dos_path, O_RDWR | O_CREAT, true, true, create_mode);
}

std::int16_t CreateNewFile(const char* dos_path, std::uint16_t attributes) {
  if (const std::optional<std::int16_t> handle = OpenIfNotAFile(dos_path)) return *handle;
  const mode_t create_mode = (attributes & kReadOnlyAttribute) ? 0444 : 0666;
  return OpenHostFile(dos_path, O_RDWR | O_CREAT | O_EXCL, true, false, create_mode);
}

std::int16_t ReadHandle(std::int16_t handle, void* destination, std::uint16_t count) {
  HandleEntry* entry = Entry(handle);
  if (entry == nullptr || (destination == nullptr && count > 0)) return -1;
  if (entry->kind != HandleKind::File) return 0;
  auto* bytes = static_cast<std::uint8_t*>(destination);
  if (entry->read_only) return ReadBuffered(*entry, bytes, count);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = ::read(entry->fd, bytes + done, count - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  // The count as DOS returns it in a 16-bit register.
  return static_cast<std::int16_t>(done);
}

std::int16_t WriteHandle(std::int16_t handle, const void* source, std::uint16_t count) {
  HandleEntry* entry = Entry(handle);
  if (entry == nullptr || (source == nullptr && count > 0)) return -1;
  const auto* bytes = static_cast<const char*>(source);
  switch (entry->kind) {
    case HandleKind::Console:
      WriteConsole(std::string_view(bytes, count));
      return static_cast<std::int16_t>(count);
    case HandleKind::Printer:
      // With nothing behind the port, DOS reports a write fault.
      if (machine::Bound().printer.kind() == machine::PrinterPort::Kind::None) return -1;
      machine::Bound().printer.Send(std::string_view(bytes, count));
      return static_cast<std::int16_t>(count);
    case HandleKind::Auxiliary:
    case HandleKind::Null:
      return static_cast<std::int16_t>(count);
    case HandleKind::NoPrinter:
    case HandleKind::Closed:
      return -1;
    case HandleKind::File:
      break;
  }
  // A write of no bytes changes nothing (TruncateAtPosition cuts).
  DropBufferedSectors(*entry);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t put = ::write(entry->fd, bytes + done, count - done);
    if (put < 0) {
      if (errno == EINTR && !machine::StopRequested()) continue;
      break;
    }
    done += static_cast<std::size_t>(put);
  }
  if (done == 0 && count > 0) return -1;
  return static_cast<std::int16_t>(done);
}

std::int64_t SeekHandle(std::int16_t handle, std::int32_t offset, SeekOrigin origin) {
  HandleEntry* entry = Entry(handle);
  if (entry == nullptr) return -1;
  if (entry->kind != HandleKind::File) return 0;  // a device has no position
  if (entry->read_only) {
    std::int64_t base = 0;
    if (origin == SeekOrigin::Current) base = entry->position;
    if (origin == SeekOrigin::End) {
      struct stat info {};
      if (fstat(entry->fd, &info) != 0) return -1;
      base = info.st_size;
    }
    // As the host's seek: no position before the start.
    const std::int64_t position = base + offset;
    if (position < 0) return -1;
    entry->position = position;
    return position;
  }
  int whence = SEEK_SET;
  switch (origin) {
    case SeekOrigin::Start:
      whence = SEEK_SET;
      break;
    case SeekOrigin::Current:
      whence = SEEK_CUR;
      break;
    case SeekOrigin::End:
      whence = SEEK_END;
      break;
  }
  return ::lseek(entry->fd, offset, whence);
}

std::int64_t FileLength(std::int16_t handle) {
  HandleEntry* entry = Entry(handle);
  if (entry == nullptr) return -1;
  if (entry->kind != HandleKind::File) return 0;
  struct stat info {};
  if (fstat(entry->fd, &info) != 0) return -1;
  return info.st_size;
}

std::int16_t TruncateAtPosition(std::int16_t handle) {
  HandleEntry* entry = Entry(handle);
  if (entry == nullptr || entry->kind != HandleKind::File) return -1;
  const off_t position = ::lseek(entry->fd, 0, SEEK_CUR);
  if (position < 0 || ::ftruncate(entry->fd, position) != 0) return -1;
  DropBufferedSectors(*entry);
  return 0;
}

std::int16_t CommitFile(std::int16_t handle) {
  HandleEntry* entry = Entry(handle);
  if (entry == nullptr) return -1;
  if (entry->kind != HandleKind::File) return 0;
  return ::fsync(entry->fd) == 0 ? 0 : -1;
}

bool IsCharacterDevice(std::int16_t handle) {
  const HandleEntry* entry = Entry(handle);
  return entry != nullptr && entry->kind != HandleKind::File;
}

bool SameFile(std::int16_t first, std::int16_t second) {
  const HandleEntry* a = Entry(first);
  const HandleEntry* b = Entry(second);
  return a != nullptr && b != nullptr && a->kind == HandleKind::File &&
         b->kind == HandleKind::File && a->device == b->device && a->inode == b->inode;
}

std::int16_t CloseHandle(std::int16_t handle) {
  HandleEntry* entry = Entry(handle);
  if (entry == nullptr) return -1;
  // The standard handles stay: the screen, AUX and the printer are the
  // process's for its whole life.
  if (handle < kFirstFileHandle) return 0;
  if (entry->kind == HandleKind::File) {
    if (!entry->read_only) ::fsync(entry->fd);
    // Closing the descriptor also gives up its lock.
    ::close(entry->fd);
  }
  *entry = HandleEntry{};
  return 0;
}

std::string_view LastFileFailure() {
  return last_failure;
}

void SetDrive(char letter, const fs::path& folder) {
  drives[Upper(letter)] = folder;
}

void SetCurrentFolder(const fs::path& folder) {
  current_folder = folder;
}

void SetProgramFolder(const fs::path& folder) {
  program_folder = folder;
}

void ResetFiles() {
  for (HandleEntry& entry : handles) {
    if (entry.kind == HandleKind::File) ::close(entry.fd);
  }
  handles = StandardHandles();
  drives.clear();
  last_failure.clear();
  current_folder.reset();
  program_folder.reset();
  openat2_wanted = true;
  new_names = HostNames::Cp866;
}

void SetHostNames(HostNames names) {
  new_names = names;
}

}  // namespace kv::platform
