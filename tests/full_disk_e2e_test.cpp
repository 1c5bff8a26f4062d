// A disk that fills up under the station (a small tmpfs of its own): a
// registration line or a results table that the disk does not take whole
// leaves its file as it was, and the screen and the operator are told.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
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

class FullDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A mount namespace of this test's process alone: the tmpfs goes with it.
    if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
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

  const std::string line_lost = "Регистрация НЕ записана в файл-список disk\\list.nam: ошибка записи";
  const std::string table_lost = "Таблица НЕ сохранена в disk\\results.res: ошибка записи";
  EXPECT_NE(run.transcript.find(line_lost), std::string::npos) << run.transcript;
  EXPECT_NE(run.transcript.find("  555│Ким"), std::string::npos);
  EXPECT_NE(run.transcript.find(table_lost), std::string::npos);
  EXPECT_NE(run.output.find("kvalitor: " + line_lost), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("kvalitor: " + table_lost), std::string::npos);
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
