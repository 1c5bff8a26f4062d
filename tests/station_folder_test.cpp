#include "tools/station/station_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/cp866.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/station_files.h"
#include "tests/support/station_run.h"

namespace kv::tools {
namespace {

using kv::testing::RunProgram;
using kv::testing::files::Cp;
using kv::testing::files::ReadBytes;
using kv::testing::files::WriteBytes;

class StationFolderTest : public ::testing::Test {
 protected:
  StationFolderTest() : root_(kv::testing::MakeTempFolder()), folder_(root_ / "класс 7Б") {}
  ~StationFolderTest() override { std::filesystem::remove_all(root_); }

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
  ASSERT_FALSE(config.empty());
  EXPECT_EQ(config.back(), '\x1A');
  std::vector<std::string> lines;
  for (std::size_t at = 0, end = 0; (end = config.find("\r\n", at)) != std::string::npos;
       at = end + 2) {
    lines.push_back(config.substr(at, end - at));
  }
  for (std::size_t k = 0; k < lines.size(); ++k) {
    EXPECT_EQ(lines[k].find('\n'), std::string::npos) << k;
    EXPECT_LT(lines[k].size(), 80u) << k;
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
  EXPECT_EQ(transcript.find("Внимание"), std::string::npos) << transcript;
  EXPECT_EQ(transcript.find("Принимаем"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("ДО СВИДАНИЯ"), std::string::npos) << transcript;
  EXPECT_EQ(ReadBytes(folder_ / "students.nam"), Cp("    7.\tПетров\r\n\x1A"));
  EXPECT_NE(ReadBytes(folder_ / "kvaler.res").find(Cp("Петров")), std::string::npos);
}

TEST_F(StationFolderTest, AnExistingFileIsKeptUnlessForced) {
  std::filesystem::create_directories(folder_);
  WriteBytes(folder_ / "KVALCONF", "mine");
  const auto refused = RunProgram({KV_KVALTOOL_BINARY, "init", folder_.string()}, root_);
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.output.find((folder_ / "KVALCONF").string()), std::string::npos)
      << refused.output;
  EXPECT_EQ(ReadBytes(folder_ / "KVALCONF"), "mine");
  EXPECT_FALSE(std::filesystem::exists(folder_ / "tasks.toml"));

  const auto forced = RunProgram({KV_KVALTOOL_BINARY, "init", "--force", folder_.string()}, root_);
  EXPECT_EQ(forced.exit_code, 0) << forced.output;
  EXPECT_NE(ReadBytes(folder_ / "KVALCONF"), "mine");
}

TEST_F(StationFolderTest, ALinkedImagesFolderIsRefusedAndNothingWritten) {
  std::filesystem::create_directories(folder_);
  std::filesystem::create_directories(root_ / "elsewhere");
  std::filesystem::create_directory_symlink(root_ / "elsewhere", folder_ / "images");
  const auto init = RunProgram({KV_KVALTOOL_BINARY, "init", "--force", folder_.string()}, root_);
  EXPECT_EQ(init.exit_code, 1);
  EXPECT_NE(init.output.find((folder_ / "images").string() + ": is a symbolic link"),
            std::string::npos)
      << init.output;
  EXPECT_TRUE(std::filesystem::is_empty(root_ / "elsewhere"));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "KVALCONF"));
}

}  // namespace
}  // namespace kv::tools
