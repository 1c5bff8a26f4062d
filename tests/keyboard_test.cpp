// SPDX-License-Identifier: Apache-2.0
#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "common/cp866.h"
#include "machine/machine.h"
#include "platform/dos_files.h"
#include "tests/support/machine_fixture.h"

namespace kv::platform {

using namespace kv::literals;
namespace {

class KeyboardTest : public testing::MachineTest {};

TEST_F(KeyboardTest, ReadKeyWaitsForTheHostAndSkipsCtrlBreak) {
  Press(0x0000);
  Press(0x1E61);
  Press(machine::kKeyEsc);
  EXPECT_EQ(ReadKey(), 0x1E61);
  EXPECT_EQ(ReadKey(), machine::kKeyEsc);
  try {
    // With the scripted keys used up, ReadKey leaves by an exception with exit code 3 instead of
    // waiting for ever.
    ReadKey();
    FAIL() << "a key out of nothing";
  } catch (const machine::ProcessExit& exit) {
    EXPECT_EQ(exit.code, 3);
  }
}

TEST_F(KeyboardTest, ReadKeyWithoutAHostEndsTheRun) {
  pc().host = nullptr;
  EXPECT_THROW(ReadKey(), machine::ProcessExit);
  // The host is needed only to fetch a key; one already in the buffer is returned without it.
  pc().keyboard.Push(0x1C0D);
  EXPECT_EQ(ReadKey(), 0x1C0D);
}

TEST_F(KeyboardTest, KeyReadyPollsTheHostAndLeavesTheKey) {
  EXPECT_FALSE(KeyReady());
  EXPECT_EQ(host().idle_polls, 1);

  // A key due at a virtual moment arrives at a poll once that moment is due.
  host().keys.push_back({0x3920, std::chrono::milliseconds(40)});
  // The limit of ten polls turns a key that never arrives into a failed check instead of an
  // endless loop.
  int polls = 0;
  while (!KeyReady() && polls < 10) ++polls;
  EXPECT_GE(pc().clock.VirtualElapsed(), std::chrono::milliseconds(40));
  EXPECT_TRUE(KeyReady());
  EXPECT_EQ(pc().keyboard.Count(), 1);
  EXPECT_EQ(ReadKey(), 0x3920);

  // A Ctrl-Break alone is no key.
  pc().keyboard.Push(0x0000);
  // An ordinary key stays in the buffer after this call, but the Ctrl-Break is taken out and
  // dropped.
  EXPECT_FALSE(KeyReady());
  EXPECT_TRUE(pc().keyboard.Empty());
}

TEST_F(KeyboardTest, PutBackKeyIsTheThreeBiosDataAreaWrites) {
  for (const machine::KeyCode key : {0x1071, 0x1177, 0x1265}) pc().keyboard.Push(key);
  ReadKey();  // head no longer at the start of the buffer
  PutBackKey(0x0231);
  const machine::Memory& memory = pc().memory;
  EXPECT_EQ(memory.Word(0x41A), 0x1E);
  EXPECT_EQ(memory.Word(0x41C), 0x20);
  EXPECT_EQ(memory.Word(0x41E), 0x0231);
  // The two keys still waiting after the read, 0x1177 and 0x1265, are lost: one key is left, not
  // three.
  EXPECT_EQ(pc().keyboard.Count(), 1);
  EXPECT_EQ(ReadKey(), 0x0231);
  EXPECT_TRUE(pc().keyboard.Empty());
}

TEST_F(KeyboardTest, APendingPrintJobIsFlushedBeforeTheProgramWaits) {
  const std::string folder = testing::MakeTempFolder();
  const std::string out = folder + "/printer.txt";
  // A command receives the job only when it is flushed.
  pc().printer.SetDestination("|sh -c 'cat >> " + out + "'");
  ASSERT_EQ(WriteHandle(kPrinterHandle, "table\r\n", 7), 7);
  EXPECT_FALSE(std::filesystem::exists(out));
  Press(machine::kKeyEnter);
  ReadKey();
  std::ifstream file(out, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_EQ(text.str(), "table\r\n");
  EXPECT_TRUE(pc().printer.pending().empty());

  ASSERT_EQ(WriteHandle(kPrinterHandle, "more", 4), 4);
  // No key is waiting here, yet the poll alone flushes the job.
  KeyReady();
  EXPECT_TRUE(pc().printer.pending().empty());
}

// A job the printer refuses is tried once, when the program first waits,
// kept in the spool folder and said on the screen; nothing tries it again.
TEST_F(KeyboardTest, AJobThePrinterRefusedIsKeptAndSaidOnce) {
  const std::string folder = testing::MakeTempFolder();
  const std::string tries = folder + "/tries.txt";
  pc().printer.SetSpoolFolder(folder + "/spool");
  pc().printer.SetDestination("|sh -c 'echo try >> " + tries + "; exit 1'");
  ASSERT_EQ(WriteHandle(kPrinterHandle, "table", 5), 5);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(KeyReady());
  Press(machine::kKeyEnter);
  ReadKey();
  const auto lines = [&] {
    std::ifstream file(tries);
    int count = 0;
    for (std::string line; std::getline(file, line);) ++count;
    return count;
  };
  EXPECT_EQ(lines(), 1);
  EXPECT_TRUE(pc().printer.job().empty());
  // The job, and the command's own log.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder + "/spool"),
                          std::filesystem::directory_iterator()),
            2);
  EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/spool/printer.log"));
  const std::string said =
      "Принтер не напечатал таблицу. Она сохранена в файле spool/job-"_cp866.data();
  EXPECT_NE(console().find(said), std::string::npos) << console();
  EXPECT_NE(host().operator_notes.find(said), std::string::npos);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kv::platform
