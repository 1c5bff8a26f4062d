/*
 * Runs the kvaltool binary as a separate process on generated results files and checks its exit
 * code and printed text against figures worked out by hand. The fixture makes a folder for each
 * test, with a library of two tasks and two overlapping results files, and Tool runs there so that
 * bare file names find them. One test takes the same sittings through files and through a database
 * and expects the same report; the other gives input that must be refused with a message naming
 * it.
 */
#include "tools/analyse_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/library_files.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/results_tables.h"
#include "tests/support/station_files.h"
#include "tests/support/station_run.h"

namespace kv::tools {
namespace {

using kv::testing::RunProgram;
using kv::testing::Table;
using kv::testing::files::WriteBytes;

class AnalyseCommandTest : public ::testing::Test {
 protected:
  AnalyseCommandTest() : folder_(kv::testing::MakeTempFolder()) {
    // Tasks 0 and 1 of one region each, the correct one.
    kv::testing::WritePlainLibrary(folder_ / "lib.tsk", 2);
    std::vector<CandidateTable> tables;
    for (int k = 0; k < 12; ++k) {
      // Outcome -1 is a correct answer and -2 a time-out. Task 0 times out for k = 0, 3, 6 and 9,
      // so 8 of 12 answers are correct, 66.7 %; task 1 is correct for even k, 6 of 12.
      tables.push_back(Table(k + 1, "Ученик " + std::to_string(k), 2, 30, "2024-05-" + std::to_string(10 + k),
                             {{0, k % 3 == 0 ? -2 : -1, 10 + k}, {1, k % 2 == 0 ? -1 : -2, 5}}));
    }
    WriteBytes(folder_ / "a.res", kv::testing::ResultsFileBytes({tables.begin(), tables.begin() + 8}));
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
std::string Figures(const std::string& output) { return output.substr(output.find('\n')); }

TEST_F(AnalyseCommandTest, FilesAndTheDatabaseGiveTheSameFiguresEachTableOnce) {
  const auto files = Tool({"analyse", "a.res", "b.res", "--library", "lib.tsk"});
  ASSERT_EQ(files.exit_code, 0) << files.output;
  // The two files hold 20 tables, 8 of them repeats, which leaves 12.
  EXPECT_NE(files.output.find("12 sittings from 2024-05-10 to 2024-05-21"), std::string::npos)
      << files.output;
  EXPECT_NE(files.output.find("Task 0: drawn 12 times; correct 66.7 %, wrong 0.0 %, timed out 33.3 %"),
            std::string::npos)
      << files.output;
  EXPECT_NE(files.output.find("regions chosen: 0: 8 (correct)"), std::string::npos);
  EXPECT_NE(files.output.find("Cronbach's alpha, computable for 2 of 2 tasks drawn"), std::string::npos);

  // The repeats must be dropped on the way into the database too, or the figures compared below
  // would differ.
  ASSERT_EQ(Tool({"collect", "a.res", "b.res", "--db", "r.db"}).exit_code, 0);
  const auto database = Tool({"analyse", "--db", "r.db", "--library", "lib.tsk"});
  ASSERT_EQ(database.exit_code, 0) << database.output;
  EXPECT_EQ(Figures(database.output), Figures(files.output));

  // Both limits are included: the 12th and the 13th, k = 2 and k = 3.
  const auto march = Tool({"analyse", "--db", "r.db", "--from", "2024-05-12", "--to", "2024-05-13"});
  EXPECT_NE(march.output.find("2 sittings from 2024-05-12 to 2024-05-13"), std::string::npos)
      << march.output;
}

TEST_F(AnalyseCommandTest, BadInputIsNamed) {
  kv::testing::WritePlainLibrary(folder_ / "one.tsk", 1);
  WriteBytes(folder_ / "notes.txt", "notes\r\n");
  // Nothing but damaged tables, more than are held back before the first
  // sound one.
  std::string openings;
  for (int k = 0; k < 150; ++k) openings += "\xC9\xCD\xCD\xCD\xCD\xCD\xD1\r\n";
  WriteBytes(folder_ / "openings.res", openings);
  // Exit code 1 goes with files that cannot be used, 2 with wrong arguments. Every bad date here
  // is ten characters long, so a check of the length alone would let it through.
  const struct {
    std::vector<std::string> arguments;
    int exit_code;
    const char* says;
  } cases[] = {
      {{"analyse", "a.res", "--library", "one.tsk"}, 1, "the library has tasks 0 to 0; are these the results of one.tsk?"},
      {{"analyse", "notes.txt"}, 1, "notes.txt: not a results file of the station"},
      {{"analyse", "openings.res"}, 1, "openings.res: not a results file of the station"},
      {{"analyse", "a.res", "--from", "2024-13-01"}, 2, "2024-13-01: not a date of the form YYYY-MM-DD"},
      {{"analyse", "a.res", "--from", "2024-03- 2"}, 2, "2024-03- 2: not a date"},
      {{"analyse", "a.res", "--to", "2023-02-29"}, 2, "2023-02-29: not a date"},
      {{"analyse", "a.res", "--to", "+024-03-02"}, 2, "+024-03-02: not a date"},
      {{"analyse", "a.res", "--from", "2024-3-002"}, 2, "2024-3-002: not a date"},
      {{"analyse", "--db", "none.db"}, 1, "none.db: cannot be opened"},
      {{"analyse", "a.res", "--db", "r.db"}, 2, "give results files or --db DB, one of the two"},
      {{"analyse", "a.res", "--library", "none.tsk"}, 1, "none.tsk"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[1]);
    const auto run = Tool(c.arguments);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
  }
  // Analysing only reads, so a database that is not there must not be made.
  EXPECT_FALSE(std::filesystem::exists(folder_ / "none.db"));
}

}  // namespace
}  // namespace kv::tools
