// SPDX-License-Identifier: Apache-2.0
// Host file names in UTF-8 as the station sees them: in code page 866.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/config_writer.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/station_files.h"
#include "tests/support/station_run.h"

namespace kv {
namespace {

using kv::testing::RunProgram;
using kv::testing::files::ReadBytes;
using kv::testing::files::WriteBytes;

// Runs the station program twice in one folder, without and with --host-names=utf-8, and looks for
// the results file under the bytes each run should give its name. Both runs read the same
// configuration and keys, and the transcript must spell the configuration's Cyrillic name in UTF-8
// either way. A last run checks that an unknown encoding is refused.
TEST(HostNamesTest, ACyrillicConfigurationIsNamedAsItIsAndNewFilesAreNamedAsAsked) {
  const std::filesystem::path folder = kv::testing::MakeTempFolder();
  kv::testing::WriteOneRegionLibrary(folder / "lib.tsk", 1);
  // Persons missing: the station names its configuration in the warning.
  kv::testing::WriteConfigFile(
      folder / "общая.cfg",
      {"LibName\tlib.tsk", "ManyTask\t1", "Mark3\t1", "Mark4\t1", "Mark5\t1", "TotalTime\t600",
       "TaskTime\t60", "ShowTime\t10", "Output\tитоги.res", "Show-Yes\t1"});
  WriteBytes(folder / "run.keys",
             "text 1\nkey Enter\ntext Ким\nkey Enter\nkey Esc\nwait 0.5\nkey Enter\nkey Esc\n");
  const struct {
    std::vector<std::string> options;
    std::string output;  // the results file's host name
  } cases[] = {
      {{}, "\xA8\xE2\xAE\xA3\xA8.res"},  // its code page 866 bytes, as before
      {{"--host-names=utf-8"}, "итоги.res"},
  };
  // A round removes its results file at the end, so the next run has to create its own.
  for (const auto& c : cases) {
    std::vector<std::string> argv = {KV_KVALITOR_BINARY, "--keys=run.keys", "--transcript=t.txt"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.push_back("общая.cfg");
    const auto run = RunProgram(argv, folder);
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_NE(ReadBytes(folder / "t.txt")
                  .find("B файле конфигурации общая.cfg отсутствует "
                        "параметр \"Persons\""),
              std::string::npos)
        << ReadBytes(folder / "t.txt");
    // The option changes the file's name, not its contents: the candidate's name is looked for in
    // code page 866 in both rounds.
    EXPECT_NE(ReadBytes(folder / c.output).find(kv::testing::files::Cp("Ким")), std::string::npos)
        << c.output;
    std::filesystem::remove(folder / c.output);
  }
  // No configuration or keys are given, as exit code 2 must come from the option's value alone.
  EXPECT_EQ(RunProgram({KV_KVALITOR_BINARY, "--host-names=koi8"}, folder).exit_code, 2);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kv
