// SPDX-License-Identifier: Apache-2.0
#include "results/results_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/machine_fixture.h"
#include "tests/support/results_tables.h"
#include "tests/support/station_files.h"

namespace kv::results {
namespace {

// A table's id is the digest of its bytes without the end mark; the ids
// already stored in results databases must keep matching the same table,
// whatever computes the digest.
TEST(ResultsFilesTest, AStoredTableKeepsItsId) {
  const std::filesystem::path folder = kv::testing::MakeTempFolder();
  const std::string table = kv::testing::ResultsTableBytes(kv::testing::Table(
      7, "Иванов Пётр", 3, 95, "2024-03-15", {{4, -1, 30}, {0, 2, 25}, {11, -2, 40}}, '4'));
  ASSERT_EQ(table.back(), '\x1A');
  kv::testing::files::WriteBytes(folder / "kvaler.res", table + table.substr(0, table.size() - 1));
  const auto read = ReadResultsFiles({(folder / "kvaler.res").string()});
  ASSERT_TRUE(read) << read.diagnostics().front().what;
  const ResultsFilesReading& reading = *read;
  ASSERT_EQ(reading.tables.size(), 2u);
  for (const CollectedTable& collected : reading.tables) {
    EXPECT_EQ(collected.digest, "7b7531090ac38b86f6898c012be8165cdfa5b21cf68a97a1a8a24f5f4888daf9");
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kv::results
