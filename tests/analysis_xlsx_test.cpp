// SPDX-License-Identifier: Apache-2.0
#include "tools/export/analysis_xlsx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/machine_fixture.h"
#include "tests/support/rasch_class.h"
#include "tests/support/results_tables.h"
#include "tests/support/station_files.h"
#include "tests/support/station_run.h"

namespace kv::tools {
namespace {

using kv::testing::RunProgram;
using kv::testing::Table;

// Debian's own Python, where python3-openpyxl is installed.
constexpr const char* kPython = "/usr/bin/python3";

// Every cell of every sheet as "SHEET!CELL type format value", and each
// sheet's frozen panes, as openpyxl reads the workbook back.
constexpr const char* kReader = R"py(
import sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
print("sheets", *book.sheetnames)
for sheet in book:
    print(sheet.title, "frozen", sheet.freeze_panes)
    for row in sheet.iter_rows():
        for cell in row:
            if cell.value is not None:
                print(f"{sheet.title}!{cell.coordinate} {cell.data_type} {cell.number_format} {cell.value!r}")
)py";

// Runs the real kvaltool binary and reads the workbook back with openpyxl, so the checks hold for
// what another spreadsheet reader sees. The first candidate is named "=1+1", which would become a
// formula cell if the name were written as anything but a string.
TEST(AnalysisXlsxTest, ReadBackNumbersDatesPercentagesAndTextThatIsNeverAFormula) {
  const std::filesystem::path folder = kv::testing::MakeTempFolder();
  // Each answer is a task, an outcome and its seconds. As the expected lines below show, outcome
  // -1 is correct, -2 a time-out, and 0 or more the wrong region chosen. Below the header, Answers
  // therefore has task 0 correct in row 2, task 1 wrong with region 0 in row 3, task 1 timed out
  // in row 4 and task 0 correct in row 5.
  kv::testing::files::WriteBytes(
      folder / "kvaler.res",
      kv::testing::ResultsFileBytes(
          {Table(7, "=1+1", 2, 40, "2024-02-29", {{0, -1, 12}, {1, 0, 9}}, '4'),
           Table(8, "Щукина Ёлка", 2, 50, "2024-03-01", {{1, -2, 0}, {0, -1, 20}}, '3')}));
  kv::testing::files::WriteBytes(folder / "reader.py", kReader);
  const auto analyse =
      RunProgram({KV_KVALTOOL_BINARY, "analyse", "kvaler.res", "--xlsx", "out.xlsx"}, folder);
  ASSERT_EQ(analyse.exit_code, 0) << analyse.output;
  const auto read = RunProgram({kPython, "reader.py", "out.xlsx"}, folder);
  ASSERT_EQ(read.exit_code, 0) << read.output;
  for (const char* line : {
           "sheets Candidates Answers Tasks",
           "Candidates frozen A2",
           "Answers frozen A2",
           "Tasks frozen A2",
           "Candidates!A1 s General 'sitting'",
           "Candidates!B2 n General 7",
           "Candidates!C2 s General '=1+1'",
           "Candidates!D2 d yyyy-mm-dd datetime.datetime(2024, 2, 29, 0, 0)",
           "Candidates!E2 n General 4",
           "Candidates!C3 s General 'Щукина Ёлка'",
           "Answers!G3 s General 'wrong'",
           "Answers!H3 n General 0",
           "Answers!G4 s General 'time out'",
           "Tasks!C2 n 0.0% 1",    // task 0: both correct
           "Tasks!E3 n 0.0% 0.5",  // task 1: one time-out of two
           "Tasks!G3 s General 'correct: 0; 0: 1'",
       }) {
    // The added newline ties the match to the end of the reader's line, so "General 7" cannot be
    // satisfied by 70, nor a share of 1 by 1.5.
    EXPECT_NE(read.output.find(std::string(line) + "\n"), std::string::npos) << line << "\n"
                                                                             << read.output;
  }
  // The reader prints the cell type between two spaces, and openpyxl gives formula cells the type
  // f. One search therefore covers the cells of all the sheets.
  EXPECT_EQ(read.output.find(" f "), std::string::npos) << "a formula cell:\n" << read.output;
  // Under a Russian locale the sheets and headers are Russian, the numbers
  // the same numbers.
  const auto russian =
      RunProgram({KV_KVALTOOL_BINARY, "analyse", "kvaler.res", "--xlsx", "ru.xlsx"}, folder,
                 {{"LANG", "ru_RU.UTF-8"}, {"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANGUAGE", ""}});
  // LC_ALL and LC_MESSAGES take precedence over LANG, but an empty value counts as unset. Emptying
  // them lets ru_RU decide whatever the environment of the test run holds.
  ASSERT_EQ(russian.exit_code, 0) << russian.output;
  const auto read_russian = RunProgram({kPython, "reader.py", "ru.xlsx"}, folder);
  for (const char* line :
       {"sheets Испытуемые Ответы Задачи", "Испытуемые!A1 s General 'прохождение'",
        "Испытуемые!B2 n General 7", "Ответы!G3 s General 'неверно'", "Задачи!E3 n 0.0% 0.5"}) {
    EXPECT_NE(read_russian.output.find(std::string(line) + "\n"), std::string::npos)
        << line << "\n"
        << read_russian.output;
  }
  // No seconds for the time-out, no region for the correct answer.
  EXPECT_EQ(read.output.find("Answers!I4"), std::string::npos);
  // The reader skips empty cells, so an address that is not in its output is an empty cell.
  // Searching for the bare address is enough here because four answers end at row 5; with 19 or
  // more, H20 would match as well.
  EXPECT_EQ(read.output.find("Answers!H2"), std::string::npos);
  std::filesystem::remove_all(folder);
}

// The cells of the named columns of the Tasks and Candidates sheets, row
// by row below the header, as "SHEET ROW COLUMN: type value".
constexpr const char* kColumnsReader = R"py(
import sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1], read_only=True)
for title in ("Tasks", "Candidates"):
    rows = book[title].iter_rows(values_only=True)
    header = next(rows)
    for r, row in enumerate(rows):
        for name, value in zip(header, row):
            if name in sys.argv[2:]:
                text = "none" if value is None else (f"n {value!r}" if isinstance(value, float) else f"s {value}")
                print(f"{title} {r} {name}: {text}")
)py";

