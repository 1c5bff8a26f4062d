// SPDX-License-Identifier: Apache-2.0
#include "tools/commands/kvaltool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/machine_fixture.h"
#include "tests/support/sanitizer.h"
#include "tests/support/station_files.h"
#include "tests/support/station_run.h"

namespace kv::tools {
namespace {

// Whatever an input does to a command, the tool ends with a message and
// exit status 1 or 2, never with an abort.
TEST(Kvaltool, NoInputAbortsTheTool) {
  const std::filesystem::path folder = kv::testing::MakeTempFolder();
  // 320 MiB of nothing, read whole by some commands: more than 256 MB of
  // address space allows.
  std::filesystem::resize_file(
      [&] {
        kv::testing::files::WriteBytes(folder / "huge", "");
        return folder / "huge";
      }(),
      std::uintmax_t{320} << 20);
  const struct {
    std::vector<std::string> arguments;
    int exit_code;
    std::string says;
  } cases[] = {
      {{"persons", "import", "huge", "-o", "s.nam"},
       1,
       "kvaltool persons import: not enough memory for this input"},
      {{"info", "huge"}, 1, "kvaltool info: not enough memory for this input"},
      {{"config", "huge"}, 1, "kvaltool config: not enough memory for this input"},
      {{"config", "--drive", "C:/" + std::string(300, 'a')},
       2,
       "kvaltool config: --drive: '/" + std::string(300, 'a') + "' cannot be used: "},
  };
  if (kv::testing::kAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any ulimit -v; the "
                    "Release build runs this test";
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    std::vector<std::string> argv = {"sh", "-c", "ulimit -v 262144 && exec \"$0\" \"$@\"",
                                     KV_KVALTOOL_BINARY};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const auto run = kv::testing::RunProgram(argv, folder);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "s.nam"));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kv::tools
