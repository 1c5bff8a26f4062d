// SPDX-License-Identifier: Apache-2.0
// kvaltool extract: a library written back as a manifest and its images.
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "common/messages.h"
#include "tools/commands/command.h"
#include "tools/commands/command_steps.h"
#include "tools/library/manifest_writer.h"

namespace kv::tools {

namespace {

// Takes a library file and an output folder, opens the library, finds its records and writes them
// out as a manifest with images. DeclareExtract binds the command line to the Options object that
// RunExtract later reads through Given<Options>(), so declaring and parsing come first. A step
// that fails ends the run before the closing line with the manifest's path and task count is
// printed.
struct Options {
  std::string library;
  std::string folder;
  bool force = false;
};

}  // namespace

void DeclareExtract(CLI::App& command) {
  Options& options = Given<Options>() = {};
  command.add_option("library", options.library, text::Tr("the library file"))->required();
  command
      .add_option("-o,--output", options.folder, text::Tr("the folder for tasks.toml and images/"))
      ->required();
  command.add_flag("--force", options.force,
                   text::Tr("write over a tasks.toml and images that are there already"));
}

void RunExtract(DiagnosticSink& sink) {
  const Options& options = Given<Options>();
  const std::optional<LibraryFile> library = OpenLibrary(sink, options.library);
  // The order matters: the records are looked for only in a library that opened, as an empty
  // optional must not be dereferenced.
  if (!library || !RecordsFound(sink, options.library, *library)) return;
  if (library->format_byte != 0) {
    sink.Say(
        text::TrFormat("the format byte is {1}; the rebuilt library has 0, as the station needs",
                       {text::Arg(library->format_byte)}));
  }
  const common::Outcome<Extracted> extracted =
      ExtractLibrary(*library, options.library, options.folder, options.force,
                     [&sink](const common::Diagnostic& note) { sink.Say(note); });
  if (!extracted) return sink.Fail(extracted.diagnostics());
  std::cout << (std::filesystem::path(options.folder) / kManifestName).string() << ": "
            << text::TrCount("{1} task", "{1} tasks", library->task_count,
                             {text::Arg(library->task_count)})
            << "\n";
  // The count line is printed for an extraction that is not complete too; only the failed status
  // tells the two apart.
  if (*extracted != Extracted::Complete) sink.Failed();
}

}  // namespace kv::tools
