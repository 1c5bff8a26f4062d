// SPDX-License-Identifier: Apache-2.0
#include "tools/commands/command_steps.h"

#include <iostream>

#include "common/escaped_text.h"
#include "common/messages.h"

namespace kv::tools {

// Holds the steps shared by commands that read a manifest or a library or write CSV. The library
// helpers say their own failure and set the status through the sink, so a caller only has to
// return on an empty or false result. The CSV pair belongs together: AddCsvStyle limits what the
// parser accepts, and ChosenCsvStyle relies on that limit.
void SayAsLine(const common::Diagnostic& diagnostic) {
  std::cerr << common::EscapeControls(common::Text(diagnostic)) << "\n";
}

void ReportMistakes(DiagnosticSink& sink, const common::Diagnostics& mistakes,
                    const std::string& output) {
  for (const common::Diagnostic& mistake : mistakes) SayAsLine(mistake);
  sink.Fail(text::TrCount("{1} mistake; {2} is not written", "{1} mistakes; {2} is not written",
                          mistakes.size(), {text::Arg(mistakes.size()), output}));
}

std::optional<LibraryFile> OpenLibrary(DiagnosticSink& sink, const std::string& path) {
  common::Outcome<LibraryFile> library = ReadLibraryFile(path);
  if (!library) {
    sink.Fail(library.diagnostics());
    return std::nullopt;
  }
  return std::move(library).value();
}

bool RecordsFound(DiagnosticSink& sink, const std::string& path, const LibraryFile& library) {
  // The count is tested as positive before the cast, since a negative one would turn into a huge
  // unsigned number. A library of no tasks is turned down too.
  if (library.task_count > 0 &&
      library.records.size() == static_cast<std::size_t>(library.task_count)) {
    return true;
  }
  for (const LibraryFault& fault : library.faults) sink.Say({path, 0, fault.what});
  sink.Failed();
  return false;
}

void AddCsvStyle(CLI::App& command, std::string& style) {
  command
      .add_option("--csv-style", style,
                  text::Tr("ru: ';' between fields, a decimal comma and Russian headers; plain: "
                           "',', a decimal point and English headers (default: ru under a "
                           "Russian locale, else plain)"))
      ->check(CLI::IsMember({"ru", "plain"}));
}

CsvStyle ChosenCsvStyle(const std::string& style) {
  // The dereference needs a name that CsvStyleNamed knows, which the IsMember check of AddCsvStyle
  // ensures for a parsed option.
  return style.empty() ? DefaultCsvStyle() : *CsvStyleNamed(style);
}

}  // namespace kv::tools
