// SPDX-License-Identifier: Apache-2.0
#include "common/version.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/station_run.h"

namespace {

using kv::testing::ProcessResult;
using kv::testing::RunProgram;

// Both programs print the project's one version, and --version needs no
// command or configuration.
TEST(VersionTest, BothProgramsPrintTheOneVersion) {
  const std::string version(kv::common::kVersion);
  ASSERT_FALSE(version.empty());
  const ProcessResult kvalitor = RunProgram({KV_KVALITOR_BINARY, "--version"});
  EXPECT_EQ(kvalitor.exit_code, 0);
  EXPECT_EQ(kvalitor.output, "kvalitor " + version + "\n");
  const ProcessResult kvaltool = RunProgram({KV_KVALTOOL_BINARY, "--version"});
  EXPECT_EQ(kvaltool.exit_code, 0);
  EXPECT_EQ(kvaltool.output, "kvaltool " + version + "\n");
}

}  // namespace
