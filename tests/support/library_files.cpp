// SPDX-License-Identifier: Apache-2.0
#include "tests/support/library_files.h"

#include <stdexcept>
#include <string>

#include "common/cp866.h"
#include "tools/library/task_record_encoder.h"

namespace kv::testing {

// Builds task libraries in three steps: one encoded record, a run of records numbered from 0, and
// the file written from them. The records differ only in the number in their text line, so a test
// can tell from the screen which task it sees. A failure to encode or to write throws.
tools::RecordBytes PlainTaskRecord(int k, std::int16_t graphics_mode) {
  tools::TaskDescription task;
  task.graphics_mode = graphics_mode;
  task.correct_choice = 0;
  task.regions = {{200, 40, 100, 100}};
  task.lines = {{40, 20, 15, *text::Utf8ToCp866("Задача " + std::to_string(k))}};
  auto bytes = tools::EncodeTaskRecord(task);
  if (!bytes) throw std::logic_error("plain task record not encodable");
  return *bytes;
}

std::vector<tools::RecordBytes> PlainTaskRecords(int count) {
  std::vector<tools::RecordBytes> records;
  records.reserve(static_cast<std::size_t>(count));
  // A count of 3 gives tasks 0, 1 and 2, each in the default graphics mode.
  for (int k = 0; k < count; ++k) records.push_back(PlainTaskRecord(k));
  return records;
}

void WritePlainLibrary(const std::filesystem::path& path, int count) {
  if (!tools::WriteLibraryFile(path, PlainTaskRecords(count))) {
    throw std::runtime_error("cannot write library " + path.string());
  }
}

}  // namespace kv::testing
