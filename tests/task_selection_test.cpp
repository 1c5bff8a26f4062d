// SPDX-License-Identifier: Apache-2.0
#include "library/task_selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "common/cp866.h"
#include "library/task_library.h"
#include "library/task_record.h"
#include "platform/dos_files.h"
#include "platform/dos_memory.h"
#include "platform/far_memory.h"
#include "platform/time_services.h"
#include "state/test_parameters.h"
#include "state/test_state.h"
#include "tests/support/machine_fixture.h"
#include "tools/library/library_file_writer.h"
#include "tools/library/task_record_encoder.h"

namespace kv::program {
namespace {

using namespace kv::literals;

// Shared base of the suites below. SetUpTest must run before PickTasks, LoadTask or the dialog,
// because it sets the globals they share: the entry count, the library's task count and the answer
// sheet. The tests then place entries with SetTaskResult or draw them with PickTasks, and read the
// outcome back from the same sheet.
class TaskSelectionTest : public testing::ProgramTest {
 protected:
  // An answer sheet of `many` entries over a library of `count` tasks.
  void SetUpTest(std::int16_t many, std::int16_t count) {
    ManyTask = many;
    LibraryTaskCount = count;
    AnswerSheet = AllocParagraphs(std::uint32_t(many) * kTaskResultBytes);
    ASSERT_FALSE(IsNoBlock(AnswerSheet));
  }

  // Reads as many entries as ManyTask says at the moment of the call, so a list taken before a
  // redraw is a copy that can be compared with the sheet afterwards.
  std::vector<std::int16_t> Tasks() const {
    std::vector<std::int16_t> tasks;
    for (std::int16_t i = 0; i < ManyTask; ++i) tasks.push_back(GetTaskResult(i).TaskNumber);
    return tasks;
  }
};

// The draw and rescan of the selection, over a copy of the generator's
// sequence: what PickTasks must give for a seed.
std::vector<std::int16_t> ReferenceDraw(std::uint32_t seed, std::vector<std::int16_t> tasks,
                                        std::size_t first, std::int16_t count) {
  // Seeding here restarts the shared generator, so a caller has to seed again before PickTasks to
  // give it the same sequence.
  platform::SeedRandom(seed);
  for (std::size_t j = first; j < tasks.size(); ++j) {
    std::int16_t t = static_cast<std::int16_t>(platform::RandomDraw() % count);
    // A number already held by an entry before j is drawn again; entries after j are not looked
    // at. With 4 and 1 placed and a count of 12, a draw of 13 gives 1 and is rejected. The loop
    // ends only if count is at least the number of entries.
    while (std::find(tasks.begin(), tasks.begin() + j, t) != tasks.begin() + j) {
      t = static_cast<std::int16_t>(platform::RandomDraw() % count);
    }
    tasks[j] = t;
  }
  return tasks;
}

TEST_F(TaskSelectionTest, WholeLibraryIsAPermutationDrawnByRescan) {
  SetUpTest(12, 12);
  for (const std::uint32_t seed : {1u, 77u, 123456u}) {
    const std::vector<std::int16_t> expected =
        ReferenceDraw(seed, std::vector<std::int16_t>(12, -1), 0, 12);
    // Must be taken before the next seeding: the generator still stands just behind the
    // reference's last draw, and PickTasks has to leave it at the same place.
    const std::int16_t next_expected = platform::RandomDraw();
    platform::SeedRandom(seed);
    PickTasks(0);
    const std::vector<std::int16_t> tasks = Tasks();
    EXPECT_EQ(tasks, expected) << seed;
    // No draw more or less than the rescan needs.
    EXPECT_EQ(platform::RandomDraw(), next_expected) << seed;
    std::vector<std::int16_t> sorted = tasks;
    std::sort(sorted.begin(), sorted.end());
    // Twelve distinct numbers below 12 can only be 0 to 11.
    for (std::int16_t k = 0; k < 12; ++k) EXPECT_EQ(sorted[k], k);
  }
}

TEST_F(TaskSelectionTest, EntriesAreDistinctLibraryTasks) {
  SetUpTest(30, 40);
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    platform::SeedRandom(seed);
    PickTasks(0);
    const std::vector<std::int16_t> tasks = Tasks();
    EXPECT_EQ(std::set<std::int16_t>(tasks.begin(), tasks.end()).size(), tasks.size());
    for (const std::int16_t t : tasks) {
      EXPECT_GE(t, 0);
      EXPECT_LT(t, 40);
    }
  }
}

TEST_F(TaskSelectionTest, RedrawFromAnEntryKeepsTheEntriesBeforeIt) {
  SetUpTest(6, 9);
  PickTasks(0);
  // Seconds and Outcome get marks of their own, so that a redraw which rewrote a kept entry would
  // show even if its task number came out the same.
  for (std::int16_t i = 0; i < 3; ++i) SetTaskResult(i, {GetTaskResult(i).TaskNumber, 40, 0xFF});
  const std::vector<std::int16_t> before = Tasks();
  // The old numbers in entries 3 to 5 are passed along but do not count as taken: each is
  // overwritten before the scan reaches it.
  const std::vector<std::int16_t> expected = ReferenceDraw(99, before, 3, 9);
  platform::SeedRandom(99);
  PickTasks(3);
  const std::vector<std::int16_t> after = Tasks();
  EXPECT_EQ(after, expected);
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + 3, after.begin()));
  EXPECT_EQ(std::set<std::int16_t>(after.begin(), after.end()).size(), after.size());
  for (std::int16_t i = 0; i < 3; ++i) {
    EXPECT_EQ(GetTaskResult(i).Seconds, 40);
    EXPECT_EQ(GetTaskResult(i).Outcome, 0xFF);
  }
}

