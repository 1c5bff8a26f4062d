// SPDX-License-Identifier: Apache-2.0
#include "tools/library/library_file_writer.h"

#include <cstddef>
#include <fstream>
#include <limits>

namespace kv::tools {

namespace {

// Format byte, reserved byte and the 16-bit count; the first record therefore starts at offset 4.
constexpr std::uint32_t kHeaderBytes = 4;
constexpr std::uint32_t kEntryBytes = 4;
constexpr std::size_t kRecordLimitBytes = 65536;

// Lowest byte first: 0x1234 in two bytes is written as 34 12.
void AppendLittleEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

std::optional<std::vector<std::uint8_t>> LibraryFileBytes(std::span<const RecordBytes> records) {
  if (records.size() > static_cast<std::size_t>(std::numeric_limits<std::int16_t>::max())) {
    return std::nullopt;
  }
  // Two records of 10 and 20 bytes give 4 + 12 + 30 = 46, with the offsets 4, 14 and 34.
  std::uint64_t total = kHeaderBytes + kEntryBytes * (records.size() + 1);
  for (const RecordBytes& record : records) {
    if (record.size() >= kRecordLimitBytes) return std::nullopt;
    total += record.size();
  }
  // Checked before anything is built, so the narrowing of offsets to 32 bits below loses nothing.
  if (total > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
    return std::nullopt;
  }

  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(total));
  out.push_back(0);  // format byte
  out.push_back(0);  // reserved
  AppendLittleEndian(out, static_cast<std::uint32_t>(records.size()), 2);
  std::vector<std::uint32_t> offsets;
  offsets.reserve(records.size() + 1);
  for (const RecordBytes& record : records) {
    offsets.push_back(static_cast<std::uint32_t>(out.size()));
    out.insert(out.end(), record.begin(), record.end());
  }
  // The extra offset is the end of the last record, so each record's size is the next offset less
  // its own.
  offsets.push_back(static_cast<std::uint32_t>(out.size()));
  for (const std::uint32_t offset : offsets) AppendLittleEndian(out, offset, 4);
  return out;
}

bool WriteLibraryFile(const std::filesystem::path& path, std::span<const RecordBytes> records) {
  const auto bytes = LibraryFileBytes(records);
  // Returns before the file is opened, as opening truncates it: records that cannot be stored
  // leave an existing file untouched.
  if (!bytes) return false;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes->data()),
             static_cast<std::streamsize>(bytes->size()));
  // Closing flushes the buffer, so a late write error still shows in the result.
  file.close();
  return static_cast<bool>(file);
}

}  // namespace kv::tools
