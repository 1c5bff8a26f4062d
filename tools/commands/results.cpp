// SPDX-License-Identifier: Apache-2.0
// kvaltool results: the results tables of a results file, as lines or CSV.
#include <iostream>
#include <string>

#include "common/escaped_text.h"
#include "common/messages.h"
#include "common/whole_file.h"
#include "results/results_files.h"
#include "tools/commands/command.h"
#include "tools/commands/command_steps.h"
#include "tools/export/results_csv.h"
#include "tools/files/atomic_file.h"

namespace kv::tools {

namespace {

struct Options {
  std::string file;
  bool csv = false;
  std::string output;  // "" for the standard output
  std::string csv_style;
};

}  // namespace

void DeclareResults(CLI::App& command) {
  Options& options = Given<Options>() = {};
  command.add_option("file", options.file, text::Tr("the results file, e.g. kvaler.res"))
      ->required();
  command.add_flag("--csv", options.csv,
                   text::Tr("CSV (UTF-8): one row per candidate and task: number, name, mark, "
                            "score, tasks, seconds, date, task, answer, task_seconds"));
  command.add_option("-o,--output", options.output,
                     text::Tr("write to this file instead of the "
                              "standard output"));
  AddCsvStyle(command, options.csv_style);
}

// Table by table: a results file of any length is read and written in
// bounded memory.
void RunResults(DiagnosticSink& sink) {
  const Options& options = Given<Options>();
  const std::string& path = options.file;
  const std::string& output = options.output;
  const bool csv = options.csv;
  const CsvStyle style = ChosenCsvStyle(options.csv_style);
  std::string error;
  common::InputFile file;
  if (!file.Open(path, error)) return sink.Fail(error);
  OutputFile out;
  common::Outcome<void> written_out;
  if (!output.empty()) {
    if (const common::Outcome<void> opened = out.Open(output); !opened) {
      return sink.Fail(opened.diagnostics());
    }
  }
  // false once the output takes no more; standard output's failure is
  // said when the tool ends.
  const auto write = [&](const std::string& bytes) {
    if (output.empty()) {
      std::cout << bytes;
      return std::cout.good();
    }
    written_out = out.Write(bytes);
    return written_out.ok();
  };
  // The byte order mark tells a spreadsheet that the text is UTF-8.
  bool written = !csv || write("\xEF\xBB\xBF" + ResultsCsvHeader(style));
  ResultsScanner scanner(
      [&file, &error](char* buffer, std::size_t most) { return file.Read(buffer, most, error); });
  for (bool more = written; more;) {
    switch (scanner.Next()) {
      case ResultsScanner::Step::Table: {
        const CandidateTable& table = scanner.table();
        written =
            write(csv ? ResultsCsvRows(table, style)
                      : text::TrFormat(
                            "{1} {2}: mark {3}, {4} of {5} in {6} s on {7}",
                            {text::Arg(table.personal_number), common::EscapeControls(table.name),
                             std::string(1, table.mark), text::Arg(table.score),
                             text::Arg(table.tasks), text::Arg(table.seconds), table.date}) +
                            "\n");
        more = written;
        break;
      }
      case ResultsScanner::Step::Problem:
        sink.Fail({path, 0, scanner.problem().what});
        break;
      case ResultsScanner::Step::ReadFailed:
        return sink.Fail(error);
      case ResultsScanner::Step::End:
        more = false;
        break;
    }
  }
  if (!output.empty()) {
    if (written) written_out = out.Finish();
    if (!written_out) return sink.Fail(written_out.diagnostics());
  }
  if (!written) sink.Failed();
}

}  // namespace kv::tools
