// SPDX-License-Identifier: Apache-2.0
// The station in a terminal: tmux with a socket of its own, keys sent as a
// person types them (a Cyrillic name too), the prompts and the results
// table read back from the screen, and the terminal as it was afterwards,
// however the station ended.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "common/cp866.h"
#include "tests/support/config_writer.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/pty_process.h"
#include "tests/support/screen_text.h"
#include "tests/support/station_files.h"
#include "tests/support/station_run.h"
#include "tests/support/tmux_session.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using kv::testing::files::ReadBytes;
using std::chrono::seconds;

constexpr seconds kWait{20};

class TerminalRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Launch("2", ReadBytes(fs::path(KV_SOURCE_DIR) / "examples" / "students.nam"));
  }
  // The station on the example library, with that many tasks and that
  // persons list, at its first number prompt.
  void Launch(const std::string& tasks, const std::string& persons) {
    if (kv::testing::FindProgram("tmux").empty()) GTEST_SKIP() << "tmux is not installed";
    folder_ = kv::testing::MakeTempFolder();
    const auto built = kv::testing::RunProgram({KV_KVALTOOL_BINARY, "build",
                                                std::string(KV_SOURCE_DIR) + "/examples/tasks.toml",
                                                "-o", (folder_ / "kval_lib.tsk").string()});
    ASSERT_EQ(built.exit_code, 0) << built.output;
    kv::testing::files::WriteBytes(folder_ / "students.nam", persons);
    kv::testing::WriteConfigFile(
        folder_ / "kvalconf",
        {"LibName\tkval_lib.tsk", "ManyTask\t" + tasks, "Mark3\t1", "Mark4\t1", "Mark5\t2",
         "TotalTime\t600", "TaskTime\t60", "ShowTime\t10", "Persons\tstudents.nam",
         "Output\tkvaler.res", "Show-Yes\t2"});
    // The terminal's settings before and after, the station's process id
    // and its exit code, all left in the folder.
    kv::testing::files::WriteBytes(
        folder_ / "run.sh",
        "stty -g > stty.before\n"
        "sh -c 'echo $$ > station.pid; exec \"$0\" --display=terminal kvalconf' " +
            std::string(KV_KVALITOR_BINARY) +
            "\n"
            "echo $? > exit.code\n"
            "stty -g > stty.after\n"
            "exec sleep 60\n");
    session_ = std::make_unique<kv::testing::TmuxSession>("sh run.sh", folder_, 100, 30);
    ASSERT_TRUE(session_->ok()) << session_->error();
    ASSERT_TRUE(session_->WaitFor("Пожалуйста, введите Ваш личный номер", kWait))
        << session_->Capture();
    pid_ = std::stoi(ReadBytes(folder_ / "station.pid"));
  }
  void TearDown() override {
    session_.reset();
    if (!folder_.empty()) fs::remove_all(folder_);
  }

  // The station's exit code once it has ended; -1 when it has not in time.
  int ExitCode(seconds limit = kWait) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string code = ReadBytes(folder_ / "exit.code");
      // The shell creates stty.after before stty has written into it.
      if (!code.empty() && !ReadBytes(folder_ / "stty.after").empty()) return std::stoi(code);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
  }
  // The terminal is as the station found it: the same settings, the main
  // screen again, the cursor shown.
  void ExpectTerminalGivenBack() {
    EXPECT_EQ(ReadBytes(folder_ / "stty.after"), ReadBytes(folder_ / "stty.before"));
    EXPECT_EQ(session_->Tmux({"display-message", "-p", "#{alternate_on}#{cursor_flag}"}).output,
              "01\n");
  }

  fs::path folder_;
  std::unique_ptr<kv::testing::TmuxSession> session_;
  pid_t pid_ = -1;
};

