// SPDX-License-Identifier: Apache-2.0
#include "tools/export/results_csv.h"

#include <string>

#include "common/escaped_text.h"
#include "common/messages.h"
#include "tools/export/csv_field.h"

namespace kv::tools {

namespace {

// The words of the results CSV in the style, looked up once.
struct CsvWords {
  // Both members and the header are built for one fixed style, so a CsvWords object is never asked
  // for the other style's words.
  explicit CsvWords(CsvStyle style)
      : correct(CsvWord(text::TrLater("correct"), style)),
        time_out(CsvWord(text::TrLater("time out"), style)) {
    const char* const columns[] = {text::TrLater("number"), text::TrLater("name"),
                                   text::TrLater("mark"),   text::TrLater("score"),
                                   text::TrLater("tasks"),  text::TrLater("seconds"),
                                   text::TrLater("date"),   text::TrLater("task"),
                                   text::TrLater("answer"), text::TrLater("task_seconds")};
    // The separator goes in front of each column but the first, which is known by the header still
    // being empty: ten names give nine separators.
    for (const char* column : columns) {
      if (!header.empty()) header += CsvSeparator(style);
      header += CsvField(CsvWord(column, style));
    }
    header += "\r\n";
  }
  std::string correct, time_out, header;
};

// The first call builds the words of both styles, whichever is asked for. They are kept as
// statics, so the reference stays valid and later calls look nothing up.
const CsvWords& WordsOf(CsvStyle style) {
  static const CsvWords ru(CsvStyle::Ru);
  static const CsvWords plain(CsvStyle::Plain);
  return style == CsvStyle::Ru ? ru : plain;
}

}  // namespace

std::string ResultsCsvHeader(CsvStyle style) {
  return WordsOf(style).header;
}

std::string ResultsCsvRows(const CandidateTable& table, CsvStyle style) {
  const CsvWords& words = WordsOf(style);
  const char s = CsvSeparator(style);
  std::string csv;
  // The seven fields that repeat on each row of the candidate. The string ends in a separator, so
  // the three task fields can be appended directly.
  const std::string person =
      std::to_string(table.personal_number) + s + CsvField(common::EscapeControls(table.name)) + s +
      std::string(1, table.mark) + s + std::to_string(table.score) + s +
      std::to_string(table.tasks) + s + std::to_string(table.seconds) + s + table.date + s;
  // With the separator that ends `person`, these two make nine, so the row has the header's ten
  // fields, the last three empty.
  if (table.cells.empty()) csv += person + s + s + "\r\n";
  for (const TaskCell& cell : table.cells) {
    std::string answer;
    switch (cell.answer) {
      case Answer::Correct:
        answer = words.correct;
        break;
      case Answer::TimeOut:
        answer = words.time_out;
        break;
      case Answer::Wrong:
        answer = std::to_string(cell.region);
        break;
    }
    // Negative seconds mean that there is no time to show: -1 leaves the field empty, while 0 is
    // written as "0".
    csv += person + std::to_string(cell.task_number) + s + CsvField(answer) + s +
           (cell.seconds >= 0 ? std::to_string(cell.seconds) : "") + "\r\n";
  }
  return csv;
}

std::string ResultsCsv(const std::vector<CandidateTable>& tables, CsvStyle style) {
  std::string csv = ResultsCsvHeader(style);
  for (const CandidateTable& table : tables) csv += ResultsCsvRows(table, style);
  return csv;
}

}  // namespace kv::tools
