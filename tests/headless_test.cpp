// SPDX-License-Identifier: Apache-2.0
#include "host/headless/headless.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "common/cp866.h"
#include "machine/machine.h"
#include "platform/keyboard.h"
#include "platform/time_services.h"
#include "tests/support/machine_fixture.h"

namespace kv::host {
namespace {

using namespace kv::literals;
using std::chrono::microseconds;
constexpr microseconds kFrame = kDisplayFrame;

class HeadlessTest : public kv::testing::MachineTest {
 protected:
  ~HeadlessTest() override {
    pc().host = &host();
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }

  HeadlessFrontEnd& Run(std::string_view script, bool with_snapshots = false) {
    ParsedScript parsed = ParseKeyScript(script, "t.keys");
    EXPECT_EQ(parsed.error, "");
    if (with_snapshots) folder_ = kv::testing::MakeTempFolder();
    front_ = std::make_unique<HeadlessFrontEnd>(
        std::move(parsed.script), folder_,
        [this](std::string_view line) { messages_ += "kvalitor: " + std::string(line) + "\n"; });
    pc().host = front_.get();
    EXPECT_EQ(front_->Start(pc()), "");
    return *front_;
  }

  microseconds Elapsed() { return pc().clock.VirtualElapsed(); }

  // Polls until a key is there; the polls that found none.
  int PollsWithoutKey() {
    int polls = 0;
    while (!platform::KeyReady()) {
      if (++polls > 100'000) break;
    }
    return polls;
  }

  std::string ReadText(const std::string& name) {
    std::ifstream file(std::filesystem::path(folder_) / name, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
  }

  std::string messages_;  // what the operator was told, a line each
  std::string folder_;
  std::unique_ptr<HeadlessFrontEnd> front_;
};

TEST_F(HeadlessTest, BlockingReadMovesTheClockToTheEndOfEachWait) {
  Run("wait 2.5\nkey Enter\nwait 1\nwait 0.5\nkey Esc\nkey Down x2\n");
  EXPECT_EQ(platform::ReadKey(), machine::kKeyEnter);
  EXPECT_EQ(Elapsed(), microseconds(2'500'000));
  EXPECT_EQ(platform::ReadKey(), machine::kKeyEsc);
  EXPECT_EQ(Elapsed(), microseconds(4'000'000));
  EXPECT_EQ(platform::ReadKey(), 0x5000);
  EXPECT_EQ(platform::ReadKey(), 0x5000);
  EXPECT_EQ(Elapsed(), microseconds(4'000'000));  // keys due arrive at once
}

TEST_F(HeadlessTest, EachPollSeesOneFrameUntilTheWaitIsOver) {
  Run("text a\nwait 0.1\ntext b\nwait 0.01\nwait 0.01\nwait 0.01\ntext c\n");
  // The key is due, but a single poll (as when the keyboard is drained)
  // does not take the script on: the second poll in a row brings it.
  EXPECT_EQ(PollsWithoutKey(), 1);
  EXPECT_EQ(Elapsed(), 2 * kFrame);
  EXPECT_EQ(machine::CharCode(platform::ReadKey()), 'a');
  // The polls go on: the wait starts at the next one; 0.1 s is six frames more.
  EXPECT_EQ(PollsWithoutKey(), 6);
  EXPECT_EQ(Elapsed(), 9 * kFrame);
  EXPECT_EQ(machine::CharCode(platform::ReadKey()), 'b');
  // Waits in a row end 0.01 s apart although each poll sees a whole frame:
  // the three are over by the third poll.
  EXPECT_EQ(PollsWithoutKey(), 2);
  EXPECT_EQ(machine::CharCode(platform::ReadKey()), 'c');
}

TEST_F(HeadlessTest, NoKeyArrivesDuringASleepButTheSleepCountsForAWait) {
  Run("wait 1\ntext a\ntext b\n");
  EXPECT_FALSE(platform::KeyReady());
  EXPECT_FALSE(platform::KeyReady());  // the second poll in a row: the wait has begun
  front_->Sleep(pc(), microseconds(2'000'000));
  EXPECT_TRUE(pc().keyboard.Empty());
  // The wait ended during the sleep: the second poll after it brings the key.
  EXPECT_EQ(PollsWithoutKey(), 1);
  EXPECT_EQ(Elapsed(), 4 * kFrame + microseconds(2'000'000));
  EXPECT_EQ(machine::CharCode(platform::ReadKey()), 'a');

  const microseconds before = Elapsed();
  platform::SleepOneSecond();
  EXPECT_TRUE(pc().keyboard.Empty());
  EXPECT_GE(Elapsed() - before, microseconds(900'000));
  EXPECT_EQ(machine::CharCode(platform::ReadKey()), 'b');
}

TEST_F(HeadlessTest, ScriptRunOutDuringABlockingReadEndsTheRunWithCode3) {
  Run("text a\n# the end\n\n");
  EXPECT_EQ(machine::CharCode(platform::ReadKey()), 'a');
  try {
    platform::ReadKey();
    FAIL() << "the read returned";
  } catch (const machine::ProcessExit& exit) {
    EXPECT_EQ(exit.code, 3);
  }
  EXPECT_NE(messages_.find("key script t.keys ended (line 1) while the program waits"),
            std::string::npos)
      << messages_;
}

TEST_F(HeadlessTest, PollsAfterTheScriptRanOutJustLetTimePass) {
  Run("");
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(platform::KeyReady());
  EXPECT_EQ(Elapsed(), 10 * kFrame);
  EXPECT_EQ(messages_, "");
}

// A program that polls and reads the clock in between, as the answer frame
// does, sees each new second on the very frame it would have seen it frame
// by frame, in one poll instead of sixty.
TEST_F(HeadlessTest, PollsWatchingTheClockAfterTheScriptRanOutMoveOnToTheNextSecond) {
  Run("");
  machine::Clock frame_by_frame = pc().clock;
  std::vector<microseconds> seen;
  int last = platform::GetTimeOfDay().seconds;
  for (int poll = 0; poll < 4; ++poll) {
    EXPECT_FALSE(platform::KeyReady());
    const int now = platform::GetTimeOfDay().seconds;
    if (now != last) seen.push_back(Elapsed());
    last = now;
  }
  std::vector<microseconds> expected;
  last = frame_by_frame.Now().seconds;
  while (expected.size() < 3) {
    frame_by_frame.Advance(kFrame);
    if (frame_by_frame.Now().seconds != last) expected.push_back(frame_by_frame.VirtualElapsed());
    last = frame_by_frame.Now().seconds;
  }
  // The first poll of a row is an ordinary one; each after it is a second.
  EXPECT_EQ(seen, expected);
}

TEST_F(HeadlessTest, SnapsShowTheScreenAsTheProgramWaits) {
  Run("snap before\ntext x\nsnap after\ntext y\n", true);
  pc().video.Write("Итог"_cp866);
  EXPECT_EQ(machine::CharCode(platform::ReadKey()), 'x');
  pc().video.Write(": 5"_cp866);
  EXPECT_EQ(machine::CharCode(platform::ReadKey()), 'y');
  EXPECT_EQ(front_->snaps_taken(), 2);
  EXPECT_EQ(ReadText("before.txt").substr(0, 9), "Итог\n");
  EXPECT_EQ(ReadText("after.txt").substr(0, 12), "Итог: 5\n");
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder_) / "after.png"));
}

TEST_F(HeadlessTest, SnapsWithoutAFolderWriteNothingAndSaySoOnce) {
  Run("snap a\nsnap b\ntext x\n");
  EXPECT_EQ(machine::CharCode(platform::ReadKey()), 'x');
  EXPECT_EQ(front_->snaps_taken(), 0);
  EXPECT_EQ(messages_, "kvalitor: t.keys:1: snap items write nothing without --snapshots=DIR\n");
}

TEST_F(HeadlessTest, RealClockWaitsReallyPass) {
  pc().clock.SetReal();
  Run("wait 0.05\ntext a\n");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(machine::CharCode(platform::ReadKey()), 'a');
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
}

}  // namespace
}  // namespace kv::host
