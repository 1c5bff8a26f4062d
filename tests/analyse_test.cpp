// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/config_writer.h"
#include "tests/support/library_files.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/rasch_class.h"
#include "tests/support/results_tables.h"
#include "tests/support/station_files.h"
#include "tests/support/station_run.h"
#include "tools/commands/command.h"
#include "tools/export/analysis_text.h"

namespace kv::tools {
namespace {

using kv::testing::RunProgram;
using kv::testing::Table;
using kv::testing::files::WriteBytes;

// Runs kvaltool's analyse command as a process in a temporary folder and looks for expected pieces
// of its report and for its exit code. The fixture writes a library and two results files and
// removes the folder afterwards; tests add files of their own where they need other sittings.
// Expected figures are counted by hand from the tables, except for the Rasch calibration, which
// the test computes with CalibrationOf from the same tables. SitAtStation lets the station program
// itself write the results, for the test that tells libraries and stations apart.
class AnalyseCommandTest : public ::testing::Test {
 protected:
  AnalyseCommandTest() : folder_(kv::testing::MakeTempFolder()) {
    // Tasks 0 and 1 of one region each, the correct one.
    kv::testing::WritePlainLibrary(folder_ / "lib.tsk", 2);
    std::vector<CandidateTable> tables;
    for (int k = 0; k < 12; ++k) {
      // The middle value of an answer is its outcome, -1 correct and -2 timed out. Task 0 times
      // out for every third k, 4 of 12, and task 1 for odd k; the dates run from the 10th to the
      // 21st, one sitting a day.
      tables.push_back(Table(k + 1, "Ученик " + std::to_string(k), 2, 30,
                             "2024-05-" + std::to_string(10 + k),
                             {{0, k % 3 == 0 ? -2 : -1, 10 + k}, {1, k % 2 == 0 ? -1 : -2, 5}}));
    }
    WriteBytes(folder_ / "a.res",
               kv::testing::ResultsFileBytes({tables.begin(), tables.begin() + 8}));
    // A later copy of the grown file: the first eight tables again.
    WriteBytes(folder_ / "b.res", kv::testing::ResultsFileBytes(tables));
  }
  ~AnalyseCommandTest() override { std::filesystem::remove_all(folder_); }

  kv::testing::ProcessResult Tool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), KV_KVALTOOL_BINARY);
    return RunProgram(arguments, folder_);
  }

  std::filesystem::path folder_;
};

// Without the heading line, which names the source.
std::string Figures(const std::string& output) {
  // The output must hold a line break: without one, find gives npos and substr throws.
  return output.substr(output.find('\n'));
}

TEST_F(AnalyseCommandTest, FilesAndTheDatabaseGiveTheSameFiguresEachTableOnce) {
  const auto files = Tool({"analyse", "a.res", "b.res", "--library", "lib.tsk"});
  ASSERT_EQ(files.exit_code, 0) << files.output;
  EXPECT_NE(files.output.find("12 sittings from 2024-05-10 to 2024-05-21"), std::string::npos)
      << files.output;
  EXPECT_NE(
      files.output.find("Task 0: drawn 12 times; correct 66.7 %, wrong 0.0 %, timed out 33.3 %"),
      std::string::npos)
      << files.output;
  EXPECT_NE(files.output.find("regions chosen: 0: 8 (correct)"), std::string::npos);
  EXPECT_NE(files.output.find("Cronbach's alpha, computable for 2 of 2 tasks drawn"),
            std::string::npos);

  ASSERT_EQ(Tool({"collect", "a.res", "b.res", "--db", "r.db"}).exit_code, 0);
  const auto database = Tool({"analyse", "--db", "r.db", "--library", "lib.tsk"});
  ASSERT_EQ(database.exit_code, 0) << database.output;
  // Equal text after the heading shows that storing the tables and reading them back loses nothing
  // the report uses.
  EXPECT_EQ(Figures(database.output), Figures(files.output));

  // Both end dates are included, so the sittings of k = 2 and k = 3 remain.
  const auto march =
      Tool({"analyse", "--db", "r.db", "--from", "2024-05-12", "--to", "2024-05-13"});
  EXPECT_NE(march.output.find("2 sittings from 2024-05-12 to 2024-05-13"), std::string::npos)
      << march.output;
}

