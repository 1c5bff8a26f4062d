// SPDX-License-Identifier: Apache-2.0
// Tables that their output does not take are kept in kvalitor-spool/ beside
// the configuration as results files of their own, which kvaltool reads
// like any other; the screen and the operator are told where. The real
// station and kvaltool on real files.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/config_writer.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/station_files.h"
#include "tests/support/station_run.h"
#include "tests/support/table_frame.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using kv::testing::files::Count;
using kv::testing::files::Cp;
using kv::testing::files::ReadBytes;
using kv::testing::files::WriteBytes;

const std::vector<std::string> kOneCandidate = {"text 7",  "key Enter", "text Петров", "key Enter",
                                                "key Esc", "wait 0.5",  "key Enter",   "key Esc"};

// The results files in a spool folder.
std::vector<fs::path> SpooledTables(const fs::path& folder) {
  std::vector<fs::path> tables;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    if (entry.path().extension() == ".res") tables.push_back(entry.path());
  }
  return tables;
}

// A spooled table as the station writes results files, its name as the
// spool gives it; kvaltool results reads the candidate from it and collect
// adds it.
void ExpectSpooledTable(const fs::path& path, const std::string& candidate_cells) {
  EXPECT_TRUE(std::regex_match(path.filename().string(),
                               std::regex(R"(results-\d{8}-\d{6}-\d+(-\d+)?\.res)")))
      << path;
  const std::string table = ReadBytes(path);
  EXPECT_EQ(table.rfind(kv::testing::kTableTop, 0), 0u) << path;
  EXPECT_EQ(Count(table, kv::testing::kTableTop), 1u);
  EXPECT_TRUE(table.ends_with(std::string(kv::testing::kTableBottom) + "\x1A")) << path;
  EXPECT_NE(table.find(Cp(candidate_cells)), std::string::npos);
  const kv::testing::ProcessResult read =
      kv::testing::RunProgram({KV_KVALTOOL_BINARY, "results", path.string(), "--csv"});
  EXPECT_EQ(read.exit_code, 0) << read.output;
  EXPECT_EQ(read.output.rfind("\xEF\xBB\xBFnumber,", 0), 0u) << read.output;
  EXPECT_NE(read.output.find("\n7,"), std::string::npos) << read.output;
  const fs::path database = path.parent_path().parent_path() / "collected.db";
  const kv::testing::ProcessResult collect = kv::testing::RunProgram(
      {KV_KVALTOOL_BINARY, "collect", "--db", database.string(), path.string()});
  EXPECT_EQ(collect.exit_code, 0) << collect.output;
  EXPECT_NE(collect.output.find("1 sitting added"), std::string::npos) << collect.output;
  fs::remove(database);
}

class ResultsSpoolTest : public ::testing::Test {
 protected:
  ResultsSpoolTest() { kv::testing::WriteOneRegionLibrary(folder_ / "lib.tsk", 1); }
  ~ResultsSpoolTest() override { fs::remove_all(folder_); }

  void Configure(const std::string& output) {
    kv::testing::WriteConfigFile(folder_ / "kvalconf", {"LibName\tlib.tsk", "ManyTask\t1",
                                                        "Output\t" + output, "Show-Yes\t1"});
  }

  // One candidate's run whose Output cannot be opened: the station's own
  // message, the table kept in the spool, and both said on the screen and
  // on the standard error with the host's reason.
  void ExpectKeptBecauseUnopened(const kv::testing::StationRun& run, const std::string& output,
                                 const std::string& reason) {
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, 0) << run.output;
    const std::vector<fs::path> kept = SpooledTables(spool_);
    ASSERT_EQ(kept.size(), 1u) << run.transcript << run.output;
    ExpectSpooledTable(kept.front(), "    7│Петров");
    const std::string cannot_open = "Не могу открыть " + output + " для вывода результатов";
    const std::string where = "Таблица сохранена в " + kept.front().string();
    EXPECT_NE(run.transcript.find(cannot_open + "\r\n╔"), std::string::npos) << run.transcript;
    EXPECT_NE(run.transcript.find("\x1A" + where + "\r\n"), std::string::npos) << run.transcript;
    EXPECT_NE(run.output.find("kvalitor: " + cannot_open + " ("), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(reason), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("). " + where), std::string::npos) << run.output;
  }

  fs::path folder_ = kv::testing::MakeTempFolder();
  fs::path spool_ = folder_ / "kvalitor-spool";
};

TEST_F(ResultsSpoolTest, OutputThatCannotBeOpenedIsKeptInTheSpool) {
  struct Case {
    const char* name;
    std::string output;
    std::function<void(const fs::path&)> prepare;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"a file of mode 0444", "done.res",
       [](const fs::path& folder) {
         WriteBytes(folder / "done.res", "an earlier table\r\n\x1A");
         fs::permissions(folder / "done.res", fs::perms(0444));
       },
       "done.res is read-only"},
      {"a folder that is missing", "absent\\results.res", [](const fs::path&) {},
       "No such file or directory"},
      {"a folder, not a file", "sub",
       [](const fs::path& folder) { fs::create_directory(folder / "sub"); }, "sub is not a file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(spool_);
    Configure(c.output);
    c.prepare(folder_);
    const std::string before =
        fs::exists(folder_ / "done.res") ? ReadBytes(folder_ / "done.res") : "";
    ExpectKeptBecauseUnopened(kv::testing::RunStation(folder_, kOneCandidate), c.output, c.reason);
    if (!before.empty()) {
      EXPECT_EQ(ReadBytes(folder_ / "done.res"), before);
    }
  }
}

