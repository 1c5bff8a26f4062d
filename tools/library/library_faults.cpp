// SPDX-License-Identifier: Apache-2.0
#include "tools/library/library_faults.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/messages.h"
#include "library/task_library.h"
#include "library/task_record.h"
#include "tools/library/station_session.h"
#include "tools/library/task_facts.h"

namespace kv::tools {

// A located record adds either the reader's one fault or its content faults, as contents can be
// judged only once the record reads. Faults of the file itself have a negative task, so sorting by
// task puts them first; the stable sort keeps the order found within a task.
std::vector<LibraryFault> LibraryFaults(const LibraryFile& library) {
  std::vector<LibraryFault> faults = library.faults;
  for (std::size_t k = 0; k < library.records.size(); ++k) {
    const LibraryRecord& entry = library.records[k];
    const int task = static_cast<int>(k);
    if (!entry.located) continue;  // its fault is the file's
    const program::RecordReading reading = program::ReadTaskRecord(entry.bytes);
    if (reading.fault != program::RecordFault::None) {
      faults.push_back({task, RecordFaultText(reading.fault, reading.fault_index)});
      continue;
    }
    for (const ContentFault& fault : ContentFaults(reading.record)) {
      faults.push_back({task, DescribeContentFault(fault)});
    }
  }
  // The file's own faults first, then the tasks in order.
  std::stable_sort(faults.begin(), faults.end(),
                   [](const LibraryFault& a, const LibraryFault& b) { return a.task < b.task; });
  return faults;
}

// Records that cannot be found or read are passed over, since LibraryFaults already names them.
std::vector<LibraryFault> LibraryWarnings(const LibraryFile& library) {
  std::vector<LibraryFault> warnings;
  for (std::size_t k = 0; k < library.records.size(); ++k) {
    const LibraryRecord& entry = library.records[k];
    if (!entry.located) continue;
    const program::RecordReading reading = program::ReadTaskRecord(entry.bytes);
    if (reading.fault != program::RecordFault::None) continue;
    for (const ContentFault& warning : ContentWarnings(reading.record)) {
      warnings.push_back({static_cast<int>(k), DescribeContentFault(warning)});
    }
  }
  return warnings;
}

std::string StationVerdict(const std::filesystem::path& path) {
  // The library's folder is the station's drive, as when it stands beside
  // the configuration.
  std::error_code error;
  // Made absolute first, because a bare file name has an empty parent path.
  const StationSession session({}, std::filesystem::absolute(path, error).parent_path());
  // The open library is global state: cleared before, so that an earlier one has no influence, and
  // again afterwards, so that this one does not linger.
  program::ResetTaskLibrary();
  const std::string name = path.string();
  std::string waited;
  try {
    // Opening walks every record, as the station does at start-up.
    program::OpenTaskLibrary(name.c_str(), "KVALCONF");
  } catch (const machine::ProcessExit&) {
    // The station ends by this exception; caught here, it leaves the tool running and the text
    // printed so far readable.
    waited = text::Tr("(the station waited for a key)");
  }
  program::ResetTaskLibrary();
  return session.ConsoleText() + waited;
}

}  // namespace kv::tools
