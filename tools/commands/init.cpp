// SPDX-License-Identifier: Apache-2.0
// kvaltool init: a station folder to start from.
#include <filesystem>
#include <iostream>
#include <string>

#include "common/messages.h"
#include "tools/commands/command.h"
#include "tools/station/station_folder.h"

namespace kv::tools {

namespace {

// Fills a station folder, lists its files on standard output and ends with the command to run
// next. DeclareInit binds the folder and the force flag to the Options object that RunInit reads
// after parsing. When the folder cannot be made, the diagnostics go to the sink and nothing is
// listed.
struct Options {
  std::string folder;
  bool force = false;
};

}  // namespace

void DeclareInit(CLI::App& command) {
  Options& options = Given<Options>() = {};
  command.add_option("folder", options.folder, text::Tr("the folder to make or fill"))->required();
  command.add_flag("--force", options.force, text::Tr("write over files that are there already"));
}

void RunInit(DiagnosticSink& sink) {
  const Options& options = Given<Options>();
  const std::string& folder = options.folder;
  if (const common::Outcome<void> made = MakeStationFolder(folder, options.force); !made) {
    return sink.Fail(made.diagnostics());
  }
  for (const std::filesystem::path& file : StationFolderFiles()) {
    std::cout << (std::filesystem::path(folder) / file).string() << "\n";
  }
  // For the folder "lab" on Linux this names lab/tasks.toml, lab/kval_lib.tsk and lab.
  std::cout << text::TrFormat("next: kvaltool build {1} -o {2}, then kvalitor in {3}",
                              {(std::filesystem::path(folder) / "tasks.toml").string(),
                               (std::filesystem::path(folder) / "kval_lib.tsk").string(), folder})
            << "\n";
}

}  // namespace kv::tools
