// SPDX-License-Identifier: Apache-2.0
// kvaltool check: every fault of a library, and whether the station takes it.
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "common/messages.h"
#include "tools/commands/command.h"
#include "tools/commands/command_steps.h"
#include "tools/library/library_faults.h"

namespace kv::tools {

namespace {

// Prints what is wrong with one library file, then a closing line that calls it sound or counts
// the faults. LibraryFaults and LibraryWarnings work on the library already read, while
// StationVerdict is given the path. Faults and a refusal by the station fail the command; warnings
// are only printed.
struct Options {
  std::string library;
};

}  // namespace

void DeclareCheck(CLI::App& command) {
  Options& options = Given<Options>() = {};
  command.add_option("library", options.library, text::Tr("the library file"))->required();
}

void RunCheck(DiagnosticSink& sink) {
  const std::string& path = Given<Options>().library;
  const std::optional<LibraryFile> library = OpenLibrary(sink, path);
  // OpenLibrary has already said why and set the failing status.
  if (!library) return;
  const std::vector<LibraryFault> faults = LibraryFaults(*library);
  for (const LibraryFault& fault : faults) {
    // A negative task marks a fault that belongs to no single task: -1 prints "PATH: what", 3
    // prints "PATH: task 3: what".
    if (fault.task < 0) {
      std::cout << path << ": " << fault.what << "\n";
    } else {
      std::cout << path << ": " << text::TrFormat("task {1}: ", {text::Arg(fault.task)})
                << fault.what << "\n";
    }
  }
  for (const LibraryFault& warning : LibraryWarnings(*library)) {
    std::cout << path << ": " << text::TrFormat("task {1}: warning: ", {text::Arg(warning.task)})
              << warning.what << "\n";
  }
  const std::string verdict = StationVerdict(path);
  if (!verdict.empty()) {
    std::cout << path << ": " << text::Tr("the station refuses the library when it opens it:")
              << "\n"
              << verdict;
    if (verdict.back() != '\n') std::cout << "\n";
  }
  // Warnings do not count here: two of them with no fault and an empty verdict still give the
  // sound line and leave the status alone.
  if (faults.empty() && verdict.empty()) {
    std::cout << path << ": "
              << text::TrCount("sound, {1} task", "sound, {1} tasks", library->task_count,
                               {text::Arg(library->task_count)})
              << "\n";
    return;
  }
  std::cout << path << ": "
            << text::TrCount("{1} fault", "{1} faults", faults.size(), {text::Arg(faults.size())})
            << "\n";
  sink.Failed();
}

}  // namespace kv::tools
