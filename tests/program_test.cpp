// SPDX-License-Identifier: Apache-2.0
#include "app/program.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "candidate/identification.h"
#include "common/cp866.h"
#include "host/character_keys.h"
#include "machine/host_link.h"
#include "machine/key_code.h"
#include "machine/machine.h"
#include "platform/dos_files.h"
#include "platform/services.h"
#include "state/test_state.h"
#include "tests/support/config_writer.h"
#include "tests/support/console_text.h"
#include "tests/support/library_files.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/station_files.h"
#include "tools/library/library_file_writer.h"
#include "tools/library/task_record_encoder.h"

namespace kv::program {
namespace {

using kv::testing::kBanner;
using kv::testing::kHelp;
using kv::testing::kNumberPrompt;

using namespace std::chrono_literals;
using machine::kKeyEnter;
using machine::kKeyEsc;

class ProgramRunTest : public testing::ProgramTest {
 protected:
  ProgramRunTest() { platform::SetCurrentFolder(folder_); }

  // A station of `tasks` plain tasks with these parameters behind LibName.
  void Configure(const std::vector<std::string>& parameters, int tasks = 5) {
    testing::WritePlainLibrary(folder_ + "/lib.tsk", tasks);
    std::vector<std::string> lines = {"LibName lib.tsk", "Output out.res", "Persons", "Show-Yes 1"};
    lines.insert(lines.end(), parameters.begin(), parameters.end());
    testing::WriteConfigFile(folder_ + "/KVALCONF", lines);
  }

  // A candidate who types number 7 and a name and skips registration.
  void Candidate() {
    Type("7");
    Press(kKeyEnter);
    Type("Ivanov");
    Press(kKeyEnter);
    Press(kKeyEsc);
  }

  // A key pressed at a moment of virtual time (keys queued without one are
  // there for key polls at once).
  void PressAt(machine::KeyCode key, std::chrono::microseconds at) {
    host().keys.push_back({key, at});
  }

  int Run() {
    std::string program = "/nowhere/kvalitor";
    char* argv[] = {program.data(), nullptr};
    try {
      return KvalitorMain(1, argv);
    } catch (const machine::ProcessExit& exit) {
      return 1000 + exit.code;
    }
  }

  std::string Screen() { return testing::ConsoleText(console()); }
  bool InTextMode() { return pc().video.Mode() == machine::VideoMode::Text80x25; }

  std::string folder_ = testing::MakeTempFolder();
};

TEST_F(ProgramRunTest, NoConfigurationGivesHelpAndCode10) {
  EXPECT_EQ(Run(), 10);
  EXPECT_EQ(Screen(), kBanner + "Нет файла конфигурации: KVALCONF\n" + kHelp);
  EXPECT_TRUE(InTextMode());
  // The screen was cleared in yellow on blue: the last row is blank.
  for (int column = 0; column < machine::kTextColumns; ++column) {
    const std::uint32_t cell = 0xB8000 + 2 * (24 * machine::kTextColumns + column);
    ASSERT_EQ(pc().ReadByte(cell), ' ');
    ASSERT_EQ(pc().ReadByte(cell + 1), 0x1E);
  }
}

TEST_F(ProgramRunTest, BannerBytes) {
  Run();
  const std::string banner = console().substr(0, console().find('\r'));
  EXPECT_EQ(banner, *text::Utf8ToCp866(kBanner.substr(0, kBanner.size() - 2)));
}

TEST_F(ProgramRunTest, EscAtTheFirstNumberPromptEndsWithCode0) {
  Configure({"ManyTask 2"});
  Press(kKeyEsc);
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(InTextMode());
  EXPECT_TRUE(Screen().ends_with(kNumberPrompt)) << Screen();
}

TEST_F(ProgramRunTest, NoMemoryForTheAnswerSheet) {
  Configure({"ManyTask 2"});
  pc().pool_kib = 0;
  platform::ResetServices();
  ResetProgram();
  platform::SetCurrentFolder(folder_);
  EXPECT_EQ(Run(), 1);
  EXPECT_NE(Screen().find("Недостаточно памяти для бланка ответов"), std::string::npos);
}

// Every answer right, then Esc at the good-bye prompt: code 0 after a test
// that ran to its end.
TEST_F(ProgramRunTest, WholeTestThenEscAtGoodBye) {
  Configure({"ManyTask 2"});
  Candidate();
  PressAt(kKeyEnter, 5s);
  PressAt(kKeyEnter, 10s);
  PressAt(kKeyEsc, 60s);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Score, 2);
  EXPECT_NE(testing::files::ReadBytes(folder_ + "/out.res"), "");
}

// The total time runs out in the first of two tasks: the message counts
// the tasks before it, the report gets one task, and Esc gives code 1.
TEST_F(ProgramRunTest, TotalTimeUsedUpBeforeTheLastTask) {
  Configure({"ManyTask 2", "TotalTime 3", "TaskTime 3"});
  Candidate();
  PressAt(kKeyEsc, 60s);
  EXPECT_EQ(Run(), 1) << Screen();
  EXPECT_NE(Screen().find("За 3 секунд, отпущенных на 2 задач, Вы успели решить только 0\n"),
            std::string::npos)
      << Screen();
  EXPECT_GE(TestSeconds, 3);
}

// The time runs out during the last task: no message, code 0 on Esc.
TEST_F(ProgramRunTest, TotalTimeUsedUpInTheLastTask) {
  Configure({"ManyTask 1", "TotalTime 3", "TaskTime 3"});
  Candidate();
  PressAt(kKeyEsc, 60s);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Screen().find("Вы успели решить только"), std::string::npos);
}

