// SPDX-License-Identifier: Apache-2.0
// Whole tests of several tasks run by the station binary headless on the
// virtual clock: right, wrong and timed-out answers as the results table
// records them, and the time-up message when the total time runs out.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "common/cp866.h"
#include "tests/support/config_writer.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/png_image.h"
#include "tests/support/station_files.h"
#include "tests/support/station_run.h"
#include "tools/library/library_file_writer.h"
#include "tools/library/task_record_encoder.h"

namespace kv {
namespace {

using namespace kv::literals;

struct Cell {
  int task = 0;
  std::string answer;  // "Ok", "#Bpeмя" or the wrong region's index
  int seconds = -1;    // none for a time-out
};

// The task cells of the results table, in answer-sheet order.
std::vector<Cell> TaskCells(const std::string& cp866_file) {
  const std::string text = text::Cp866ToUtf8(cp866_file);
  const std::regex cell("║ *([0-9]+)│(Ok| *[0-9]+|#Bpeмя)(?:│ *([0-9]+))?");
  std::vector<Cell> cells;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), cell); it != std::sregex_iterator();
       ++it) {
    Cell c;
    c.task = std::stoi((*it)[1]);
    c.answer = (*it)[2];
    c.answer.erase(0, c.answer.find_first_not_of(' '));
    if ((*it)[3].matched) c.seconds = std::stoi((*it)[3]);
    cells.push_back(c);
  }
  return cells;
}

class PresentationRunTest : public ::testing::Test {
 protected:
  PresentationRunTest() : folder_(testing::MakeTempFolder()) {
    // Each task has one region, so Enter always confirms it: even tasks
    // count it right, odd ones have no correct region and count it wrong.
    std::vector<tools::RecordBytes> records;
    for (int k = 0; k < 4; ++k) {
      tools::TaskDescription task;
      task.graphics_mode = static_cast<std::int16_t>(k % 3);
      task.correct_choice = static_cast<std::int16_t>(k % 2);
      task.regions = {{200, 50, 220, 100}};
      task.lines = {{100, 30, 15, std::string("Вопрос "_cp866) + std::to_string(k)}};
      records.push_back(*tools::EncodeTaskRecord(task));
    }
    EXPECT_TRUE(tools::WriteLibraryFile(folder_ / "lib.tsk", records));
    std::filesystem::create_directory(folder_ / "snaps");
  }
  ~PresentationRunTest() override { std::filesystem::remove_all(folder_); }

  void WriteConfig(int many_task, int total_time, int task_time) {
    testing::WriteConfigFile(
        folder_ / "kvalconf",
        {"LibName\tlib.tsk", "ManyTask\t" + std::to_string(many_task), "Mark3\t1", "Mark4\t2",
         "Mark5\t3", "TotalTime\t" + std::to_string(total_time),
         "TaskTime\t" + std::to_string(task_time), "ShowTime\t3", "Persons\t",
         "Output\tresults.res", "Show-Yes\t1"});
  }

  // Number and name of a candidate who skips the registration.
  static std::vector<std::string> Candidate() {
    return {"text 7", "key Enter", "text Петров", "key Enter", "key Esc"};
  }

  std::filesystem::path folder_;
};

TEST_F(PresentationRunTest, RightWrongAndTimedOutAnswersReachTheTable) {
  WriteConfig(4, 600, 5);
  std::vector<std::string> keys = Candidate();
  // Keys typed at once would meet the title screen and be dropped: each
  // answer waits for the answer phase.
  keys.insert(keys.end(), {"wait 1.5", "snap first_task", "key Enter",          // entry 0
                           "wait 1.5", "key Space", "wait 0.5", "key Enter",    // entry 1
                           "wait 1.5", "key KpEnter", "wait 0.5", "key Enter",  // entry 2
                           "wait 30", "key Esc"});  // entry 3 runs out of time
  const auto run = testing::RunStation(folder_, keys, {"--snapshots=snaps"});
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0) << run.output;

  const std::vector<Cell> cells = TaskCells(testing::files::ReadBytes(folder_ / "results.res"));
  ASSERT_EQ(cells.size(), 4u) << run.transcript;
  std::vector<bool> seen(4, false);
  int right = 0;
  for (std::size_t entry = 0; entry < cells.size(); ++entry) {
    const Cell& c = cells[entry];
    SCOPED_TRACE(::testing::Message() << "entry " << entry << ", task " << c.task);
    ASSERT_GE(c.task, 0);
    ASSERT_LT(c.task, 4);
    EXPECT_FALSE(seen[c.task]) << "tasks are distinct";
    seen[c.task] = true;
    if (entry == 3) {
      EXPECT_EQ(c.answer, "#Bpeмя");
      continue;
    }
    EXPECT_EQ(c.answer, c.task % 2 == 0 ? "Ok" : "0");
    right += c.task % 2 == 0;
    // Counted from the first tick on: a partial first second counts whole.
    EXPECT_GE(c.seconds, entry == 0 ? 1 : 2);
    EXPECT_LE(c.seconds, entry == 0 ? 2 : 3);
  }
  const std::string score = std::to_string(right) + " из 4";
  EXPECT_NE(text::Cp866ToUtf8(testing::files::ReadBytes(folder_ / "results.res")).find(score),
            std::string::npos);

  // The first task on the screen in its own mode, its text drawn.
  const auto picture = testing::ReadPng(folder_ / "snaps" / "first_task.png");
  ASSERT_TRUE(picture.has_value()) << run.output;
  EXPECT_EQ(picture->width, 640);
  int lit = 0;
  for (int y = 31; y < 47 && y < picture->height; ++y) {
    for (int x = 100; x < 172; ++x) lit += picture->At(x, y) != 0;
  }
  EXPECT_GT(lit, 40);
}

TEST_F(PresentationRunTest, TotalTimeRunningOutEndsTheTestEarly) {
  // Entry 0 is answered after a second or two, entries 1 and 2 run out of
  // time; TestSeconds then stands at 10 and entry 3 is never shown.
  WriteConfig(4, 10, 5);
  std::vector<std::string> keys = Candidate();
  keys.insert(keys.end(), {"wait 1.2", "key Enter", "wait 60", "key Esc"});
  const auto run = testing::RunStation(folder_, keys);
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_NE(run.transcript.find("За 10 секунд, отпущенных на 4 задач, Вы успели решить только 2"),
            std::string::npos)
      << run.transcript;
  const std::vector<Cell> cells = TaskCells(testing::files::ReadBytes(folder_ / "results.res"));
  ASSERT_EQ(cells.size(), 3u);
  EXPECT_NE(cells[0].answer, "#Bpeмя");
  EXPECT_EQ(cells[1].answer, "#Bpeмя");
  EXPECT_EQ(cells[2].answer, "#Bpeмя");
}

}  // namespace
}  // namespace kv