TEST_F(TaskSelectionTest, NothingToDrawDrawsNothing) {
  SetUpTest(1, 1);
  PickTasks(0);
  EXPECT_EQ(GetTaskResult(0).TaskNumber, 0);

  SetUpTest(4, 5);
  SetTaskResult(3, {2, 0, 0});
  platform::SeedRandom(5);
  // The first number of seed 5 is the witness: if either PickTasks call below consumed a draw, the
  // comparison after them would meet a later number of the sequence.
  const std::int16_t first = platform::RandomDraw();
  platform::SeedRandom(5);
  PickTasks(4);  // past the last entry
  ManyTask = 0;
  PickTasks(0);
  EXPECT_EQ(platform::RandomDraw(), first);
  EXPECT_EQ(GetTaskResult(3).TaskNumber, 2);
}

// A sound record of exactly `bytes` bytes (at least 53), its image padded.
std::vector<std::uint8_t> RecordOfSize(std::uint16_t bytes, std::uint8_t colour) {
  tools::TaskDescription task;
  task.regions = {{20, 20, 0, 0}};
  task.images = {{0, 0, *tools::EncodeImageBlob({1, 1, {colour}}), 0}};
  // The record is measured while its extra length is still 0, and the difference becomes the
  // padding. A size below that measure would wrap to a huge length in the 16-bit cast.
  task.images[0].extra_length = static_cast<std::uint16_t>(bytes - tools::EncodedRecordBytes(task));
  return *tools::EncodeTaskRecord(task);
}

class LoadTaskTest : public TaskSelectionTest {
 protected:
  void OpenLibrary(const std::vector<std::vector<std::uint8_t>>& records) {
    const std::filesystem::path folder = testing::MakeTempFolder();
    platform::SetCurrentFolder(folder);
    const std::string path = (folder / "LIB.TSK").string();
    ASSERT_TRUE(tools::WriteLibraryFile(path, records));
    ASSERT_EQ(OpenTaskLibrary(path.c_str(), "KVALCONF"), 0);
  }

  // The size of a block in paragraphs, from its memory control block.
  static std::uint16_t BlockParagraphs(FarBlock block) {
    // DOS keeps the control block in the paragraph just before the memory it describes, with the
    // size in paragraphs as a word at offset 3.
    return platform::PeekWord({3, static_cast<std::uint16_t>(block.segment - 1)});
  }
};

