// SPDX-License-Identifier: Apache-2.0
// kvaltool try: the real station runs on a copy of a real station folder;
// what it would write is shown, and the folder stays byte for byte.
#include "tools/station/trial_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/machine_fixture.h"
#include "tests/support/station_files.h"
#include "tests/support/station_run.h"

namespace kv::tools {
namespace {

using kv::testing::RunProgram;
using kv::testing::files::ReadBytes;
using kv::testing::files::WriteBytes;

// Every file under the folder with its bytes.
std::map<std::string, std::string> FolderBytes(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      // Keys are relative to the folder, so comparing two maps shows an added, removed or changed
      // file. Directories are not recorded, so an extra empty one goes unnoticed.
      files[entry.path().lexically_relative(folder).string()] = ReadBytes(entry.path());
    }
  }
  return files;
}

// Each test gets its own temporary root with a station folder 7Б made by the real kvaltool. The
// key script, the CSV and tmp lie beside 7Б, not in it, so they never disturb the before and after
// comparison.
class TrialRunTest : public ::testing::Test {
 protected:
  TrialRunTest() : folder_(kv::testing::MakeTempFolder()) {
    // Try points TMPDIR here, so an empty tmp after a run proves that the working copy was
    // removed.
    std::filesystem::create_directory(folder_ / "tmp");
    // The order matters: init makes the folder 7Б with its tasks.toml, which build then compiles,
    // and the import writes its list into the same folder.
    for (const std::vector<std::string>& argv : std::vector<std::vector<std::string>>{
             {KV_KVALTOOL_BINARY, "init", "7Б"},
             {KV_KVALTOOL_BINARY, "build", "7Б/tasks.toml", "-o", "7Б/kval_lib.tsk"},
             {KV_KVALTOOL_BINARY, "persons", "import", "class.csv", "-o", "7Б/students.nam"}}) {
      if (argv[1] == "persons") {
        WriteBytes(folder_ / "class.csv", "number,name\n1,Антонова Анна\n2,Борисов Борис\n");
      }
      const auto made = RunProgram(argv, folder_);
      // EXPECT and not ASSERT: a fatal assertion returns from its function, which GoogleTest does
      // not allow in a constructor. A failed step is therefore reported and the set-up goes on.
      EXPECT_EQ(made.exit_code, 0) << made.output;
    }
    // An earlier lesson's table, closed by the end mark the station appends behind.
    WriteBytes(folder_ / "7Б" / "kvaler.res", "\x8F\xE0\xA5\xA6\xAD\xEF\xEF\r\n\x1A");  // Прежняя
  }
  ~TrialRunTest() override { std::filesystem::remove_all(folder_); }

  kv::testing::ProcessResult Try(const std::vector<std::string>& keys,
                                 const std::vector<std::string>& more = {},
                                 const std::string& path = std::string(KV_BUILD_DIR) +
                                                           "/host:/usr/bin:/bin") {
    std::string script;
    for (const std::string& key : keys) script += key + "\n";
    WriteBytes(folder_ / "trial.keys", script);
    std::vector<std::string> argv = {KV_KVALTOOL_BINARY, "try", "7Б", "--keys", "trial.keys"};
    argv.insert(argv.end(), more.begin(), more.end());
    // The expected messages are English, so the language is pinned: LANG is C.UTF-8 and the
    // variables that would override it are empty.
    return RunProgram(argv, folder_,
                      {{"PATH", path},
                       {"TMPDIR", (folder_ / "tmp").string()},
                       {"LANG", "C.UTF-8"},
                       {"LC_ALL", ""},
                       {"LC_MESSAGES", ""},
                       {"LANGUAGE", ""}});
  }

  std::filesystem::path folder_;
};

