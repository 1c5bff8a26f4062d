// SPDX-License-Identifier: Apache-2.0
// The station run headless with too little memory for a task: the
// allocation failure dialog, its re-draw and its emergency exit.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/config_writer.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/station_run.h"
#include "tools/library/library_file_writer.h"
#include "tools/library/task_record_encoder.h"

namespace kv::program {
namespace {

namespace fs = std::filesystem;

// A sound record of 3000 bytes: more than 2 KiB of memory can hold.
tools::RecordBytes LargeRecord(std::uint8_t colour) {
  tools::TaskDescription task;
  task.graphics_mode = 1;
  task.regions = {{100, 40, 50, 50}, {100, 40, 50, 150}};
  task.images = {
      {0, 0, *tools::EncodeImageBlob({16, 16, std::vector<std::uint8_t>(256, colour)}), 0}};
  task.images[0].extra_length = static_cast<std::uint16_t>(3000 - tools::EncodedRecordBytes(task));
  return *tools::EncodeTaskRecord(task);
}

class LowMemoryRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<tools::RecordBytes> records = {LargeRecord(1), LargeRecord(2),
                                                     LargeRecord(3)};
    ASSERT_TRUE(tools::WriteLibraryFile(folder_ / "LIB.TSK", records));
    testing::WriteConfigFile(folder_ / "kvalconf", {"LibName\tLIB.TSK", "ManyTask\t2", "Persons\t",
                                                    "Output\tresults.res"});
  }

  static std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
      ++count;
    }
    return count;
  }

  // Number, name, no registration: then the first task is loaded.
  const std::vector<std::string> identify_ = {"text 42", "key Enter", "text Ivanov", "key Enter",
                                              "key Esc"};
  const fs::path folder_ = testing::MakeTempFolder();
};

// The dialog's lines; the transcript's line ends are left out.
const std::string kDialogStart = "Невозможно выделить 3 кбайт памяти для загрузки варианта N ";
const std::string kDialogFree = "Осталось всего ";
const std::string kDialogEsc = "<ESC> - аварийный выход.";
const std::string kDialogOther = "Любая другая клавиша - выбрать другой вариант для загрузки.";

TEST_F(LowMemoryRunTest, AnyKeyRedrawsAndEscEndsWithoutResults) {
  std::vector<std::string> keys = identify_;
  keys.insert(keys.end(), {"key Space", "text x", "key Esc"});
  const testing::StationRun run = testing::RunStation(folder_, keys, {"--memory=2"});
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(run.exit_code, 1) << run.transcript << run.output;
  // Three refusals: after Space and after x the dialog came back with a
  // newly drawn task that does not fit either.
  EXPECT_EQ(Count(run.transcript, kDialogStart), 3u) << run.transcript;
  EXPECT_EQ(Count(run.transcript, kDialogFree), 3u) << run.transcript;
  EXPECT_EQ(Count(run.transcript, kDialogEsc), 3u) << run.transcript;
  EXPECT_EQ(Count(run.transcript, kDialogOther), 3u) << run.transcript;
  const std::size_t first = run.transcript.find(kDialogStart);
  ASSERT_NE(first, std::string::npos);
  const std::string task = run.transcript.substr(first + kDialogStart.size(), 1);
  EXPECT_TRUE(task == "0" || task == "1" || task == "2") << task;
  EXPECT_FALSE(fs::exists(folder_ / "results.res"));
  EXPECT_FALSE(fs::exists(folder_ / "RESULTS.RES"));
}

TEST_F(LowMemoryRunTest, EscAtOnceEndsWithExitCode1) {
  std::vector<std::string> keys = identify_;
  keys.push_back("key Esc");
  const testing::StationRun run = testing::RunStation(folder_, keys, {"--memory=2"});
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(run.exit_code, 1) << run.transcript << run.output;
  EXPECT_EQ(Count(run.transcript, kDialogStart), 1u) << run.transcript;
  EXPECT_FALSE(fs::exists(folder_ / "results.res"));
}

}  // namespace
}  // namespace kv::program