TEST_F(LoadTaskTest, RecordArrivesWholeInABlockOfItsOwn) {
  const std::vector<std::vector<std::uint8_t>> records = {
      RecordOfSize(4095, 1), RecordOfSize(4096, 2), RecordOfSize(60, 3)};
  OpenLibrary(records);
  SetUpTest(3, 3);
  // The expected size is bytes / 16 + 1, so an exact multiple gets a spare paragraph: 4095 gives
  // 255 + 1, 4096 gives 256 + 1 and 60 gives 3 + 1.
  const std::uint16_t paragraphs[] = {256, 257, 4};
  for (std::int16_t task = 0; task < 3; ++task) {
    // LoadTask takes the index of a sheet entry, not a task number; entry 1 is pointed at each
    // record in turn.
    SetTaskResult(1, {task, 0, 0});
    const FarBlock block = LoadTask(1);
    ASSERT_FALSE(IsNoBlock(block)) << task;
    EXPECT_EQ(block.offset, 0);
    EXPECT_EQ(BlockParagraphs(block), paragraphs[task]) << task;
    EXPECT_EQ(LoadedRecordBytes, records[task].size());
    const std::uint8_t* bytes = platform::HostPointer(block);
    EXPECT_TRUE(std::equal(records[task].begin(), records[task].end(), bytes)) << task;
    EXPECT_EQ(ReadTaskRecord({bytes, LoadedRecordBytes}).fault, RecordFault::None);
    ReleaseBlock(block);
  }
}

TEST_F(LoadTaskTest, RefusedRecordLeavesItsSizeAndTheFreeMemory) {
  // 8 KiB is 8192 bytes, so the 9000-byte record cannot fit whatever else is allocated, while the
  // 100-byte one can.
  pc().pool_kib = 8;
  platform::ResetMemoryPool();
  OpenLibrary({RecordOfSize(100, 1), RecordOfSize(9000, 2)});
  SetUpTest(2, 2);
  SetTaskResult(1, {1, 77, 0xFE});
  // A request for 0xFFFF paragraphs cannot be met here and so reports the largest free block. It
  // is made after the library and the sheet are set up, to see the same memory as LoadTask.
  const std::uint16_t largest = platform::AllocateParagraphs(0xFFFF).largest_free_paragraphs;
  ASSERT_LT(largest, 9000 / 16);

  const std::uint16_t loaded_before = LoadedRecordBytes;
  EXPECT_TRUE(IsNoBlock(LoadTask(1)));
  EXPECT_EQ(GetTaskResult(1).TaskNumber, 1);
  // On refusal the record's size replaces the 77 in Seconds. The dialog takes its kilobytes from
  // there and its free bytes from FreeParagraphs, so LoadTask has to come first.
  EXPECT_EQ(GetTaskResult(1).Seconds, 9000);
  EXPECT_EQ(GetTaskResult(1).Outcome, 0xFE);
  EXPECT_EQ(FreeParagraphs, largest);
  EXPECT_EQ(LoadedRecordBytes, loaded_before);

  Press(machine::kKeyEsc);
  // 9000 / 1024 is 8.8, shown rounded up as 9. The key is pressed beforehand so that the dialog
  // finds it waiting.
  EXPECT_EQ(AllocationFailureDialog(1), -1);
  EXPECT_NE(console().find("Невозможно выделить 9 кбайт памяти для загрузки варианта N 1 !"_cp866),
            std::string::npos);
  EXPECT_NE(
      console().find(std::string("Осталось всего "_cp866) + std::to_string(largest * 16) + " "),
      std::string::npos);

  // The small record still fits.
  SetTaskResult(0, {0, 0, 0});
  EXPECT_FALSE(IsNoBlock(LoadTask(0)));
}

// The count arrives as a signed word: 40000 comes in as -25536 and must still count as 40000. -1
// is the same word as 65535, so it means nothing delivered when 100 bytes were asked for, but a
// full read when 0xFFFF were.
TEST(BytesArrivedTest, CountsOnlyWhatTheReadDelivered) {
  EXPECT_EQ(BytesArrived(100, 100), 100);
  EXPECT_EQ(BytesArrived(40, 100), 40);
  EXPECT_EQ(BytesArrived(-1, 100), 0);
  EXPECT_EQ(BytesArrived(static_cast<std::int16_t>(40000), 40000), 40000);
  EXPECT_EQ(BytesArrived(-1, 0xFFFF), 0xFFFF);
}

