#include "tests/support/results_tables.h"

#include <cstdio>

#include "common/cp866.h"

namespace kv::testing {

namespace {

using namespace kv::literals;

// A frame line of 78 characters with its corners, the cell separators at
// 11k, 11k + 4 and 11k + 7, and the personal part's at 6, 47 and 68.
std::string Frame(char left, char right, char edge, char inner, char personal) {
  std::string line(78, '\xCD');
  line[0] = left;
  line[77] = right;
  for (int k = 0; k < 7; ++k) {
    if (k > 0 && edge != 0) line[11 * k] = edge;
    if (inner != 0) line[11 * k + 4] = line[11 * k + 7] = inner;
  }
  if (personal != 0) line[6] = line[47] = line[68] = personal;
  return line + "\r\n";
}

}  // namespace

std::string ResultsTableBytes(const tools::CandidateTable& table) {
  static constexpr std::string_view kPersonal =
      "║%5d│%-36.36s  %1c │%2d из %-2d за %3d ceк │%2d/%.2d/%.2d║\r\n"_cp866;
  static constexpr std::string_view kHeading = "║Bap│Oт│Врм"_cp866;
  static constexpr std::string_view kCorrect = "║%3d│Ok│%3d"_cp866;
  static constexpr std::string_view kTimeOut = "║%3d│#Bpeмя"_cp866;
  static constexpr std::string_view kWrong = "║%3d│%2d│%3d"_cp866;
  static constexpr std::string_view kFiller = "║...│..│..."_cp866;
  int year = 0, month = 0, day = 0;
  std::sscanf(table.date.c_str(), "%d-%d-%d", &year, &month, &day);
  std::string bytes = Frame('\xC9', '\xBB', 0, 0, '\xD1');
  char line[256] = {};
  std::snprintf(line, sizeof line, std::string(kPersonal).c_str(), table.personal_number,
                text::Utf8ToCp866(table.name).value_or("?").c_str(), table.mark, table.score,
                table.tasks, table.seconds, day, month, year % 100);
  bytes += line;
  bytes += Frame('\xCC', '\xB9', '\xCB', '\xD1', '\xCF');
  for (int k = 0; k < 7; ++k) bytes += kHeading;
  bytes += "\xBA\r\n";
  bytes += Frame('\xCC', '\xB9', '\xCE', '\xD8', 0);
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
    if (i % 7 == 6) bytes += "\xBA\r\n";
  }
  if (table.cells.size() % 7 != 0) {
    for (std::size_t i = table.cells.size() % 7; i < 7; ++i) bytes += kFiller;
    bytes += "\xBA\r\n";
  }
  return bytes + Frame('\xC8', '\xBC', '\xCA', '\xCF', 0) + "\x1A";
}

std::string ResultsFileBytes(const std::vector<tools::CandidateTable>& tables) {
  std::string bytes;
  for (const tools::CandidateTable& table : tables) {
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
    task.region = cell.outcome >= 0 ? cell.outcome : -1;
    task.seconds = cell.outcome == -2 ? -1 : cell.seconds;
    if (task.answer == tools::Answer::Correct) ++table.score;
    table.cells.push_back(task);
  }
  return table;
}

}  // namespace kv::testing