TEST_F(TrialRunTest, ShowsTheTablesAndTheRegistrationAndLeavesTheFolderAsItWas) {
  const auto before = FolderBytes(folder_ / "7Б");
  // Two candidates in one run: number 1 is in the imported list, number 3 is not and so has to
  // type a name. Only the second may show up as an addition to students.nam.
  const auto run =
      Try({"text 1", "key Enter", "key Enter", "key Enter x3", "key Enter", "text 3", "key Enter",
           "text Васильев Василий 7Б", "key Enter", "key Enter", "key Enter x3", "key Esc"});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  const std::size_t results = run.output.find("kvaler.res: the station would add:\n");
  const std::size_t persons = run.output.find(
      "students.nam: the station would add:\n"
      "  |     3.\tВасильев Василий 7Б\n");
  ASSERT_NE(results, std::string::npos) << run.output;
  ASSERT_NE(persons, std::string::npos) << run.output;
  // Cuts out the kvaler.res part, so a name found below comes from the tables and not from the
  // persons list. This relies on kvaler.res being shown first.
  const std::string tables = run.output.substr(results, persons - results);
  EXPECT_NE(tables.find("  | ║    1│Антонова Анна "), std::string::npos) << tables;
  EXPECT_NE(tables.find("  | ║    3│Васильев Василий 7Б "), std::string::npos) << tables;
  EXPECT_EQ(tables.find("Прежняя"), std::string::npos) << "the old table is no addition";
  EXPECT_NE(run.output.find("The station ended with exit code 0."), std::string::npos);
  EXPECT_NE(run.output.find("7Б is left as it was"), std::string::npos);
  EXPECT_EQ(FolderBytes(folder_ / "7Б"), before);
  EXPECT_TRUE(std::filesystem::is_empty(folder_ / "tmp")) << "the copy is removed";
}

TEST_F(TrialRunTest, TheExitStatusIsTheStations) {
  const auto before = FolderBytes(folder_ / "7Б");
  const struct {
    std::vector<std::string> keys;
    std::vector<std::string> more;
    int exit_code;
    std::string output;
  } cases[] = {
      // Esc during a task abandons the test: nothing is written.
      {{"text 2", "key Enter", "key Enter", "key Esc"}, {}, 1, "The station would write nothing."},
      // The script runs out while the station waits.
      {{"text 2", "key Enter"}, {}, 3, "ended (line 2) while the program waits for a key"},
      {{"key Nowhere"}, {}, 2, "trial.keys:1: unknown key 'Nowhere'"},
      {{"key Esc"}, {"--config", "none.cfg"}, 10, "The station ended with exit code 10."},
  };
  // The folder is compared once after the loop, so a write by any of the four runs would show.
  for (const auto& c : cases) {
    const auto run = Try(c.keys, c.more);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
    EXPECT_NE(run.output.find(c.output), std::string::npos) << run.output;
  }
  EXPECT_EQ(FolderBytes(folder_ / "7Б"), before);
  EXPECT_TRUE(std::filesystem::is_empty(folder_ / "tmp"));
}

TEST_F(TrialRunTest, WhatCannotBeTriedIsSaid) {
  const auto lost = Try({"key Esc"}, {}, "/usr/bin:/bin");
  EXPECT_EQ(lost.exit_code, 1);
  EXPECT_NE(lost.output.find("kvaltool try: kvalitor is neither beside kvaltool nor on PATH"),
            std::string::npos)
      << lost.output;
  // trial.keys is there from the Try above, which leaves the missing folder as the only thing
  // wrong.
  const auto nowhere = RunProgram({KV_KVALTOOL_BINARY, "try", "none", "--keys", "trial.keys"},
                                  folder_, {{"LANG", "C.UTF-8"}, {"LC_ALL", ""}});
  EXPECT_EQ(nowhere.exit_code, 1);
  EXPECT_NE(nowhere.output.find("kvaltool try: none: not a folder"), std::string::npos)
      << nowhere.output;
  // Without --keys the code is 2, the same as for a bad script, while a trial that cannot start
  // gives 1.
  const auto no_keys = RunProgram({KV_KVALTOOL_BINARY, "try", "7Б"}, folder_);
  EXPECT_EQ(no_keys.exit_code, 2);
}

}  // namespace
}  // namespace kv::tools
