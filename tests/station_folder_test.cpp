// SPDX-License-Identifier: Apache-2.0
#include "tools/station/station_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/cp866.h"
#include "config/config_parameters.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/station_files.h"
#include "tests/support/station_run.h"

namespace kv::tools {
namespace {

using kv::testing::RunProgram;
using kv::testing::files::Cp;
using kv::testing::files::ReadBytes;
using kv::testing::files::WriteBytes;

// Commands run from root_, and the station folder lies below it, so scripts and transcripts can be
// kept out of the folder under test. The destructor removes both, also after a failed assertion.
class StationFolderTest : public ::testing::Test {
 protected:
  // folder_ is only named here, not created, so a test can see init make it. The name has a space
  // and Cyrillic letters, which the paths on the command line and in messages must survive.
  StationFolderTest() : root_(kv::testing::MakeTempFolder()), folder_(root_ / "класс 7Б") {}
  ~StationFolderTest() override { std::filesystem::remove_all(root_); }

  // Members are initialised in the order of declaration, and folder_ is built from root_, so root_
  // has to stay first.
  std::filesystem::path root_;
  std::filesystem::path folder_;
};

TEST_F(StationFolderTest, AFreshFolderBuildsAndRunsATestWithoutAnyStartUpMessage) {
  const auto init = RunProgram({KV_KVALTOOL_BINARY, "init", folder_.string()}, root_);
  ASSERT_EQ(init.exit_code, 0) << init.output;
  for (const std::filesystem::path& file : StationFolderFiles()) {
    EXPECT_TRUE(std::filesystem::is_regular_file(folder_ / file)) << file;
  }
  EXPECT_EQ(ReadBytes(folder_ / "students.nam"), "");

  // Every line of the configuration ends with CR LF, and each key has a
  // comment line above it.
  const std::string config = ReadBytes(folder_ / "KVALCONF");
  // back() on an empty string is undefined, so an empty file must stop the test here.
  ASSERT_FALSE(config.empty());
  EXPECT_EQ(config.back(), '\x1A');
  std::vector<std::string> lines;
  // Splits at CR LF. What follows the last CR LF, here the closing 0x1A byte, does not become a
  // line.
  for (std::size_t at = 0, end = 0; (end = config.find("\r\n", at)) != std::string::npos;
       at = end + 2) {
    lines.push_back(config.substr(at, end - at));
  }
  for (std::size_t k = 0; k < lines.size(); ++k) {
    // A line ended by LF alone would not be split off above and shows up here as an LF inside a
    // line.
    EXPECT_EQ(lines[k].find('\n'), std::string::npos) << k;
    // The file is in CP866, one byte to a character, so the size counts characters.
    EXPECT_LT(lines[k].size(), 80u) << k;
    // The first line has none above it, and k > 0 keeps lines[k - 1] in range. A key right below a
    // Mark line passes, as the marks share one comment.
    if (lines[k][0] != ';' && k > 0) {
      EXPECT_TRUE(lines[k - 1][0] == ';' || lines[k - 1].rfind("Mark", 0) == 0) << lines[k];
    }
  }
  EXPECT_NE(config.find(Cp("; Время на одну задачу в секундах: от 1 до TotalTime")),
            std::string::npos);

  const auto build =
      RunProgram({KV_KVALTOOL_BINARY, "build", "tasks.toml", "-o", "kval_lib.tsk"}, folder_);
  ASSERT_EQ(build.exit_code, 0) << build.output;
  EXPECT_NE(build.output.find("3 tasks"), std::string::npos) << build.output;

  std::vector<std::string> keys = {"text 7", "key Enter", "text Петров", "key Enter", "key Space"};
  // One wait and one Enter for each of the three tasks that the build reported; a different number
  // of sample tasks needs a different count here.
  for (int task = 0; task < 3; ++task) keys.insert(keys.end(), {"wait 0.5", "key Enter"});
  keys.push_back("key Esc");
  std::string script;
  for (const std::string& line : keys) script += line + "\n";
  WriteBytes(root_ / "keys.txt", script);
  const auto run = RunProgram({KV_KVALITOR_BINARY, "--keys=" + (root_ / "keys.txt").string(),
                               "--transcript=" + (root_ / "transcript.txt").string()},
                              folder_);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const std::string transcript = ReadBytes(root_ / "transcript.txt");
  // These words belong to start-up's warnings and replaced values, so their absence shows that the
  // fresh configuration was accepted as it stands.
  EXPECT_EQ(transcript.find("Внимание"), std::string::npos) << transcript;
  EXPECT_EQ(transcript.find("Принимаем"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("ДО СВИДАНИЯ"), std::string::npos) << transcript;
  // The file was empty after init, so this record comes from the run: the number right-aligned in
  // five columns, a point, a tab, the name, then CR LF and the 0x1A end mark.
  EXPECT_EQ(ReadBytes(folder_ / "students.nam"), Cp("    7.\tПетров\r\n\x1A"));
  EXPECT_NE(ReadBytes(folder_ / "kvaler.res").find(Cp("Петров")), std::string::npos);
}

// Each parameter of the table in its order, with the value a new folder
// gives it, below a comment that states its range and its default (the
// marks share one comment).
TEST_F(StationFolderTest, TheConfigurationHoldsEveryParameterWithItsRangeAndDefault) {
  using program::Measure;
  ASSERT_TRUE(MakeStationFolder(folder_, false));
  // Decoded to UTF-8 so that the literals of this source can be searched for directly.
  const std::string config = text::Cp866ToUtf8(ReadBytes(folder_ / "KVALCONF"));
  EXPECT_EQ(config.find('{'), std::string::npos) << config;
  std::vector<std::string> keys;
  std::vector<std::string> comments;  // above each key line
  std::string comment;
  for (std::size_t at = 0, end = 0; (end = config.find("\r\n", at)) != std::string::npos;
       at = end + 2) {
    const std::string line = config.substr(at, end - at);
    if (line.starts_with(";")) {
      comment += line + "\n";
    } else {
      keys.push_back(line);
      // A key with no comment directly above it takes over that of the key before it, which is how
      // the marks after the first get their shared comment.
      comments.push_back(comment.empty() && !comments.empty() ? comments.back() : comment);
      comment.clear();
    }
  }
  // How a comment words a bound: a number, or what the bound is counted in.
  const auto limit_words = [](const program::Bound& bound) -> std::string {
    switch (bound.Of) {
      case Measure::Fixed:
        return std::to_string(bound.Amount);
      case Measure::LibraryTaskCount:
        return "числа задач в библиотеке";
      case Measure::ManyTask:
        return "ManyTask";
      case Measure::TotalTime:
        return "TotalTime";
    }
    // Reached only by a value outside the enumerators; the switch returns for the four named ones.
    return "";
  };
  const auto default_words = [](const program::Bound& bound) -> std::vector<std::string> {
    switch (bound.Of) {
      case Measure::Fixed:
        return {"по умолчанию " + std::to_string(bound.Amount)};
      case Measure::LibraryTaskCount:
        return {"по умолчанию - все задачи библиотеки"};
      case Measure::ManyTask:
        // Number and wording are searched for apart, since a comment shared by the marks may list
        // several numbers before a single phrase.
        return {" " + std::to_string(bound.Amount), " двадцатых от ManyTask"};
      case Measure::TotalTime:
        return {"по умолчанию TotalTime"};
    }
    return {};
  };
  const auto rows = program::ConfigParameterRows();
  // The loop indexes keys and comments by row, so unequal counts must end the test first.
  ASSERT_EQ(keys.size(), rows.size()) << config;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const program::ConfigParameter& row = rows[k];
    EXPECT_EQ(keys[k], std::string(row.WrittenKey) + "\t" + row.Example);
    if (row.Kind == program::ParameterKind::Number) {
      // A range of two values may name each with its meaning instead.
      const std::string minimum = std::to_string(row.Minimum);
      const std::string maximum = limit_words(row.Maximum);
      // For the time of one task, with minimum 1 and maximum TotalTime, this looks for "от 1 до
      // TotalTime".
      const bool range = comments[k].find("от " + minimum + " до " + maximum) != std::string::npos;
      const bool both = comments[k].find(" " + minimum + " - ") != std::string::npos &&
                        comments[k].find(" " + maximum + " - ") != std::string::npos;
      // Only a fixed maximum one above the minimum, such as 1 and 2, may be worded as " 1 - " and
      // " 2 - " in place of a range.
      const bool two_values =
          row.Maximum.Of == Measure::Fixed && row.Maximum.Amount == row.Minimum + 1;
      EXPECT_TRUE(range || (two_values && both)) << minimum << " to " << maximum << "\n"
                                                 << comments[k];
      for (const std::string& words : default_words(row.Default)) {
        EXPECT_NE(comments[k].find(words), std::string::npos) << words << "\n" << comments[k];
      }
    } else if (row.PathDefault != nullptr) {
      EXPECT_NE(comments[k].find(std::string("по умолчанию ") + row.PathDefault), std::string::npos)
          << comments[k];
    }
  }
}

TEST_F(StationFolderTest, AnExistingFileIsKeptUnlessForced) {
  std::filesystem::create_directories(folder_);
  WriteBytes(folder_ / "KVALCONF", "mine");
  const auto refused = RunProgram({KV_KVALTOOL_BINARY, "init", folder_.string()}, root_);
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.output.find((folder_ / "KVALCONF").string()), std::string::npos)
      << refused.output;
  EXPECT_EQ(ReadBytes(folder_ / "KVALCONF"), "mine");
  // The refusal comes before anything is written: even a file that was not in the way is not
  // created.
  EXPECT_FALSE(std::filesystem::exists(folder_ / "tasks.toml"));

