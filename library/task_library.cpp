// SPDX-License-Identifier: Apache-2.0
#include "library/task_library.h"

#include <cstddef>
#include <cstdint>

#include "common/cp866.h"
#include "library/library_check.h"
#include "platform/console.h"
#include "platform/dos_files.h"

namespace kv::program {

using namespace kv::literals;

namespace {

constexpr std::int32_t kHeaderBytes = 4;
constexpr std::int32_t kEntryBytes = 4;
constexpr std::int32_t kRecordSizeLimit = 65536;  // sizes are kept in 16 bits
constexpr std::int16_t kDirectoryChunkEntries = 512;

constexpr auto kLibraryMissing = "Не найден файл библиотеки : %s\n"_cp866;
constexpr auto kNotALibrary =
    "Указанный в %s файл \"%s\"\nне соответствует формату библиотеки\n"_cp866;

std::int32_t Entry32(const std::uint8_t* bytes) {
  const std::uint32_t value = std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) |
                              (std::uint32_t{bytes[2]} << 16) | (std::uint32_t{bytes[3]} << 24);
  return static_cast<std::int32_t>(value);
}

// Where the directory of N + 1 entries begins in a file of that length.
std::int32_t DirectoryStart(std::int32_t length, std::int16_t count) {
  return length - kEntryBytes * (std::int32_t{count} + 1);
}

// The directory, read once from the open library: it fits behind the
// header, and its entries rise from the records' area to no further than
// the directory's own start, neighbours less than 65536 bytes apart.
// Nothing of it is kept.
bool DirectoryIsSound() {
  const std::int64_t file_bytes = platform::FileLength(LibraryHandle);
  // Offsets are 32-bit: a file beyond their reach is no library.
  if (LibraryTaskCount < 0 || file_bytes < 0 || file_bytes > INT32_MAX) return false;
  const auto length = static_cast<std::int32_t>(file_bytes);
  const std::int32_t directory = DirectoryStart(length, LibraryTaskCount);
  if (directory < kHeaderBytes) return false;
  if (LibraryTaskCount == 0) return true;  // no record for entry 0 to bound

  std::uint8_t chunk[kDirectoryChunkEntries * kEntryBytes] = {};
  std::int32_t previous = kHeaderBytes;
  std::int32_t remaining = std::int32_t{LibraryTaskCount} + 1;
  std::int32_t position = directory;
  while (remaining > 0) {
    const std::int32_t entries =
        remaining < kDirectoryChunkEntries ? remaining : kDirectoryChunkEntries;
    const auto bytes = static_cast<std::uint16_t>(entries * kEntryBytes);
    if (ReadLibraryBytes(position, chunk, bytes) != static_cast<std::int16_t>(bytes)) return false;
    for (std::int32_t i = 0; i < entries; ++i) {
      const std::int32_t entry = Entry32(chunk + i * kEntryBytes);
      if (entry < previous || entry > directory) return false;
      if (entry - previous >= kRecordSizeLimit) return false;
      previous = entry;
    }
    position += entries * kEntryBytes;
    remaining -= entries;
  }
  return true;
}

void CloseLibrary() {
  platform::CloseHandle(LibraryHandle);
  LibraryHandle = -1;
  LibraryTaskCount = 0;
}

}  // namespace

std::int16_t OpenTaskLibrary(const char* path, const char* config_file_name) {
  LibraryHandle = platform::OpenFile(path, platform::OpenMode::ReadOnly);
  if (LibraryHandle < 0) {
    platform::Print(kLibraryMissing.data(), path);
    return -1;
  }
  std::uint8_t format = 0xFF;
  std::uint8_t count[2] = {};
  const bool header_read =
      ReadLibraryBytes(0, &format, 1) == 1 && format == 0 && ReadLibraryBytes(2, count, 2) == 2;
  if (header_read) {
    LibraryTaskCount = static_cast<std::int16_t>(count[0] | (count[1] << 8));
  }
  if (!header_read || !DirectoryIsSound()) {
    platform::Print(kNotALibrary.data(), config_file_name, path);
    CloseLibrary();
    return -1;
  }
  // Every record walked; that check prints its own messages.
  if (WalkRecordsOnOpen && CheckLibraryRecords(path, config_file_name) != 0) {
    CloseLibrary();
    return -1;
  }
  return 0;
}

std::int16_t ReadLibraryBytes(std::int32_t offset, void* destination, std::uint16_t count) {
  if (platform::SeekHandle(LibraryHandle, offset, platform::SeekOrigin::Start) < 0) return -1;
  return platform::ReadHandle(LibraryHandle, destination, count);
}

TaskLocation LocateTask(std::int16_t task) {
  if (task < 0 || task >= LibraryTaskCount) return {};
  // An open library is shorter than 2 GiB.
  const auto length = static_cast<std::int32_t>(platform::FileLength(LibraryHandle));
  // Entry k of the N + 1 entries that end the file, in 32 bits throughout.
  const std::int32_t position =
      length - kEntryBytes * (std::int32_t{LibraryTaskCount} - task) - kEntryBytes;
  std::uint8_t pair[2 * kEntryBytes] = {};
  ReadLibraryBytes(position, pair, sizeof pair);
  const std::int32_t start = Entry32(pair);
  const std::int32_t end = Entry32(pair + kEntryBytes);
  return {start, static_cast<std::uint16_t>(static_cast<std::uint32_t>(end - start))};
}

void ResetTaskLibrary() {
  LibraryHandle = -1;
  LibraryTaskCount = 0;
  WalkRecordsOnOpen = true;
}

}  // namespace kv::program