// A folder the station's user may not write: the station runs as nobody.
TEST_F(ResultsSpoolTest, FolderTheStationsUserCannotWrite) {
  const std::string setpriv = kv::testing::FindProgram("setpriv");
  if (geteuid() != 0 || setpriv.empty()) {
    GTEST_SKIP() << "needs root and setpriv";
  }
  Configure("locked\\results.res");
  fs::create_directory(folder_ / "locked");
  fs::permissions(folder_ / "locked", fs::perms(0555));
  fs::permissions(folder_, fs::perms::all);
  fs::permissions(fs::path(folder_).parent_path(), fs::perms::others_exec, fs::perm_options::add);
  WriteBytes(folder_ / "keys.txt", [] {
    std::string script;
    for (const std::string& line : kOneCandidate) script += line + "\n";
    return script;
  }());
  const kv::testing::ProcessResult run = kv::testing::RunProgram(
      {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups", KV_KVALITOR_BINARY,
       "--keys=keys.txt", "--transcript=transcript.txt", "kvalconf"},
      folder_, {{"HOME", "/nonexistent"}});
  kv::testing::StationRun station;
  station.exit_code = run.exit_code;
  station.timed_out = run.timed_out;
  station.output = run.output;
  station.transcript = ReadBytes(folder_ / "transcript.txt");
  ExpectKeptBecauseUnopened(station, "locked\\results.res", "Permission denied");
  EXPECT_FALSE(fs::exists(folder_ / "locked" / "results.res"));
}

// A read-only mount of the results folder (a mount namespace of this
// test's process alone).
TEST_F(ResultsSpoolTest, ReadOnlyMount) {
  if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    GTEST_SKIP() << "no mount namespace (needs root): " << std::strerror(errno);
  }
  const fs::path shared = folder_ / "shared";
  fs::create_directory(shared);
  WriteBytes(shared / "results.res", "an earlier table\r\n\x1A");
  if (mount(shared.c_str(), shared.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
      mount(nullptr, shared.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
    GTEST_SKIP() << "no read-only bind mount: " << std::strerror(errno);
  }
  Configure("shared\\results.res");
  const kv::testing::StationRun run = kv::testing::RunStation(folder_, kOneCandidate);
  umount2(shared.c_str(), MNT_DETACH);
  ExpectKeptBecauseUnopened(run, "shared\\results.res", "Read-only file system");
  EXPECT_EQ(ReadBytes(shared / "results.res"), "an earlier table\r\n\x1A");
}

// Devices that do not take the table: the printer with no --printer behind
// it (the candidate prints regardless), a printer port with nothing there.
// They are not disks: nothing speaks of disk space.
TEST_F(ResultsSpoolTest, DeviceThatRefusesTheTable) {
  struct Case {
    std::string output;
    std::vector<std::string> keys;
  };
  const std::vector<Case> cases = {
      {"PRN",
       {"text 7", "key Enter", "text Петров", "key Enter", "key Esc", "wait 0.5", "key Enter",
        "key Enter", "key Esc"}},
      {"LPT2", kOneCandidate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    fs::remove_all(spool_);
    Configure(c.output);
    const kv::testing::StationRun run = kv::testing::RunStation(folder_, c.keys);
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, 0) << run.output;
    const std::vector<fs::path> kept = SpooledTables(spool_);
    ASSERT_EQ(kept.size(), 1u) << run.transcript << run.output;
    ExpectSpooledTable(kept.front(), "    7│Петров");
    const std::string refused = "Таблица НЕ выведена на " + c.output + ": устройство не отвечает.";
    const std::string where = "Таблица сохранена в " + kept.front().string();
    EXPECT_NE(run.transcript.find(refused + "\r\n" + where + "\r\n"), std::string::npos)
        << run.transcript;
    EXPECT_EQ(run.transcript.find("нет места"), std::string::npos) << run.transcript;
    EXPECT_NE(run.output.find("kvalitor: " + refused + " " + where), std::string::npos)
        << run.output;
    // The table is on the screen once, whole.
    EXPECT_EQ(Count(run.transcript, "    7│Петров"), 1u);
  }
}

// A file that takes only part of the table (a file size limit of the
// station's process) and only part of its own old bytes back: the take-back
// fails, yet what the file holds is read back and found as it was, and the
// screen says that and where the table is kept.
TEST_F(ResultsSpoolTest, FailedTakeBackIsReadBackBeforeItIsReported) {
  // The end mark at 1300 and 399 bytes behind it; the limit at 1536 lies
  // between, so the table and the take-back both stop there.
  std::string results(1300, 'x');
  for (std::size_t at = 78; at < results.size(); at += 80) results.replace(at, 2, "\r\n");
  results += '\x1A';
  results.append(399, 'y');
  WriteBytes(folder_ / "results.res", results);
  Configure("results.res");
  std::string script;
  for (const std::string& line : kOneCandidate) script += line + "\n";
  WriteBytes(folder_ / "keys.txt", script);
  // SIGXFSZ ignored, as the station must not die of it; the limit in
  // blocks of 512 bytes. The transcript would pass the limit: the screen's
  // lines are read from the standard error.
  const kv::testing::ProcessResult run = kv::testing::RunProgram(
      {"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 3; exec \"$0\" --keys=keys.txt kvalconf",
       KV_KVALITOR_BINARY},
      folder_);
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(ReadBytes(folder_ / "results.res"), results);
  const std::vector<fs::path> kept = SpooledTables(spool_);
  ASSERT_EQ(kept.size(), 1u) << run.output;
  ExpectSpooledTable(kept.front(), "    7│Петров");
  EXPECT_NE(run.output.find("kvalitor: Таблица НЕ сохранена в results.res: ошибка записи (нет "
                            "места на диске?). Файл оставлен как был. Таблица сохранена в " +
                            kept.front().string()),
            std::string::npos)
      << run.output;
}

}  // namespace
}  // namespace kv
