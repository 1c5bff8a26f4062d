// SPDX-License-Identifier: Apache-2.0
// A disk that fills up under the station (a small tmpfs of its own): a
// registration line or a results table that the disk does not take whole
// leaves its file as it was, and the screen and the operator are told; the
// table is kept in the spool beside the configuration, else in the host's
// state folder.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/config_writer.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/station_files.h"
#include "tests/support/station_run.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using kv::testing::files::Cp;
using kv::testing::files::ReadBytes;
using kv::testing::files::WriteBytes;

// Lines of the given bytes up to one byte short of a 4 KiB page, then the
// end mark: the next write needs a page the full disk does not have.
std::string PageOfLines(const std::string& line) {
  std::string bytes;
  while (bytes.size() + line.size() < 4095) bytes += line;
  bytes.append(4095 - bytes.size(), '.');
  return bytes + "\x1A";
}

// The results files a spool folder holds.
std::vector<fs::path> Spooled(const fs::path& folder) {
  std::vector<fs::path> kept;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    if (entry.path().extension() == ".res") kept.push_back(entry.path());
  }
  return kept;
}

class FullDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A mount namespace of this test's process alone: the tmpfs goes with it.
    if (unshare(CLONE_NEWNS) != 0 ||
        mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      GTEST_SKIP() << "no mount namespace (needs root): " << std::strerror(errno);
    }
    fs::create_directory(disk_);
    if (mount("tmpfs", disk_.c_str(), "tmpfs", 0, "size=64k") != 0) {
      GTEST_SKIP() << "no tmpfs: " << std::strerror(errno);
    }
    mounted_ = true;
  }
  ~FullDiskTest() override {
    if (mounted_) umount2(disk_.c_str(), MNT_DETACH);
    fs::remove_all(folder_);
  }

  // Fills what is left of the disk.
  void FillDisk() {
    std::FILE* ballast = std::fopen((disk_ / "ballast").c_str(), "wb");
    ASSERT_NE(ballast, nullptr);
    const std::string block(4096, 'b');
    while (std::fwrite(block.data(), 1, block.size(), ballast) == block.size() &&
           std::fflush(ballast) == 0) {
    }
    std::fclose(ballast);
  }

  fs::path folder_ = kv::testing::MakeTempFolder();
  fs::path disk_ = folder_ / "disk";
  bool mounted_ = false;
};

TEST_F(FullDiskTest, NoLineAndNoTableIsCut) {
  kv::testing::WriteOneRegionLibrary(folder_ / "lib.tsk", 1);
  kv::testing::WriteConfigFile(folder_ / "kvalconf",
                               {"LibName\tlib.tsk", "ManyTask\t1", "Persons\tdisk\\list.nam",
                                "Output\tdisk\\results.res", "Show-Yes\t1"});
  const std::string list = PageOfLines(Cp("    1.\tА\r\n"));
  const std::string results = PageOfLines("an earlier table\r\n");
  WriteBytes(disk_ / "list.nam", list);
  WriteBytes(disk_ / "results.res", results);
  FillDisk();

  const kv::testing::StationRun run = kv::testing::RunStation(
      folder_, {"text 555", "key Enter", "text Ким", "key Enter", "key Space", "key Space",
                "wait 0.5", "key Enter", "key Esc"});
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(ReadBytes(disk_ / "list.nam"), list);
  EXPECT_EQ(ReadBytes(disk_ / "results.res"), results);

  const std::string line_lost =
      "Регистрация НЕ записана в файл-список disk\\list.nam: ошибка записи";
  const std::string table_lost = "Таблица НЕ сохранена в disk\\results.res: ошибка записи";
  EXPECT_NE(run.transcript.find(line_lost), std::string::npos) << run.transcript;
  EXPECT_NE(run.transcript.find("  555│Ким"), std::string::npos);
  EXPECT_NE(run.transcript.find(table_lost), std::string::npos);
  EXPECT_NE(run.output.find("kvalitor: " + line_lost), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("kvalitor: " + table_lost), std::string::npos);

  // The configuration's folder is not on the full disk: the spool there.
  const std::vector<fs::path> kept = Spooled(folder_ / "kvalitor-spool");
  ASSERT_EQ(kept.size(), 1u) << run.transcript;
  EXPECT_NE(ReadBytes(kept.front()).find(Cp("  555│Ким")), std::string::npos);
  EXPECT_TRUE(ReadBytes(kept.front()).ends_with("\x1A"));
  EXPECT_NE(run.transcript.find("(нет места на диске?).\r\nФайл оставлен как был.\r\n"
                                "Таблица сохранена в " +
                                kept.front().string() + "\r\n"),
            std::string::npos)
      << run.transcript;
}