TEST_F(TerminalRunTest, ACandidateFromNumberToResultsTable) {
  session_->SendText("777");
  session_->SendKeys({"Enter"});
  ASSERT_TRUE(session_->WaitFor("Ваша Фамилия и  N группы?:", kWait)) << session_->Capture();
  session_->SendText("Иванов Пётр");
  ASSERT_TRUE(session_->WaitFor("Иванов Пётр", kWait)) << session_->Capture();
  session_->SendKeys({"Enter"});
  ASSERT_TRUE(session_->WaitFor("НАЖМИТЕ <ESC>", kWait)) << session_->Capture();
  session_->SendKeys({"Enter"});  // a key other than Esc registers the candidate
  // Each task: its title stands still for a second, then the answer frame
  // moves until Enter; the keypad's Enter only moves the frame on.
  for (int task = 0; task < 2; ++task) {
    ASSERT_TRUE(session_->WaitUntilMoving(true, kWait)) << "task " << task;
    EXPECT_NE(session_->Capture().find("▀"), std::string::npos) << session_->Capture();
    if (task == 0) {
      session_->SendKeys({"KPEnter"});
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      EXPECT_TRUE(session_->WaitUntilMoving(true, seconds(2))) << "keypad Enter answered";
    }
    session_->SendKeys({"Enter"});
    if (task == 0) {
      ASSERT_TRUE(session_->WaitUntilMoving(false, kWait));
    }
  }
  ASSERT_TRUE(session_->WaitFor("Всего Вам доброго !", kWait)) << session_->Capture();
  const std::string screen = session_->Capture();
  EXPECT_NE(screen.find("║  777│Иванов Пётр"), std::string::npos) << screen;
  EXPECT_NE(screen.find("║Bap│Oт│Врм║Bap│Oт│Врм║"), std::string::npos) << screen;
  EXPECT_NE(screen.find("ДО СВИДАНИЯ! ."), std::string::npos) << screen;
  session_->SendKeys({"Escape"});
  EXPECT_EQ(ExitCode(), 0) << session_->Capture();
  ExpectTerminalGivenBack();

  const std::string results = text::Cp866ToUtf8(ReadBytes(folder_ / "kvaler.res"));
  EXPECT_NE(results.find("║  777│Иванов Пётр "), std::string::npos) << results;
  const std::string persons = text::Cp866ToUtf8(ReadBytes(folder_ / "students.nam"));
  EXPECT_NE(persons.find("  777.\tИванов Пётр\r\n"), std::string::npos) << persons;
}

class TypeAheadTest : public TerminalRunTest {
 protected:
  void SetUp() override { Launch("1", "1. Ivanov\r\n123 Triple\r\n"); }
};

