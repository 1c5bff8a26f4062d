// SPDX-License-Identifier: Apache-2.0
#include "tests/support/results_tables.h"

#include <cstdio>

#include "common/cp866.h"
#include "tests/support/table_frame.h"

namespace kv::testing {

using namespace kv::literals;

// Formats result tables as CP866 bytes and builds such tables from short cell lists.
// ResultsTableBytes writes the top, the personal row, the heading, the cells seven to a row, the
// bottom and the end mark; ResultsFileBytes joins several of these into one file. Table fills in
// the fields that follow from the outcomes, the score among them, so a caller cannot pass a score
// that disagrees with the cells.
std::string ResultsTableBytes(const tools::CandidateTable& table) {
  static constexpr std::string_view kPersonal =
      "║%5d│%-36.36s  %1c │%2d из %-2d за %3d ceк │%2d/%.2d/%.2d║\r\n"_cp866;
  static constexpr std::string_view kCorrect = "║%3d│Ok│%3d"_cp866;
  static constexpr std::string_view kTimeOut = "║%3d│#Bpeмя"_cp866;
  static constexpr std::string_view kWrong = "║%3d│%2d│%3d"_cp866;
  static constexpr std::string_view kFiller = "║...│..│..."_cp866;
  int year = 0, month = 0, day = 0;
  // The date is taken apart to be reordered: 2024-10-05 is printed as " 5/10/24".
  std::sscanf(table.date.c_str(), "%d-%d-%d", &year, &month, &day);
  std::string bytes(kTableTop);
  char line[256] = {};
  // The %-36.36s field counts bytes, so the name is converted to CP866 first, one byte per
  // character; a name that has no CP866 form prints as "?".
  std::snprintf(line, sizeof line, std::string(kPersonal).c_str(), table.personal_number,
                text::Utf8ToCp866(table.name).value_or("?").c_str(), table.mark, table.score,
                table.tasks, table.seconds, day, month, year % 100);
  bytes += line;
  bytes += kTableHeading;
  for (std::size_t i = 0; i < table.cells.size(); ++i) {
    const tools::TaskCell& cell = table.cells[i];
    if (cell.answer == tools::Answer::Correct) {
      std::snprintf(line, sizeof line, std::string(kCorrect).c_str(), cell.task_number,
                    cell.seconds);
    } else if (cell.answer == tools::Answer::TimeOut) {
      std::snprintf(line, sizeof line, std::string(kTimeOut).c_str(), cell.task_number);
    } else {
      std::snprintf(line, sizeof line, std::string(kWrong).c_str(), cell.task_number, cell.region,
                    cell.seconds);
    }
    bytes += line;
    // The seventh cell of a row (i = 6, 13, ...) is followed by the closing bar and line end.
    if (i % 7 == 6) bytes += "\xBA\r\n";
  }
  // An unfinished last row is filled up to seven: 5 cells get 2 fillers, while 7 cells or none get
  // nothing.
  if (table.cells.size() % 7 != 0) {
    for (std::size_t i = table.cells.size() % 7; i < 7; ++i) bytes += kFiller;
    bytes += "\xBA\r\n";
  }
  bytes += kTableBottom;
  return bytes + "\x1A";
}

std::string ResultsFileBytes(const std::vector<tools::CandidateTable>& tables) {
  std::string bytes;
  for (const tools::CandidateTable& table : tables) {
    // Drops the end mark of the table before, so that only the last one stays in the file.
    if (!bytes.empty()) bytes.pop_back();
    bytes += ResultsTableBytes(table);
  }
  return bytes;
}

tools::CandidateTable Table(int number, const std::string& name, int tasks, int seconds,
                            const std::string& date, const std::vector<Cell>& cells, char mark) {
  tools::CandidateTable table;
  table.personal_number = number;
  table.name = name;
  table.mark = mark;
  table.tasks = tasks;
  table.seconds = seconds;
  table.date = date;
  for (const Cell& cell : cells) {
    tools::TaskCell task;
    task.task_number = cell.task;
    task.answer = cell.outcome == -1   ? tools::Answer::Correct
                  : cell.outcome == -2 ? tools::Answer::TimeOut
                                       : tools::Answer::Wrong;
    // Region 0 is a real wrong answer, so -1 stands for no region; a time-out likewise gets -1
    // seconds.
    task.region = cell.outcome >= 0 ? cell.outcome : -1;
    task.seconds = cell.outcome == -2 ? -1 : cell.seconds;
    if (task.answer == tools::Answer::Correct) ++table.score;
    table.cells.push_back(task);
  }
  return table;
}

}  // namespace kv::testing
