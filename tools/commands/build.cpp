// SPDX-License-Identifier: Apache-2.0
// kvaltool build: a task library from a manifest and its images.
#include <iostream>
#include <string>
#include <vector>

#include "common/messages.h"
#include "common/whole_file.h"
#include "tools/commands/command.h"
#include "tools/commands/command_steps.h"
#include "tools/files/atomic_file.h"
#include "tools/library/manifest.h"

namespace kv::tools {

namespace {

// Turns a manifest into library bytes in memory, writes them to the output in one atomic step and
// prints the path, task count and size. DeclareBuild has to run first, as it binds the parser to
// the options RunBuild reads. A manifest that cannot be read ends the run before the output is
// touched.
struct Options {
  std::string manifest;
  std::string output;
};

}  // namespace

void DeclareBuild(CLI::App& command) {
  // The type sits in this file's unnamed namespace, so Given keeps a separate static for it
  // although other commands also call theirs Options.
  Options& options = Given<Options>() = {};
  command.add_option("manifest", options.manifest, text::Tr("the manifest, e.g. tasks.toml"))
      ->required();
  command.add_option("-o,--output", options.output, text::Tr("the library file to write"))
      ->required();
}

void RunBuild(DiagnosticSink& sink) {
  const Options& options = Given<Options>();
  const common::Outcome<ManifestLibrary> library = ReadManifest(options.manifest);
  if (!library) return ReportMistakes(sink, library.diagnostics(), options.output);
  const auto bytes = ManifestLibraryBytes(*library);
  const common::Outcome<void> written = WriteFileAtomically(options.output, common::AsText(*bytes));
  if (!written) return sink.Fail(written.diagnostics());
  std::cout << options.output << ": "
            << text::TrCount("{1} task, {2} bytes", "{1} tasks, {2} bytes", library->tasks.size(),
                             {text::Arg(library->tasks.size()), text::Arg(bytes->size())})
            << "\n";
}

}  // namespace kv::tools
