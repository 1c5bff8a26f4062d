// SPDX-License-Identifier: Apache-2.0
// A kvaltool command: its name and one-line help for the table in
// kvaltool.cpp, the function that declares its options on the CLI11
// subcommand it is given, and the function that runs it with the values
// parsed. Each command is one file, named after it, whose options are its
// own.
#pragma once

#include <CLI/CLI.hpp>

#include "tools/commands/diagnostic_sink.h"

namespace kv::tools {

struct Command {
  const char* name;
  const char* help;  // English, shown through the catalogue
  void (*declare)(CLI::App& command);
  // Says everything through the sink, which keeps the exit status.
  void (*run)(DiagnosticSink& sink);
};

// A command's options, one set per process: its Declare resets them and
// gives them to the parser, its Run reads what the parser put there.
template <typename Options>
Options& Given() {
  static Options options;
  return options;
}

void DeclareBuild(CLI::App& command);
void RunBuild(DiagnosticSink& sink);
void DeclareExtract(CLI::App& command);
void RunExtract(DiagnosticSink& sink);
void DeclareInfo(CLI::App& command);
void RunInfo(DiagnosticSink& sink);
void DeclareRender(CLI::App& command);
void RunRender(DiagnosticSink& sink);
void DeclareCheck(CLI::App& command);
void RunCheck(DiagnosticSink& sink);
void DeclareResults(CLI::App& command);
void RunResults(DiagnosticSink& sink);
void DeclareInit(CLI::App& command);
void RunInit(DiagnosticSink& sink);
void DeclareCollect(CLI::App& command);
void RunCollect(DiagnosticSink& sink);
void DeclareAnalyse(CLI::App& command);
void RunAnalyse(DiagnosticSink& sink);
void DeclareConfig(CLI::App& command);
void RunConfig(DiagnosticSink& sink);
void DeclarePersons(CLI::App& command);
void RunPersons(DiagnosticSink& sink);
void DeclareTry(CLI::App& command);
void RunTry(DiagnosticSink& sink);
void DeclareMonitor(CLI::App& command);
void RunMonitor(DiagnosticSink& sink);
void DeclareEdit(CLI::App& command);
void RunEdit(DiagnosticSink& sink);

}  // namespace kv::tools