TEST_F(AnalyseCommandTest, BadInputIsNamed) {
  // This library has task 0 alone, while a.res also holds answers to task 1.
  kv::testing::WritePlainLibrary(folder_ / "one.tsk", 1);
  WriteBytes(folder_ / "notes.txt", "notes\r\n");
  // Nothing but damaged tables, more than are held back before the first
  // sound one.
  std::string openings;
  for (int k = 0; k < 150; ++k) openings += "\xC9\xCD\xCD\xCD\xCD\xCD\xD1\r\n";
  WriteBytes(folder_ / "openings.res", openings);
  // Wrong options give exit code 2, unusable files 1. The dates all have ten characters and fail
  // for other reasons: month 13, a blank or a sign in place of a digit, a dash out of place, or a
  // day the month does not have, such as 30 February even in the leap year 2024.
  const struct {
    std::vector<std::string> arguments;
    int exit_code;
    const char* says;
  } cases[] = {
      {{"analyse", "a.res", "--library", "one.tsk"},
       1,
       "the library has tasks 0 to 0; are these the results of one.tsk?"},
      {{"analyse", "notes.txt"}, 1, "notes.txt: not a results file of the station"},
      {{"analyse", "openings.res"}, 1, "openings.res: not a results file of the station"},
      {{"analyse", "a.res", "--from", "2024-13-01"},
       2,
       "2024-13-01: not a date of the form YYYY-MM-DD"},
      {{"analyse", "a.res", "--from", "2024-03- 2"}, 2, "2024-03- 2: not a date"},
      {{"analyse", "a.res", "--to", "2023-02-29"}, 2, "2023-02-29: not a date"},
      {{"analyse", "a.res", "--to", "2024-02-30"}, 2, "2024-02-30: not a date"},
      {{"analyse", "a.res", "--to", "+024-03-02"}, 2, "+024-03-02: not a date"},
      {{"analyse", "a.res", "--from", "2024-3-002"}, 2, "2024-3-002: not a date"},
      {{"analyse", "--db", "none.db"}, 1, "none.db: cannot be opened"},
      {{"analyse", "a.res", "--db", "r.db"}, 2, "give results files or --db DB, one of the two"},
      {{"analyse", "a.res", "--library", "none.tsk"}, 1, "none.tsk"},
      {{"analyse", "a.res", "--sittings", "second"}, 2, "--sittings"},
      {{"analyse", "a.res", "--csv-style", "excel"}, 2, "--csv-style"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[1]);
    const auto run = Tool(c.arguments);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
  }
  // SQLite can create a missing file on opening it; analysing must not leave one behind.
  EXPECT_FALSE(std::filesystem::exists(folder_ / "none.db"));
}

TEST_F(AnalyseCommandTest, ANumberUnderSeveralNamesShowsEachAndTheChoiceOfSittingsIsSaid) {
  // Number 5 sat three times, once under another name; number 6 once. One
  // table's score contradicts its answers.
  std::vector<CandidateTable> tables = {
      Table(5, "Иванов Иван", 2, 30, "2024-05-01", {{0, -2, 0}, {1, -2, 0}}, '2'),
      Table(5, "Петров Пётр", 2, 30, "2024-05-02", {{0, -1, 4}, {1, -2, 0}}, '2'),
      Table(6, "Сидорова Анна", 2, 30, "2024-05-02", {{0, -1, 4}, {1, -1, 5}}, '5'),
      Table(5, "Иванов Иван", 2, 30, "2024-05-03", {{0, -1, 4}, {1, -1, 5}}, '5'),
  };
  WriteBytes(folder_ / "class.res", kv::testing::ResultsFileBytes(tables));
  // Without --sittings every sitting counts: three of number 5 and one of number 6, hence 4
  // sittings of 2 candidates.
  const auto all = Tool({"analyse", "class.res"});
  EXPECT_EQ(all.exit_code, 0) << all.output;
  for (const char* part :
       {"class.res (every sitting of each personal number): 4 sittings from 2024-05-01",
        "Test of 2 tasks: 4 sittings of 2 candidates",
        "number 5, 2 names: Иванов Иван: 2024-05-01 mark 2; 2024-05-03 mark 5 | "
        "Петров Пётр: 2024-05-02 mark 2\n"}) {
    EXPECT_NE(all.output.find(part), std::string::npos) << part << "\n" << all.output;
  }
  // Number 5 first sat on 1 May with mark 2 and last on 3 May with mark 5; number 6 sat once, on 2
  // May, with mark 5. So the first sittings give one 2 and one 5, the last ones two 5s.
  const struct {
    const char* choice;
    const char* says;
  } choices[] = {
      {"first",
       "(the first sitting of each personal number): 2 sittings from 2024-05-01 to 2024-05-02"},
      {"first", "Test of 2 tasks: 2 sittings of 2 candidates\n  marks: 2: 1, 3: 0, 4: 0, 5: 1"},
      {"last",
       "(the last sitting of each personal number): 2 sittings from 2024-05-02 to 2024-05-03"},
      {"last", "marks: 2: 0, 3: 0, 4: 0, 5: 2"},
  };
  for (const auto& c : choices) {
    SCOPED_TRACE(c.choice);
    const auto run = Tool({"analyse", "class.res", std::string("--sittings=") + c.choice});
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
  }

  // Number 6 answered both tasks correctly, so a score of 1 contradicts the answers in the same
  // table.
  tables[2].score = 1;
  WriteBytes(folder_ / "class.res", kv::testing::ResultsFileBytes(tables));
  const auto contradicted = Tool({"analyse", "class.res"});
  EXPECT_EQ(contradicted.exit_code, 1);
  EXPECT_NE(contradicted.output.find(
                "kvaltool analyse: 6 Сидорова Анна on 2024-05-02: the table gives the "
                "score 1, but 2 of its answers are correct"),
            std::string::npos)
      << contradicted.output;
  // Despite exit code 1 the report is printed, and the contradictory table still counts: task 1 is
  // correct in 2 of 4 sittings. Without that table it would be drawn 3 times.
  EXPECT_NE(contradicted.output.find("Task 1: drawn 4 times; correct 50.0 %"), std::string::npos)
      << contradicted.output;
}

