#include "tools/analysis_csv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/machine_fixture.h"
#include "tests/support/results_tables.h"
#include "tests/support/station_files.h"
#include "tests/support/station_run.h"

namespace kv::tools {
namespace {

using kv::testing::Table;
using kv::testing::files::ReadBytes;

TEST(AnalysisCsvTest, ThreeFilesWithAByteOrderMarkAndFormulaSafeFields) {
  const std::filesystem::path folder = kv::testing::MakeTempFolder();
  kv::testing::files::WriteBytes(
      folder / "kvaler.res",
      kv::testing::ResultsFileBytes({Table(7, "=HYPERLINK(\"x\")", 2, 40, "2024-02-29", {{0, -1, 12}, {1, 0, 9}}, '4'),
                                     Table(8, "Щукина, Ёлка", 2, 50, "2024-03-01", {{1, -2, 0}, {0, -1, 20}})}));
  const auto run = kv::testing::RunProgram({KV_KVALTOOL_BINARY, "analyse", "kvaler.res", "--csv", "tables"}, folder);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const std::string bom = "\xEF\xBB\xBF";
  EXPECT_EQ(ReadBytes(folder / "tables/candidates.csv"),
            bom + "sitting,number,name,date,mark,score,tasks,seconds\r\n"
                  "1,7,\"'=HYPERLINK(\"\"x\"\")\",2024-02-29,4,1,2,40\r\n"
                  "2,8,\"Щукина, Ёлка\",2024-03-01,3,1,2,50\r\n");
  EXPECT_EQ(ReadBytes(folder / "tables/answers.csv"),
            bom + "sitting,number,name,date,position,task,answer,region,seconds\r\n"
                  "1,7,\"'=HYPERLINK(\"\"x\"\")\",2024-02-29,0,0,correct,,12\r\n"
                  "1,7,\"'=HYPERLINK(\"\"x\"\")\",2024-02-29,1,1,wrong,0,9\r\n"
                  "2,8,\"Щукина, Ёлка\",2024-03-01,0,1,time out,,\r\n"
                  "2,8,\"Щукина, Ёлка\",2024-03-01,1,0,correct,,20\r\n");
  const std::string tasks = ReadBytes(folder / "tables/tasks.csv");
  EXPECT_TRUE(tasks.starts_with(bom + "task,drawn,correct,wrong,timed out,")) << tasks;
  // Task 1: drawn twice, one wrong answer on region 0, one time-out; the
  // correct answers counted apart, as only the library knows their region.
  EXPECT_NE(tasks.find("\r\n1,2,0.0,50.0,50.0,,\"correct: 0; 0: 1\",9.0000,9.0000,"), std::string::npos)
      << tasks;
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kv::tools