// The reader's lines as a map from "SHEET ROW COLUMN" to "type value".
std::map<std::string, std::string> ReadCells(const std::string& output) {
  std::map<std::string, std::string> cells;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    // Splits at the first ": ", so a value may contain the same two characters but a column name
    // may not. "Tasks 3 infit: n 0.98" becomes the key "Tasks 3 infit" with the value "n 0.98"; a
    // line without the separator is dropped.
    const std::size_t colon = line.find(": ");
    if (colon != std::string::npos) cells[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return cells;
}

// A number cell holding the figure (as libxlsxwriter writes it, to 16
// digits), or an empty cell where there is no figure.
void ExpectCell(const std::map<std::string, std::string>& cells, const std::string& key,
                std::optional<double> figure) {
  const auto found = cells.find(key);
  // A missing key means that the row or the column was not printed at all, which differs from an
  // empty cell, printed as "none". The ASSERT leaves only this helper, so the caller's loop goes
  // on to its next cell.
  ASSERT_NE(found, cells.end()) << key;
  if (!figure) {
    EXPECT_EQ(found->second, "none") << key;
    return;
  }
  // The script marks only Python floats with "n"; text, and an integer too, comes with "s" and
  // fails here before stod can see it.
  ASSERT_TRUE(found->second.starts_with("n ")) << key << ": " << found->second;
  // The tolerance is relative above magnitude 1 and absolute below it: 250 may differ by 2.5e-10,
  // 0.3 by 1e-12. Exact equality would be too strict, since a double can need 17 digits to survive
  // the trip through text.
  EXPECT_NEAR(std::stod(found->second.substr(2)), *figure, 1e-12 * std::max(1.0, std::abs(*figure)))
      << key;
}

// Calibrates the same tables inside the test and compares each figure with the cell the tool
// wrote, so the expected numbers are computed rather than listed here.
TEST(AnalysisXlsxTest, TheRaschCalibrationIsInTheTasksAndCandidatesSheetsAsNumbers) {
  const std::filesystem::path folder = kv::testing::MakeTempFolder();
  const std::vector<CandidateTable> tables = kv::testing::RaschClass();
  kv::testing::files::WriteBytes(folder / "drawn.res", kv::testing::ResultsFileBytes(tables));
  kv::testing::files::WriteBytes(folder / "reader.py", kColumnsReader);
  const results::RaschCalibration rasch = kv::testing::CalibrationOf(tables);
  ASSERT_EQ(rasch.status, results::RaschStatus::Calibrated);
  const auto analyse =
      RunProgram({KV_KVALTOOL_BINARY, "analyse", "drawn.res", "--xlsx", "out.xlsx"}, folder);
  ASSERT_EQ(analyse.exit_code, 0) << analyse.output;
  // These names must equal the sheet headers exactly. The script prints only the columns it is
  // asked for, so a renamed header shows up below as a missing key.
  const auto read =
      RunProgram({kPython, "reader.py", "out.xlsx", "difficulty", "difficulty standard error",
                  "infit", "outfit", "infit t", "outfit t", "few draws", "ability",
                  "ability standard error", "Warm's ability", "Warm's standard error"},
                 folder);
  ASSERT_EQ(read.exit_code, 0) << read.output;
  const std::map<std::string, std::string> cells = ReadCells(read.output);
  for (const results::RaschTask& task : rasch.tasks) {
    // The script counts rows from 0 just below the header, so this key also demands that task n
    // stands in sheet row n + 2.
    const std::string row = "Tasks " + std::to_string(task.task) + " ";
    ExpectCell(cells, row + "difficulty", task.difficulty);
    ExpectCell(cells, row + "difficulty standard error", task.standard_error);
    ExpectCell(cells, row + "infit", task.infit);
    ExpectCell(cells, row + "outfit", task.outfit);
    ExpectCell(cells, row + "infit t", task.infit_t);
    ExpectCell(cells, row + "outfit t", task.outfit_t);
  }
  // Persons carry no sitting number here and are matched to Candidates rows by index, which needs
  // one person for each table.
  ASSERT_EQ(rasch.persons.size(), tables.size());
  for (std::size_t s = 0; s < rasch.persons.size(); ++s) {
    const results::RaschPerson& person = rasch.persons[s];
    const std::string row = "Candidates " + std::to_string(s) + " ";
    ExpectCell(cells, row + "ability", person.ability);
    ExpectCell(cells, row + "ability standard error", person.standard_error);
    ExpectCell(cells, row + "Warm's ability", person.warm);
    ExpectCell(cells, row + "Warm's standard error", person.warm_standard_error);
  }
  // The flag has three states: yes, no, and empty for task 9, which has no difficulty either. at()
  // throws on an absent key, so a missing row cannot pass for an empty cell.
  EXPECT_EQ(cells.at("Tasks 8 few draws"), "s yes");
  EXPECT_EQ(cells.at("Tasks 7 few draws"), "s no");
  EXPECT_EQ(cells.at("Tasks 9 few draws"), "none");
  EXPECT_EQ(cells.at("Tasks 9 difficulty"), "none");
  std::filesystem::remove_all(folder);
}

// The Answers sheets read back whole: their names, and whether every
// answer is there once, in order (sitting by sitting, position by
// position), each sheet with its header.
constexpr const char* kAnswersReader = R"py(
import sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1], read_only=True)
print("sheets", *book.sheetnames)
expected, per_test, count = (1, 0), int(sys.argv[2]), 0
for sheet in book:
    if not sheet.title.startswith("Answers"):
        continue
    rows = sheet.iter_rows(values_only=True)
    print(sheet.title, "header", next(rows)[:2])
    for row in rows:
        if (row[0], row[4]) != expected:
            print("out of order at", sheet.title, row[:5], "expected", expected)
            sys.exit(1)
        count += 1
        expected = (row[0], row[4] + 1) if row[4] + 1 < per_test else (row[0] + 1, 0)