// Any key but Esc at the good-bye prompt starts the next candidate with
// the score back at 0.
TEST_F(ProgramRunTest, NextCandidateStartsAfresh) {
  Configure({"ManyTask 1", "TaskTime 30"});
  Candidate();
  PressAt(kKeyEnter, 10s);  // the right answer, after some 9 seconds
  PressAt(kKeyEnter, 60s);  // good-bye prompt: next candidate
  // The second candidate lets the task's time run out.
  for (const char c : std::string("8")) PressAt(host::KeyForCharacter(c), 61s);
  PressAt(kKeyEnter, 61s);
  PressAt(host::KeyForCharacter('P'), 62s);
  PressAt(kKeyEnter, 62s);
  PressAt(kKeyEsc, 62s);   // no registration
  PressAt(kKeyEsc, 200s);  // good-bye prompt: end
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(PersonalNumber, 8);
  EXPECT_EQ(Score, 0);
  EXPECT_GE(TestSeconds, 30);
  EXPECT_LE(TestSeconds, 31);
}

TEST_F(ProgramRunTest, EscDuringTheSecondTaskSkipsTheReport) {
  Configure({"ManyTask 2"});
  Candidate();
  PressAt(kKeyEnter, 5s);
  PressAt(kKeyEsc, 10s);
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(testing::files::ReadBytes(folder_ + "/out.res"), "") << "no results written";
}

// A record too large for the memory left: the dialog, then Esc gives 1.
TEST_F(ProgramRunTest, TaskThatDoesNotFitThenEscInTheDialog) {
  tools::TaskDescription task;
  task.graphics_mode = 1;
  task.regions = {{10, 10, 0, 0}};
  task.images = {{0, 0, *tools::EncodeImageBlob({8, 1, std::vector<std::uint8_t>(8, 1)}), 60000}};
  ASSERT_TRUE(tools::WriteLibraryFile(
      folder_ + "/lib.tsk", std::vector<tools::RecordBytes>{*tools::EncodeTaskRecord(task)}));
  testing::WriteConfigFile(folder_ + "/KVALCONF", {"LibName lib.tsk", "Persons", "Output out.res"});
  pc().pool_kib = 40;
  platform::ResetServices();
  ResetProgram();
  platform::SetCurrentFolder(folder_);
  Candidate();
  Press(kKeyEsc);
  EXPECT_EQ(Run(), 1);
  EXPECT_NE(Screen().find("Невозможно выделить"), std::string::npos) << Screen();
  EXPECT_TRUE(InTextMode()) << "the first task's dialog is on the text screen";
}

}  // namespace
}  // namespace kv::program