// Keys typed during the verdict pause wait in the PC's buffer: the first
// answers the good-bye prompt, the next is put back as the first key of the
// number line, and the keys typed ahead of it are dropped with the buffer.
TEST_F(TypeAheadTest, KeysTypedInTheVerdictPauseMeetTheGoodByeAndTheNumberLineAsOnThePc) {
  session_->SendText("1");
  session_->SendKeys({"Enter"});
  ASSERT_TRUE(session_->WaitFor("Вы Ivanov ?", kWait)) << session_->Capture();
  session_->SendKeys({"Enter"});
  ASSERT_TRUE(session_->WaitUntilMoving(true, kWait)) << session_->Capture();
  session_->SendKeys({"Enter"});
  session_->SendText("x123");
  session_->SendKeys({"Enter"});
  ASSERT_TRUE(
      session_->WaitFor("доброго !       .\n\nПожалуйста, введите Ваш личный номер :\n1", kWait))
      << session_->Capture();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::string screen = session_->Capture();
  EXPECT_EQ(screen.find("Вы Trip"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("номер :\n12"), std::string::npos) << screen;
  // The line still waits with its 1: Enter ends it and offers person 1.
  session_->SendKeys({"Enter"});
  ASSERT_TRUE(session_->WaitFor("номер :\n1\n1. Ivanov\nВы Ivanov ?", kWait))
      << session_->Capture();
  screen = session_->Capture();
  EXPECT_EQ(screen.find("Вы Trip"), std::string::npos) << screen;
}

// Keys that reach the terminal together (tmux sends them in one write, as
// a card reader or a paste comes) enter the PC's buffer one per look, so
// the number line gets them all.
TEST_F(TypeAheadTest, KeysSentTogetherAllReachTheNumberLine) {
  const auto sent = session_->Tmux({"send-keys", "123", "Enter"});
  ASSERT_EQ(sent.exit_code, 0) << sent.output;
  ASSERT_TRUE(session_->WaitFor("Вы Triple ?", kWait)) << session_->Capture();
  EXPECT_NE(session_->Capture().find("номер :\n123\n"), std::string::npos) << session_->Capture();
}

// The station on a terminal that is the test itself: each case comes in
// one write, a whole personal number and Enter, bare or among the replies
// a terminal sends unasked (device attributes, a kitty graphics answer, a
// colour, a version, a mode, a cursor position); the replies are no keys.
TEST(PtyTerminalTest, ANumberInOneWriteOffersThatPersonWhateverTheTerminalRepliesAmongItsKeys) {
  const fs::path root = kv::testing::MakeTempFolder();
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"bare", "123\r"},
      {"among replies",
       "\x1B[?62;4c1\x1B_Gi=31;OK\x1B\\2\x1B]11;rgb:0000/0000/0000\x07\x1BP>|xterm(380)\x1B\\"
       "\x1B[?2026;2$y3\x1B[12;40R\x1B[>41;380;0c\r"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path folder = root / std::to_string(n++);
    fs::create_directories(folder);
    kv::testing::WriteOneRegionLibrary(folder / "lib.tsk", 1);
    kv::testing::files::WriteBytes(folder / "students.nam", "1. Ivanov\r\n123 Triple\r\n");
    kv::testing::WriteConfigFile(
        folder / "kvalconf",
        {"LibName\tlib.tsk", "ManyTask\t1", "Persons\tstudents.nam", "Output\tresults.res"});
    kv::testing::PtyProcess station(
        {KV_KVALITOR_BINARY, "--display=terminal", "--terminal-graphics=blocks",
         "--transcript=transcript.txt", "kvalconf"},
        folder, 100, 30);
    ASSERT_TRUE(station.ok()) << station.error();
    const auto shows = [&](const std::string& text) {
      const auto deadline = std::chrono::steady_clock::now() + kWait;
      while (std::chrono::steady_clock::now() < deadline) {
        station.ReadAvailable();  // the terminal takes what the station shows
        if (ReadBytes(folder / "transcript.txt").find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      return false;
    };
    ASSERT_TRUE(shows("номер :\r\n"));
    ASSERT_TRUE(station.Write(c.bytes));
    EXPECT_TRUE(shows("номер :\r\n123\r\n")) << ReadBytes(folder / "transcript.txt");
    EXPECT_TRUE(shows("Вы Triple ?")) << ReadBytes(folder / "transcript.txt");
    kill(station.pid(), SIGTERM);
    EXPECT_EQ(station.Wait(kWait), 1);
  }
  fs::remove_all(root);
}

TEST_F(TerminalRunTest, CtrlKeysAndTheirSignalsDoNotEndTheRunSigtermDoesAndGivesTheTerminalBack) {
  session_->SendKeys({"C-c", "C-z", "C-\\"});
  for (const int signal : {SIGINT, SIGTSTP, SIGQUIT}) kill(pid_, signal);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(ExitCode(seconds(0)), -1) << "the station ended";
  session_->SendText("12");
  ASSERT_TRUE(session_->WaitFor("\n12", kWait)) << session_->Capture();

  kill(pid_, SIGTERM);
  EXPECT_EQ(ExitCode(), 1);
  ExpectTerminalGivenBack();
  EXPECT_FALSE(fs::exists(folder_ / "kvaler.res"));
}

TEST_F(TerminalRunTest, ACrashGivesTheTerminalBackToo) {
  kill(pid_, SIGSEGV);
  EXPECT_EQ(ExitCode(), 128 + SIGSEGV);
  ExpectTerminalGivenBack();
}

// A configuration fault: the terminal gets its screen back and then the
// station's text screen on the standard error, where the operator who
// started it looks, its rows as the station showed them (the transcript's).
TEST(TerminalFaultTest, TheFaultsScreenFollowsOnceTheTerminalIsBack) {
  if (kv::testing::FindProgram("tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  const fs::path folder = kv::testing::MakeTempFolder();
  kv::testing::files::WriteBytes(folder / "run.sh", std::string(KV_KVALITOR_BINARY) +
                                                        " --display=terminal --transcript=t.txt\n"
                                                        "echo \"exit $?\"\nexec sleep 60\n");
  kv::testing::TmuxSession session("sh run.sh", folder, 100, 40);
  ASSERT_TRUE(session.ok()) << session.error();
  ASSERT_TRUE(session.WaitFor("exit 10", kWait)) << session.Capture();
  const std::string rows = kv::testing::TeletypeRows(ReadBytes(folder / "t.txt"));
  ASSERT_NE(rows.find("Нет файла конфигурации: KVALCONF\n"), std::string::npos) << rows;
  EXPECT_NE(session.Capture().find(rows + "exit 10"), std::string::npos) << session.Capture();
  fs::remove_all(folder);
}

}  // namespace
}  // namespace kv
