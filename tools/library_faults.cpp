/*
 * Judges a task library in two independent ways. LibraryFaults decodes each located record and
 * adds its faults to those the file reader already found. StationVerdict instead runs the
 * station's own opening and checking code on a temporary machine and returns what it printed. That
 * second path works through the globally bound machine and the platform services, so it must not
 * overlap with other work that uses them, and it leaves no machine bound.
 */
#include "tools/library_faults.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

#include "common/cp866.h"
#include "library/library_check.h"
#include "library/task_library.h"
#include "library/task_record.h"
#include "machine/machine.h"
#include "platform/dos_files.h"
#include "platform/services.h"
#include "tools/task_facts.h"

namespace kv::tools {

namespace {

// Keeps what the station writes to its console; it never waits here.
class ConsoleKeeper : public machine::HostLink {
 public:
  // Leaves the station code by an exception, which StationVerdict catches; returning would let the
  // station go on as if a key had been pressed.
  void WaitForKey(machine::Machine& /*machine*/) override { throw machine::ProcessExit{1}; }
  void IdlePoll(machine::Machine& /*machine*/) override {}
  void Sleep(machine::Machine& /*machine*/, std::chrono::microseconds /*delay*/) override {}
  void ConsoleOutput(std::string_view cp866) override { console += cp866; }

  // Collected in code page 866 and converted once, at the end of StationVerdict.
  std::string console;
};

}  // namespace

std::vector<LibraryFault> LibraryFaults(const LibraryFile& library) {
  std::vector<LibraryFault> faults = library.faults;
  for (std::size_t k = 0; k < library.records.size(); ++k) {
    const LibraryRecord& entry = library.records[k];
    const int task = static_cast<int>(k);
    if (!entry.located) continue;  // its fault is the file's
    const program::RecordReading reading = program::ReadTaskRecord(entry.bytes);
    // A record that could not be read gets this single fault; its content is not examined, as the
    // fields may be incomplete.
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

std::string StationVerdict(const std::filesystem::path& path) {
  const auto pc = std::make_unique<machine::Machine>();
  ConsoleKeeper keeper;
  pc->host = &keeper;
  machine::Bind(pc.get());
  platform::ResetServices();
  // The library's folder is the station's drive, as when it stands beside
  // the configuration.
  std::error_code error;
  // A bare file name has an empty parent path, so the path is made absolute first. The error_code
  // form reports failure without throwing.
  platform::SetCurrentFolder(std::filesystem::absolute(path, error).parent_path());
  program::ResetTaskLibrary();
  const std::string name = path.string();
  try {
    // The records are checked only after the library opened with result 0; otherwise the console
    // holds just what opening it printed.
    if (program::OpenTaskLibrary(name.c_str(), "KVALCONF") == 0) {
      program::CheckLibraryRecords(name.c_str(), "KVALCONF");
    }
  } catch (const machine::ProcessExit&) {
    keeper.console += "(the station waited for a key)";
  }
  // Both resets run while the machine is still bound, and it is unbound before pc is destroyed, so
  // the global binding does not dangle.
  program::ResetTaskLibrary();
  platform::ResetServices();
  machine::Bind(nullptr);
  return text::Cp866ToUtf8(keeper.console);
}

}  // namespace kv::tools