TEST_F(AnalyseCommandTest, TheRaschCalibrationOfTheChosenSittingsIsReported) {
  std::vector<CandidateTable> tables = kv::testing::RaschClass();
  WriteBytes(folder_ / "drawn.res", kv::testing::ResultsFileBytes(tables));
  const auto run = Tool({"analyse", "drawn.res"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  // Computed from the same tables, so what is tested is that the report passes the figures on, not
  // the estimates themselves. The assertions come first because task 3 is quoted below.
  const results::RaschCalibration rasch = kv::testing::CalibrationOf(tables);
  ASSERT_EQ(rasch.status, results::RaschStatus::Calibrated);
  ASSERT_EQ(rasch.calibrated_tasks, 9);
  const results::RaschTask& task3 = rasch.tasks[3];
  // Task 9 has only correct answers, which give no finite difficulty, so 9 of the 10 tasks are
  // calibrated. Task 8 was drawn too seldom to be reliable, but stays in with a warning.
  for (const std::string& part :
       {std::string("Rasch calibration: 9 tasks of 10 on one scale (logits)\n"),
        std::string("  left out (every answer correct): 9\n"),
        std::string("  ! drawn fewer than 10 times, calibrated but unreliable: 8\n"),
        "  person separation reliability " + Decimal(rasch.separation_reliability) + "\n",
        "  Rasch: difficulty " + Decimal(task3.difficulty) + " ± " + Decimal(task3.standard_error) +
            " logits; infit " + Decimal(task3.infit) + ", outfit " + Decimal(task3.outfit) +
            " (mean squares)\n",
        std::string("Task 9: drawn 6 times; correct 100.0 %, wrong 0.0 %, timed out 0.0 %\n")}) {
    EXPECT_NE(run.output.find(part), std::string::npos) << part << "\n" << run.output;
  }
  EXPECT_NE(run.output.find("  Rasch: left out: every answer correct\n"), std::string::npos);
  // LC_ALL, LC_MESSAGES and LANGUAGE take precedence over LANG; they are emptied so that the
  // settings of whoever runs the test cannot choose the language.
  const auto russian =
      RunProgram({KV_KVALTOOL_BINARY, "analyse", "drawn.res"}, folder_,
                 {{"LANG", "ru_RU.UTF-8"}, {"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANGUAGE", ""}});
  for (const char* part :
       {"Калибровка по модели Раша: 9 задач из 10 на одной шкале (логиты)\n",
        "  исключены (все ответы верны): 9\n", "надёжность разделения испытуемых "}) {
    EXPECT_NE(russian.output.find(part), std::string::npos) << part << "\n" << russian.output;
  }

  // The sittings left out by the dates are left out of the calibration.
  const auto october = Tool({"analyse", "drawn.res", "--to", "2024-10-24"});
  ASSERT_EQ(october.exit_code, 0) << october.output;
  // Dates written YYYY-MM-DD sort as text in calendar order. The comparison is strict because --to
  // includes its own day.
  std::erase_if(tables, [](const CandidateTable& table) { return table.date > "2024-10-24"; });
  const results::RaschCalibration part = kv::testing::CalibrationOf(tables);
  EXPECT_NE(october.output.find("  person separation reliability " +
                                Decimal(part.separation_reliability) + "\n"),
            std::string::npos)
      << october.output;
  // Gives the check above its force: were the two values equal, it would pass even with --to
  // ignored.
  EXPECT_NE(part.separation_reliability, rasch.separation_reliability);
}

// A station folder with a library of `tasks` tasks, where candidate
// `number` sits the test headless and the station writes results.res.
void SitAtStation(const std::filesystem::path& station, int tasks, int number) {
  std::filesystem::create_directories(station);
  kv::testing::WriteOneRegionLibrary(station / "lib.tsk", tasks);
  // The test draws 2 of the library's tasks, and Output names the results.res that is collected
  // later.
  kv::testing::WriteConfigFile(
      station / "kvalconf",
      {"LibName\tlib.tsk", "ManyTask\t2", "Mark3\t1", "Mark4\t2", "Mark5\t2", "TotalTime\t600",
       "TaskTime\t60", "ShowTime\t1", "Persons\t", "Output\tresults.res", "Show-Yes\t1"});
  const auto run = kv::testing::RunStation(
      station, {"text " + std::to_string(number), "key Enter", "text Ученик", "key Enter",
                "key Esc", "wait 0.5", "key Enter", "wait 0.5", "key Enter", "key Esc"});
  // A failed assertion leaves only this helper; the calling test goes on.
  ASSERT_EQ(run.exit_code, 0) << run.output << run.transcript;
}

TEST_F(AnalyseCommandTest, EachSittingKeepsItsLibraryAndSittingsOfTwoAreNotPooled) {
  // Libraries of 3 and 4 tasks differ, so the sittings of the two rooms must not be analysed as
  // one group.
  SitAtStation(folder_ / "room1", 3, 1);
  SitAtStation(folder_ / "room2", 4, 2);
  // The library is taken when collected: a later rebuild does not relabel.
  ASSERT_EQ(Tool({"collect", "room1/results.res", "room2/results.res", "--db", "r.db"}).exit_code,
            0);
  // From here on room1/lib.tsk is not the library that was sat with, so choosing it below finds 0
  // sittings.
  kv::testing::WriteOneRegionLibrary(folder_ / "room1" / "lib.tsk", 5);
  // With no choice made, two libraries are an error. Choosing a library or a station leaves one
  // sitting, and a choice that matches nothing, such as room3, reports 0 sittings with exit code
  // 0. A station goes by the name of its folder, for files as for the database.
  const struct {
    std::vector<std::string> arguments;
    int exit_code;
    const char* says;
  } cases[] = {
      {{"analyse", "--db", "r.db"}, 1, "the sittings were sat with 2 different libraries ("},
      {{"analyse", "--db", "r.db", "--library", "room2/lib.tsk"},
       0,
       "1 sitting of another library left out"},
      {{"analyse", "--db", "r.db", "--library", "room2/lib.tsk"}, 0, "): 1 sitting on 2000-01-03"},
      {{"analyse", "--db", "r.db", "--library", "room1/lib.tsk"}, 0, "): 0 sittings"},
      {{"analyse", "--db", "r.db", "--station", "room1"}, 0, "): 1 sitting on 2000-01-03"},
      {{"analyse", "--db", "r.db", "--station", "room3"}, 0, "): 0 sittings"},
      {{"analyse", "room1/results.res", "room2/results.res", "--station", "room2"},
       0,
       "): 1 sitting on"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    const auto run = Tool(c.arguments);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
  }
  // Named at collect time, the library is that one for every table.
  ASSERT_EQ(Tool({"collect", "a.res", "--db", "named.db", "--library", "lib.tsk"}).exit_code, 0);
  // No --library this time: the sitting keeps room2's own library, so it is the one left out when
  // lib.tsk is asked for, and the 8 tables of a.res remain.
  ASSERT_EQ(Tool({"collect", "room2/results.res", "--db", "named.db"}).exit_code, 0);
  const auto named = Tool({"analyse", "--db", "named.db", "--library", "lib.tsk"});
  EXPECT_NE(named.output.find("1 sitting of another library left out"), std::string::npos)
      << named.output;
  EXPECT_NE(named.output.find("): 8 sittings"), std::string::npos) << named.output;
}

}  // namespace
}  // namespace kv::tools
