// SPDX-License-Identifier: Apache-2.0
// DOS files and devices on the host's file system. Handles 0-2 are the
// console, 3 the auxiliary port, 4 the standard printer; files get 5 and up.
// The device names CON, PRN, LPT1-3, AUX, COM1-4 and NUL (any case, with or
// without an extension, in any folder) open devices, PRN and LPT1 giving
// handle 4 itself. DOS paths work on the host: backslash separates, a name
// that does not exist exactly is matched without regard to case, component
// by component, then by its UTF-8 form (SetHostNames), and a drive letter
// maps to a host folder (SetDrive).
// A path never leaves its drive: the current folder is the default drive,
// a leading backslash its root (unless the path spells out the host folder
// of a drive, the program's own included), and ".." stops at the root.
// A name is opened beneath its drive's folder only: a relative symbolic
// link that stays inside the drive is followed, a link that leads out of it
// (or any absolute link) is refused like a missing file. As on DOS, the blanks at the
// end of a name and of its extension are dropped and names with * or ? are
// refused. Only regular host files are files: a FIFO, a socket or a host
// device is refused without being waited for. A file opened for writing is
// locked while it is open, so stations sharing a folder take turns, and is
// flushed to disk when closed; a station asked to end (machine::RequestStop)
// still waits 10 s for another's lock, so that what it finished is
// written. A file that nobody may write (the read-only attribute) is never
// opened for writing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kv::platform {

enum class OpenMode : std::uint8_t { ReadOnly = 0, WriteOnly = 1, ReadWrite = 2 };
enum class SeekOrigin : std::uint8_t { Start = 0, Current = 1, End = 2 };

// The DOS devices a name can stand for.
enum class DosDevice : std::uint8_t {
  Console,    // CON: the screen
  Auxiliary,  // AUX, COM1-4: nothing attached, writes vanish
  Null,       // NUL: writes vanish, reads give the end
  Printer,    // PRN, LPT1: the standard printer
  NoPrinter,  // LPT2, LPT3: a port with nothing behind it, writes fail
};

inline constexpr std::uint16_t kArchiveAttribute = 0x20;
inline constexpr std::int16_t kStdOutHandle = 1;
inline constexpr std::int16_t kPrinterHandle = 4;

// Handle, or -1.
std::int16_t OpenFile(const char* dos_path, OpenMode mode);
// Creates or truncates; handle (read-write), or -1.
std::int16_t CreateFile(const char* dos_path, std::uint16_t attributes);
// Creates a file only when none of that name exists (DOS's create-new);
// handle (read-write), or -1, also when the file is there already. A
// device name opens the device.
std::int16_t CreateNewFile(const char* dos_path, std::uint16_t attributes);

// Raw read: bytes read, 0 at the end, -1 on error. No translation.
std::int16_t ReadHandle(std::int16_t handle, void* destination, std::uint16_t count);
// Raw write: bytes written, fewer when the disk took no more (full, over
// quota, an I/O error), or -1 when it took none.
std::int16_t WriteHandle(std::int16_t handle, const void* source, std::uint16_t count);
// The new position from the start, or -1. Positions and lengths are 64-bit:
// a host file may pass the 2 GiB that DOS's 32-bit values can reach.
std::int64_t SeekHandle(std::int16_t handle, std::int32_t offset, SeekOrigin origin);
// Length in bytes, the position unchanged; -1 on error.
std::int64_t FileLength(std::int16_t handle);
// Cuts the file at its position (DOS: a write of no bytes). 0, or -1.
std::int16_t TruncateAtPosition(std::int16_t handle);
// Writes what the file holds to the disk (DOS: commit file), so that a
// disk that is full or gone shows now. 0, or -1.
std::int16_t CommitFile(std::int16_t handle);
bool IsCharacterDevice(std::int16_t handle);
// Whether two handles are open on the same host file.
bool SameFile(std::int16_t first, std::int16_t second);
// 0, or -1 for a handle that is not open.
std::int16_t CloseHandle(std::int16_t handle);
// Why the last open or create that failed did, for the operator, in
// English (a create-new of a file that is there leaves it as it was).
std::string_view LastFileFailure();

// Host settings.
void SetDrive(char letter, const std::filesystem::path& folder);
void SetCurrentFolder(const std::filesystem::path& folder);
// The folder the program lies in: a drive of its own.
void SetProgramFolder(const std::filesystem::path& folder);
// The host path a DOS path names now (resolving case), or nullopt for an
// unmapped drive or a name with wildcards. For a path that does not exist, the parent resolved and
// the last name as given.
std::optional<std::filesystem::path> ResolveDosPath(std::string_view dos_path);
// The device a DOS path opens, as the file services read it: its last name
// without extension or blanks at the end, in any folder, any case, with or
// without a colon behind it. nullopt for a name that stands for a file.
std::optional<DosDevice> DeviceNamed(std::string_view dos_path);
// Whether the file services refuse a DOS path because a symbolic link on
// its way leads out of its drive or is absolute; for a file that is not
// there, whether the way to its folder does.
bool LeadsOutOfItsDrive(std::string_view dos_path);
// How a new file's DOS name becomes its host name: as its code page 866
// bytes (the default), or in UTF-8. Either way an existing file is found
// by its bytes first and then by its name in UTF-8, and host names in
// UTF-8 match in their code page 866 form. Back to Cp866 with ResetFiles.
enum class HostNames : std::uint8_t { Cp866, Utf8 };
void SetHostNames(HostNames names);
// Tests: false resolves names beneath a drive without openat2, as on a
// kernel that lacks it. Back to true with ResetFiles.
void UseOpenat2(bool use);

// Closes every file, forgets drives and folder (tests).
void ResetFiles();

}  // namespace kv::platform