  const auto forced = RunProgram({KV_KVALTOOL_BINARY, "init", "--force", folder_.string()}, root_);
  EXPECT_EQ(forced.exit_code, 0) << forced.output;
  EXPECT_NE(ReadBytes(folder_ / "KVALCONF"), "mine");
}

TEST_F(StationFolderTest, ALinkedImagesFolderIsRefusedAndNothingWritten) {
  std::filesystem::create_directories(folder_);
  std::filesystem::create_directories(root_ / "elsewhere");
  std::filesystem::create_directory_symlink(root_ / "elsewhere", folder_ / "images");
  // With --force an existing file is no ground for refusal, so exit code 1 is due to the link
  // itself.
  const auto init = RunProgram({KV_KVALTOOL_BINARY, "init", "--force", folder_.string()}, root_);
  EXPECT_EQ(init.exit_code, 1);
  EXPECT_NE(init.output.find((folder_ / "images").string() + ": is a symbolic link"),
            std::string::npos)
      << init.output;
  EXPECT_TRUE(std::filesystem::is_empty(root_ / "elsewhere"));
  // The link is found before the first file is written, so the folder is not left half filled.
  EXPECT_FALSE(std::filesystem::exists(folder_ / "KVALCONF"));
}

}  // namespace
}  // namespace kv::tools