print("answers", count)
)py";

TEST(AnalysisXlsxTest, AnswersBeyondOneSheetContinueOnTheNextAndNoneIsLost) {
  const std::filesystem::path folder = kv::testing::MakeTempFolder();
  // 26 215 sittings of 40 tasks: 1 048 600 answers, 25 more than a sheet
  // holds below its header.
  constexpr int kSittings = 26215, kTasks = 40;
  std::vector<CandidateTable> tables;
  tables.reserve(kSittings);
  for (int k = 0; k < kSittings; ++k) {
    std::vector<kv::testing::Cell> cells;
    // The 40 tasks of a sitting are distinct, because 40 consecutive numbers modulo 60 cannot
    // repeat. Outcomes mix region 1 and correct: in sitting k = 1, t = 5 gives 1 and t = 6 gives
    // -1.
    for (int t = 0; t < kTasks; ++t)
      cells.push_back({(k + t) % 60, (k * t) % 5 == 0 ? 1 : -1, 3 + t % 20});
    tables.push_back(Table(k % 30000 + 1, "Ученик " + std::to_string(k % 500), kTasks, 600,
                           "2024-04-01", cells));
  }
  kv::testing::files::WriteBytes(folder / "kvaler.res", kv::testing::ResultsFileBytes(tables));
  // The results are on disk and nothing below reads the tables again, so their contents are
  // dropped before the two child programs do their heavy work.
  tables = {};
  kv::testing::files::WriteBytes(folder / "reader.py", kAnswersReader);
  const auto analyse =
      RunProgram({KV_KVALTOOL_BINARY, "analyse", "kvaler.res", "--xlsx", "out.xlsx"}, folder, {},
                 std::chrono::seconds(600));
  ASSERT_EQ(analyse.exit_code, 0) << analyse.output.substr(0, 2000);
  // The script needs the tasks per sitting to know when the position returns to 0: after sitting
  // 1, position 39 it expects sitting 2, position 0, also across the change of sheet. It exits
  // with 1 at the first answer out of order.
  const auto read = RunProgram({kPython, "reader.py", "out.xlsx", std::to_string(kTasks)}, folder,
                               {}, std::chrono::seconds(600));
  EXPECT_EQ(read.exit_code, 0) << read.output;
  EXPECT_NE(read.output.find("sheets Candidates Answers Answers 2 Tasks\n"), std::string::npos)
      << read.output;
  EXPECT_NE(read.output.find("Answers 2 header ('sitting', 'number')\n"), std::string::npos)
      << read.output;
  // The order check alone would accept a workbook whose last answers are missing; the total of
  // 26215 * 40 = 1048600 rules that out.
  EXPECT_NE(read.output.find("answers " + std::to_string(kSittings * kTasks) + "\n"),
            std::string::npos)
      << read.output;
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kv::tools
