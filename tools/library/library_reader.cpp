// SPDX-License-Identifier: Apache-2.0
#include "tools/library/library_reader.h"

#include "common/messages.h"
#include "common/whole_file.h"

namespace kv::tools {

namespace {

// Takes a task library apart into one record per task and gathers what does not hold together as
// faults. ParseLibrary moves the bytes into its result, reads the 4-byte header, finds the
// directory by counting back from the end of the file and checks each pair of neighbouring
// entries; ReadLibraryFile puts the reading of the file in front of it. A fault that leaves the
// directory's place unknown ends the parse without records, while a fault in one record leaves the
// others usable. A record's bytes are filled in only when it is `located`.
constexpr std::uint32_t kHeaderBytes = 4;
constexpr std::uint32_t kEntryBytes = 4;
// The first size that is refused: 65535 bytes still fit a 16-bit size, 65536 do not.
constexpr std::uint32_t kRecordLimitBytes = 65536;

// Reads little-endian: 04 01 00 00 gives 260. Nothing is checked here, so the caller makes sure
// that at + 3 lies inside `bytes`. Each byte is widened first, which keeps the shift by 24 out of
// an int's sign bit.
std::uint32_t DwordAt(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
         std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24;
}

}  // namespace

// Neighbouring records share a directory entry, so the end of one is the start of the next. Fixing
// the first start and the last end and asking that each is located therefore rules out gaps and
// overlaps.
bool LibraryFile::Canonical() const {
  // Must come first: front() and back() need a record. A library without tasks is thus not
  // canonical.
  if (records.empty() || records.size() != static_cast<std::size_t>(task_count)) return false;
  if (records.front().start != kHeaderBytes || records.back().end != directory_offset) {
    return false;
  }
  for (const LibraryRecord& record : records) {
    if (!record.located) return false;
  }
  return true;
}

LibraryFile ParseLibrary(std::vector<std::uint8_t> bytes) {
  LibraryFile file;
  // The bytes move in before any span is taken, since the records point into this buffer; moving
  // the LibraryFile later keeps the buffer and so the spans.
  file.bytes = std::move(bytes);
  const std::vector<std::uint8_t>& b = file.bytes;
  auto fault = [&file](int task, std::string what) {
    file.faults.push_back({task, std::move(what)});
  };
  if (b.empty()) {
    fault(-1, text::Tr("the file is empty"));
    return file;
  }
  // A wrong format byte is noted but does not end the parse, so the remaining faults are named
  // too.
  file.format_byte = b[0];
  if (file.format_byte != 0) {
    fault(-1, text::TrFormat("format byte {1} instead of 0: the station refuses the file as no "
                             "library",
                             {text::Arg(file.format_byte)}));
  }
  if (b.size() < kHeaderBytes) {
    fault(-1, text::TrFormat("the file is {1} bytes long, shorter than the 4-byte header with "
                             "the task count",
                             {text::Arg(b.size())}));
    return file;
  }
  file.reserved_byte = b[1];
  // Signed little-endian: FF FF reads as -1, not 65535.
  file.task_count = static_cast<std::int16_t>(b[2] | b[3] << 8);
  if (file.task_count < 0) {
    fault(-1, text::TrFormat("the task count {1} is negative", {text::Arg(file.task_count)}));
    return file;
  }
  if (file.task_count == 0) fault(-1, text::Tr("the library holds no tasks"));
  // 64-bit: a directory position before the header must not wrap around.
  const std::uint64_t directory_bytes = std::uint64_t{kEntryBytes} * (file.task_count + 1u);
  if (b.size() < kHeaderBytes + directory_bytes) {
    fault(-1, text::TrFormat("the directory of {1} offsets ({2} bytes) does not fit behind the "
                             "header of a {3}-byte file",
                             {text::Arg(file.task_count + 1), text::Arg(directory_bytes),
                              text::Arg(b.size())}));
    return file;
  }
  // With 3 tasks the directory has 4 entries, 16 bytes, so in a 100-byte file it begins at 84.
  file.directory_offset = static_cast<std::uint32_t>(b.size() - directory_bytes);
  for (int k = 0; k < file.task_count; ++k) {
    LibraryRecord record;
    record.start = DwordAt(b, file.directory_offset + kEntryBytes * k);
    record.end = DwordAt(b, file.directory_offset + kEntryBytes * (k + 1));
    // One fault per record, the first that applies. The order test must precede the subtraction,
    // which would wrap around when the end lies before the start.
    if (record.start < kHeaderBytes) {
      fault(k, text::TrFormat("the record begins at offset {1}, inside the 4-byte header",
                              {text::Arg(record.start)}));
    } else if (record.end < record.start) {
      fault(k, text::TrFormat("the directory is out of order: the record ends at offset {1}, "
                              "before its start at {2}",
                              {text::Arg(record.end), text::Arg(record.start)}));
    } else if (record.end - record.start >= kRecordLimitBytes) {
      fault(k, text::TrFormat("the record is {1} bytes long; the station takes only the low 16 "
                              "bits of a record's size",
                              {text::Arg(record.end - record.start)}));
    } else if (record.end > b.size()) {
      fault(k,
            text::TrFormat("the record (offsets {1} to {2}) reaches past the end of the "
                           "{3}-byte file",
                           {text::Arg(record.start), text::Arg(record.end), text::Arg(b.size())}));
    } else if (record.end > file.directory_offset) {
      fault(k, text::TrFormat("the record (offsets {1} to {2}) runs into the directory at "
                              "offset {3}",
                              {text::Arg(record.start), text::Arg(record.end),
                               text::Arg(file.directory_offset)}));
    } else {
      record.located = true;
      record.bytes =
          std::span<const std::uint8_t>(b.data() + record.start, record.end - record.start);
    }
    // Added even when faulty, so that a record's index stays its task number.
    file.records.push_back(record);
  }
  return file;
}

common::Outcome<LibraryFile> ReadLibraryFile(const std::filesystem::path& path) {
  std::string error;
  auto bytes = common::ReadWholeFile(path, error);
  if (!bytes) return common::Said(std::move(error));
  return ParseLibrary(std::move(*bytes));
}

}  // namespace kv::tools