// The configuration's folder on the full disk (as drive D:): the host's
// state folder takes the table when it can, and when it cannot either, the
// station says, as it always has, that the table is on the screen alone.
TEST_F(FullDiskTest, SpoolOnTheFullDiskTooFallsBackToTheStateFolder) {
  kv::testing::WriteOneRegionLibrary(disk_ / "lib.tsk", 1);
  kv::testing::WriteConfigFile(disk_ / "kvalconf", {"LibName\tD:\\lib.tsk", "ManyTask\t1",
                                                    "Output\tD:\\results.res", "Show-Yes\t1"});
  const std::string results = PageOfLines("an earlier table\r\n");
  WriteBytes(disk_ / "results.res", results);
  WriteBytes(folder_ / "keys.txt",
             "text 555\nkey Enter\ntext Ким\nkey Enter\nkey Space\nwait 0.5\nkey Enter\n"
             "key Esc\n");
  FillDisk();
  const auto run_with_state = [this](const fs::path& state) {
    fs::remove(folder_ / "transcript.txt");
    kv::testing::StationRun run;
    const kv::testing::ProcessResult result = kv::testing::RunProgram(
        {KV_KVALITOR_BINARY, "--keys=keys.txt", "--transcript=transcript.txt",
         "--drive=D:" + disk_.string(), "D:\\kvalconf"},
        folder_, {{"XDG_STATE_HOME", state.string()}});
    run.exit_code = result.exit_code;
    run.timed_out = result.timed_out;
    run.output = result.output;
    run.transcript = ReadBytes(folder_ / "transcript.txt");
    return run;
  };
  const std::string not_saved =
      "Таблица НЕ сохранена в D:\\results.res: ошибка записи (нет места на диске?).\r\n";

  const fs::path state = folder_ / "state";
  kv::testing::StationRun run = run_with_state(state);
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(ReadBytes(disk_ / "results.res"), results);
  EXPECT_TRUE(Spooled(disk_ / "kvalitor-spool").empty());
  const std::vector<fs::path> kept = Spooled(state / "kvalitor" / "spool");
  ASSERT_EQ(kept.size(), 1u) << run.output;
  EXPECT_NE(ReadBytes(kept.front()).find(Cp("  555│Ким")), std::string::npos);
  EXPECT_NE(run.transcript.find(not_saved + "Файл оставлен как был.\r\nТаблица сохранена в " +
                                kept.front().string() + "\r\n"),
            std::string::npos)
      << run.transcript;
  EXPECT_NE(run.output.find("Таблица сохранена в " + kept.front().string()), std::string::npos)
      << run.output;

  run = run_with_state(disk_ / "state");
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(ReadBytes(disk_ / "results.res"), results);
  EXPECT_TRUE(Spooled(disk_ / "kvalitor-spool").empty());
  EXPECT_TRUE(Spooled(disk_ / "state" / "kvalitor" / "spool").empty());
  EXPECT_NE(
      run.transcript.find(not_saved + "Файл оставлен как был, таблица есть только на экране.\r\n"),
      std::string::npos)
      << run.transcript;
}

// Room for a few of a station folder's files, not for all.
TEST_F(FullDiskTest, InitTakesBackWhatItMadeWhenTheDiskIsFull) {
  WriteBytes(disk_ / "ballast", std::string(48 << 10, 'b'));
  std::filesystem::create_directories(disk_ / "mine");
  WriteBytes(disk_ / "mine" / "notes.txt", "keep");
  for (const char* folder : {"disk/new/class", "disk/mine"}) {
    SCOPED_TRACE(folder);
    const auto run = kv::testing::RunProgram({KV_KVALTOOL_BINARY, "init", folder}, folder_);
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_NE(run.output.find("No space left on device"), std::string::npos) << run.output;
  }
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(disk_)) {
    left.push_back(entry.path().lexically_relative(disk_).string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"ballast", "mine", "mine/notes.txt"}));
}

}  // namespace
}  // namespace kv
