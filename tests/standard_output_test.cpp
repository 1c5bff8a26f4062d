// SPDX-License-Identifier: Apache-2.0
#include "tools/files/standard_output.h"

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

// kvaltool with its standard output sent where the shell's redirection
// sends it.
kv::testing::ProcessResult ToolInto(const std::string& redirection,
                                    const std::vector<std::string>& arguments,
                                    const std::filesystem::path& folder) {
  // The shell takes the first argument after its script as $0, here the tool, and the rest as
  // "$@", so arguments need no quoting. The redirection goes into the script as it stands and is
  // read as shell syntax. With exec the tool replaces the shell, and its exit code is the one
  // returned.
  std::vector<std::string> argv = {"sh", "-c", "exec \"$0\" \"$@\" " + redirection,
                                   KV_KVALTOOL_BINARY};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return kv::testing::RunProgram(argv, folder);
}

TEST(StandardOutput, AnOutputTheDiskDoesNotTakeIsAFailureOfTheCommand) {
  const std::filesystem::path folder = kv::testing::MakeTempFolder();
  std::vector<CandidateTable> tables;
  // Enough tables for a long listing; commands such as --help write little, and a failed write has
  // to be noticed for both.
  for (int k = 0; k < 2000; ++k) {
    tables.push_back(kv::testing::Table(k + 1, "Ученик", 1, 20, "2024-05-10", {{0, -1, 20}}));
  }
  kv::testing::files::WriteBytes(folder / "r.res", kv::testing::ResultsFileBytes(tables));
  kv::testing::WritePlainLibrary(folder / "lib.tsk", 2);
  const struct {
    std::vector<std::string> arguments;
    const char* command;
  } cases[] = {
      {{"results", "r.res", "--csv"}, "kvaltool results"},
      {{"results", "r.res"}, "kvaltool results"},
      {{"analyse", "r.res"}, "kvaltool analyse"},
      {{"info", "lib.tsk"}, "kvaltool info"},
      {{"check", "lib.tsk"}, "kvaltool check"},
      {{"persons", "show", "r.res"}, "kvaltool persons show"},
      {{"--help"}, "kvaltool"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    // /dev/full opens normally and refuses each write with "No space left on device", so the
    // failure may show only when buffered output is flushed.
    const auto full = ToolInto("> /dev/full", c.arguments, folder);
    EXPECT_EQ(full.exit_code, 1) << full.output;
    EXPECT_NE(full.output.find(std::string(c.command) +
                               ": the standard output cannot be written: No space left on device"),
              std::string::npos)
        << full.output;
    // Here the tool starts with no descriptor 1 at all, so a write fails with another error than
    // on a full disk.
    const auto closed = ToolInto(">&-", c.arguments, folder);
    EXPECT_EQ(closed.exit_code, 1) << closed.output;
    EXPECT_NE(closed.output.find("the standard output cannot be written: Bad file descriptor"),
              std::string::npos)
        << closed.output;
  }
  // The same command into an ordinary file must succeed and say nothing, which shows that the
  // failures above come from the output and not from the input files.
  const auto written = ToolInto("> out.csv", {"results", "r.res", "--csv"}, folder);
  EXPECT_EQ(written.exit_code, 0) << written.output;
  EXPECT_EQ(written.output, "");
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kv::tools
