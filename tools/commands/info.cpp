// SPDX-License-Identifier: Apache-2.0
// kvaltool info: a library summarised.
#include <iostream>
#include <optional>
#include <string>

#include "common/messages.h"
#include "tools/commands/command.h"
#include "tools/commands/command_steps.h"
#include "tools/library/library_info.h"

namespace kv::tools {

namespace {

// Opens the library named on the command line and describes it on standard output. RunInfo reads
// the path from the Options object that DeclareInfo reset and bound for the parser.
struct Options {
  std::string library;
};

}  // namespace

void DeclareInfo(CLI::App& command) {
  Options& options = Given<Options>() = {};
  command.add_option("library", options.library, text::Tr("the library file"))->required();
}

void RunInfo(DiagnosticSink& sink) {
  const Options& options = Given<Options>();
  const std::optional<LibraryFile> library = OpenLibrary(sink, options.library);
  if (!library) return;
  // A result other than 0 makes the command fail.
  if (DescribeLibrary(*library, options.library, std::cout) != 0) sink.Failed();
}

}  // namespace kv::tools
