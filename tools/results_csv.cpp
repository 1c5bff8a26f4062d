/*
 * Turns result tables into CSV text. ResultsCsv puts the header row first and appends the rows of
 * each table in the order given. ResultsCsvRows repeats the candidate's columns before every task,
 * so each row stands alone in a spreadsheet. The order of the columns in the header and in the
 * rows has to match.
 */
#include "tools/results_csv.h"

#include <string>

#include "tools/csv_field.h"
#include "tools/escaped_text.h"

namespace kv::tools {

std::string ResultsCsvHeader() {
  return "number,name,mark,score,tasks,seconds,date,task,answer,task_seconds\r\n";
}

std::string ResultsCsvRows(const CandidateTable& table) {
  std::string csv;
  const std::string person =
      std::to_string(table.personal_number) + "," + CsvField(EscapeControls(table.name)) + "," +
      std::string(1, table.mark) + "," + std::to_string(table.score) + "," +
      std::to_string(table.tasks) + "," + std::to_string(table.seconds) + "," + table.date + ",";
  if (table.cells.empty()) csv += person + ",,\r\n";
  for (const TaskCell& cell : table.cells) {
    std::string answer;
    switch (cell.answer) {
      case Answer::Correct:
        answer = "correct";
        break;
      case Answer::TimeOut:
        answer = "time out";
        break;
      case Answer::Wrong:
        answer = std::to_string(cell.region);
        break;
    }
    // A negative time means none was taken, so the column stays empty instead of showing -1.
    csv += person + std::to_string(cell.task_number) + "," + answer + "," +
           (cell.seconds >= 0 ? std::to_string(cell.seconds) : "") + "\r\n";
  }
  return csv;
}

std::string ResultsCsv(const std::vector<CandidateTable>& tables) {
  std::string csv = ResultsCsvHeader();
  for (const CandidateTable& table : tables) csv += ResultsCsvRows(table);
  return csv;
}

}  // namespace kv::tools