class AllocationFailureDialogTest : public TaskSelectionTest {};

TEST_F(AllocationFailureDialogTest, ShowsSizeTaskAndFreeBytes) {
  SetUpTest(5, 8);
  struct Case {
    std::uint16_t record_bytes;
    std::uint16_t free_paragraphs;
    std::string_view text;
  };
  // Kilobytes round up and paragraphs count 16 bytes: 4097 gives 5 and 50 * 16 = 800; 50000 gives
  // 49 and 5000 * 16 = 80000; exactly 1024 stays 1.
  const Case cases[] = {
      {4097, 50,
       "Невозможно выделить 5 кбайт памяти для загрузки варианта N 6 !\n"
       "Осталось всего 800 байт.\n"
       "<ESC> - аварийный выход.\n"
       "Любая другая клавиша - выбрать другой вариант для загрузки.\n"_cp866},
      // Sizes above 32767 bytes are unsigned; free memory above 65535 bytes
      // is printed whole.
      {50000, 5000,
       "Невозможно выделить 49 кбайт памяти для загрузки варианта N 6 !\n"
       "Осталось всего 80000 байт.\n"
       "<ESC> - аварийный выход.\n"
       "Любая другая клавиша - выбрать другой вариант для загрузки.\n"_cp866},
      {1024, 0,
       "Невозможно выделить 1 кбайт памяти для загрузки варианта N 6 !\n"
       "Осталось всего 0 байт.\n"
       "<ESC> - аварийный выход.\n"
       "Любая другая клавиша - выбрать другой вариант для загрузки.\n"_cp866},
  };
  for (const Case& c : cases) {
    // The state a refused LoadTask leaves is set by hand. Entry 2 holds task 6, so the 6 in the
    // text proves that the task number is shown and not the index. 50000 is stored as -15536.
    SetTaskResult(2, {6, static_cast<std::int16_t>(c.record_bytes), 0});
    FreeParagraphs = c.free_paragraphs;
    // The whole screen is compared below, so the previous case's text has to go first.
    console().clear();
    Press(machine::kKeyEsc);
    EXPECT_EQ(AllocationFailureDialog(2), -1);
    // The screen shows CR LF where the text has \n.
    std::string expected;
    for (const char ch : c.text) {
      if (ch == '\n') expected += '\r';
      expected += ch;
    }
    EXPECT_EQ(console(), expected);
  }
  // N and ESC are Latin letters.
  const std::string_view first_line = cases[0].text;
  EXPECT_NE(first_line.find("варианта N 6"_cp866), std::string_view::npos);
  EXPECT_EQ(static_cast<std::uint8_t>(first_line[first_line.find(" 6 !") - 1]), 0x4E);
  EXPECT_NE(console().find("<ESC>"), std::string::npos);
}

// The return value tells the caller what to do: -1 to give up, with the sheet untouched, or 0 to
// try again with the entry and those after it redrawn.
TEST_F(AllocationFailureDialogTest, EscAbandonsAndAnyOtherKeyRedraws) {
  SetUpTest(6, 6);
  PickTasks(0);
  const std::vector<std::int16_t> before = Tasks();

  Press(machine::kKeyEsc);
  EXPECT_EQ(AllocationFailureDialog(3), -1);
  EXPECT_EQ(Tasks(), before);

  // Keys that resemble Esc or Enter are still "any other key".
  for (const machine::KeyCode key : {machine::KeyCode{0x001B}, machine::KeyCode{0x0100},
                                     machine::kKeyEnter, machine::KeyCode{0x3920}}) {
    // Taken anew for each key, since the key before it has already redrawn entries 3 to 5. With
    // six tasks for six entries, these can only swap the three numbers that the first entries
    // leave over.
    const std::vector<std::int16_t> start = Tasks();
    const std::vector<std::int16_t> expected = ReferenceDraw(7, start, 3, 6);
    platform::SeedRandom(7);
    Press(key);
    EXPECT_EQ(AllocationFailureDialog(3), 0) << key;
    EXPECT_EQ(Tasks(), expected) << key;
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + 3, Tasks().begin()));
  }
}

}  // namespace
}  // namespace kv::program
