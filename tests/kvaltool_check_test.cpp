// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/machine_fixture.h"
#include "tests/support/station_files.h"
#include "tests/support/station_run.h"
#include "tools/library/library_faults.h"
#include "tools/library/library_file_writer.h"
#include "tools/library/library_reader.h"
#include "tools/library/task_record_encoder.h"

namespace kv::tools {
namespace {

using kv::testing::RunProgram;
using kv::testing::files::WriteBytes;
using Bytes = std::vector<std::uint8_t>;

// Builds small task libraries in memory, damages chosen bytes, and compares the faults and
// warnings reported with the expected text. Library makes a sound two-task file and the offset
// constants say where each field lies, so a test can overwrite a single value and know which task
// should be blamed. The last group writes such files to a temporary folder and runs the kvaltool
// program on them, checking exit codes and output. The constants hold for SoundTask's exact
// contents and have to change with it.
void PutDword(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
// Low byte first, as the file stores its numbers: 100 becomes 64 00 in hexadecimal. The caller
// makes sure that both bytes exist, since nothing is checked here.
void PutWord(Bytes& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<std::uint8_t>(value);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Two sound tasks in 640 x 350: one image (4 x 1 at 10, 10), two regions,
// one text line "Hi".
TaskDescription SoundTask() {
  TaskDescription task;
  task.graphics_mode = 1;
  task.correct_choice = 1;
  task.images.push_back({10, 10, *EncodeImageBlob(Raster{4, 1, {1, 2, 3, 4}}), 0, 0});
  // Width and height come first, then the left and top position: two regions of 20 x 20 at (100,
  // 100) and (200, 100). The correct choice 1 is the second, counted from 0.
  task.regions = {{20, 20, 100, 100, 0}, {20, 20, 200, 100, 0}};
  task.lines = {{40, 200, 15, "Hi", 0}};
  return task;
}

// Offsets inside a record of SoundTask: image entry at 25 (blob at 33, 8
// bytes), regions at 41, text count at 61, the line at 63.
constexpr std::size_t kImageEntry = 25;
constexpr std::size_t kRegions = 41;
constexpr std::size_t kTextCount = 61;
// The line takes 6 bytes for its position and colour and 3 for "Hi" with its closing NUL: 63 + 9 =
// 72.
constexpr std::size_t kRecordBytes = 72;

// Task 0 stays sound and only task 1 can be changed, so a fault reported for task 0 comes from
// bytes altered afterwards. An empty function leaves both tasks the same.
Bytes Library(const std::function<void(TaskDescription&)>& change_task_1 = {}) {
  TaskDescription second = SoundTask();
  if (change_task_1) change_task_1(second);
  return *LibraryFileBytes(
      std::vector<RecordBytes>{*EncodeTaskRecord(SoundTask()), *EncodeTaskRecord(second)});
}

std::string Describe(const std::vector<LibraryFault>& faults) {
  std::string text;
  for (const LibraryFault& fault : faults) {
    // A fault of the file as a whole has task -1 and so begins with "[-1]".
    text += "[" + std::to_string(fault.task) + "] " + fault.what + "\n";
  }
  return text;
}

TEST(KvaltoolCheck, ASoundLibraryHasNoFault) {
  const Bytes bytes = Library();
  // 4 bytes of header, 144 of records and 12 of directory make 160. The directory holds three
  // offsets for two tasks: both starts and the end of the last record.
  ASSERT_EQ(bytes.size(), 4 + 2 * kRecordBytes + 12);
  EXPECT_EQ(Describe(LibraryFaults(ParseLibrary(bytes))), "");
}

TEST(KvaltoolCheck, EachKindOfDamageIsNamedWithItsTask) {
  // Record 1 starts at 4 + kRecordBytes; the directory is the last 12 bytes.
  constexpr std::size_t r1 = 4 + kRecordBytes;
  // One change to a sound file, the task that should be blamed (-1 for the file itself), and a
  // part of the message expected.
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    int task;
    std::string says;
  };
  // In the directory, size - 12 is the start of task 0, size - 8 the start of task 1 and so the
  // end of task 0, and size - 4 the end of task 1. Setting size - 8 to 24, for example, leaves
  // task 0 only bytes 4 to 23, which is 20 and less than the fixed 25.
  const Case cases[] = {
      {"empty", [](Bytes& b) { b.clear(); }, -1, "the file is empty"},
      {"format byte", [](Bytes& b) { b[0] = 1; }, -1, "format byte 1 instead of 0"},
      {"no count", [](Bytes& b) { b.resize(3); }, -1, "shorter than the 4-byte header"},
      {"negative count", [](Bytes& b) { PutWord(b, 2, 0xFFFF); }, -1, "count -1 is negative"},
      {"no tasks", [](Bytes& b) { PutWord(b, 2, 0); }, -1, "holds no tasks"},
      {"directory too long", [](Bytes& b) { PutWord(b, 2, 100); }, -1,
       "the directory of 101 offsets (404 bytes) does not fit"},
      {"record in the header", [](Bytes& b) { PutDword(b, b.size() - 12, 2); }, 0,
       "begins at offset 2, inside the 4-byte header"},
      {"out of order", [](Bytes& b) { PutDword(b, b.size() - 4, r1 - 10); }, 1, "out of order"},
      {"past the end", [](Bytes& b) { PutDword(b, b.size() - 4, 1000); }, 1,
       "reaches past the end of the"},
      {"into the directory", [](Bytes& b) { PutDword(b, b.size() - 4, b.size() - 6); }, 1,
       "runs into the directory"},
      {"64 KiB", [](Bytes& b) { PutDword(b, b.size() - 4, r1 + 65536); }, 1,
       "the station takes only the low 16 bits"},
      {"short record", [](Bytes& b) { PutDword(b, b.size() - 8, 24); }, 0,
       "shorter than its fixed part of 25 bytes"},
      {"no regions", [](Bytes& b) { PutWord(b, r1, 0); }, 1, "answer regions is not above 0"},
      {"mode 3", [](Bytes& b) { PutWord(b, r1 + 4, 3); }, 1, "graphics mode is not 0, 1 or 2"},
      {"image length", [](Bytes& b) { PutWord(b, r1 + kImageEntry + 6, 4000); }, 1,
       "image 0 reaches past the end of the record"},
      {"blob rows", [](Bytes& b) { PutWord(b, r1 + kImageEntry + 8 + 2, 20); }, 1,
       "image 0: its pixels reach past the end of the record"},
      {"255 regions", [](Bytes& b) { PutWord(b, r1, 255); }, 1, "more than 254 answer regions"},
      {"region count", [](Bytes& b) { PutWord(b, r1, 9); }, 1, "answer regions reach past"},
      {"flat region", [](Bytes& b) { PutWord(b, r1 + kRegions + 10 + 2, 0); }, 1,
       "answer region 1 is narrower or lower than 1 pixel"},
      {"text count", [](Bytes& b) { PutWord(b, r1 + kTextCount, 2); }, 1,
       "text line 1 reaches past the end"},
      {"no NUL", [](Bytes& b) { b[r1 + kRecordBytes - 1] = 'x'; }, 1,
       "text line 0 reaches past the end"},
      {"correct 2", [](Bytes& b) { PutWord(b, r1 + 2, 2); }, 1,
       "the correct answer 2 names no region"},
      {"palette 70", [](Bytes& b) { b[r1 + 6] = 1, b[r1 + 7] = 70; }, 1,
       "palette entry 0: value 70 is no adapter colour"},
      {"image left", [](Bytes& b) { PutWord(b, r1 + kImageEntry, 0xFFFF); }, 1,
       "image 0: 4 x 1 at (-1, 10) begins left of or above the screen"},
      {"image right", [](Bytes& b) { PutWord(b, r1 + kImageEntry, 637); }, 1,
       "crosses the right edge of the screen: the station draws nothing"},
      {"region off", [](Bytes& b) { PutWord(b, r1 + kRegions + 6, 340); }, 1,
       "answer region 0: from (100, 340) to (120, 360) leaves the screen"},
      {"text colour", [](Bytes& b) { b[r1 + kTextCount + 2 + 4] = 0x1F; }, 1,
       "text line 0: colour 31 is no colour index (0 to 15); the station draws it in colour 15"},
      {"text right", [](Bytes& b) { PutWord(b, r1 + kTextCount + 2, 0x1000 | 625); }, 1,
       "reaches column 642, past the right edge"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, so that one damage does not carry over into the next.
    Bytes bytes = Library();
    c.damage(bytes);
    const std::vector<LibraryFault> faults = LibraryFaults(ParseLibrary(bytes));
    const std::string found = Describe(faults);
    const std::string wanted = "[" + std::to_string(c.task) + "] ";
    ASSERT_FALSE(faults.empty());
    EXPECT_EQ(faults.front().task, c.task) << found;
    // The message may stand anywhere in the list, because one damaged value can cause several
    // faults. The first fault, however, has to belong to the expected task.
    EXPECT_NE(found.find(c.says), std::string::npos) << found;
    EXPECT_EQ(found.find(wanted), 0u) << found;
  }
}

TEST(KvaltoolCheck, EveryFaultOfEveryTaskIsListed) {
  Bytes bytes = Library([](TaskDescription& task) {
    task.correct_choice = 5;
    task.lines.push_back({0, -5, 20, "x", 0});
  });
  PutWord(bytes, 4 + kImageEntry, 700);  // task 0's image off the screen
  // The whole text is compared, so this also fixes the order: by task, and within task 1 the
  // answer before the text line. Finding one fault does not end the search. Colour 20 is drawn as
  // 20 - 16 = 4.
  EXPECT_EQ(Describe(LibraryFaults(ParseLibrary(bytes))),
            "[0] image 0: 4 x 1 at (700, 10) crosses the right edge of the screen: the station "
            "draws nothing of it\n"
            "[1] the correct answer 5 names no region (the task has regions 0 to 1): no answer "
            "is ever judged correct\n"
            "[1] text line 1: colour 20 is no colour index (0 to 15); the station draws it in "
            "colour 4\n"
            "[1] text line 1: rows -4 to 9 leave the screen (rows 0 to 349)\n");
}

TEST(KvaltoolCheck, APaletteValueThat200LinesShowAsAnotherColourIsAWarning) {
  TaskDescription task = SoundTask();
  task.graphics_mode = 0;
  task.regions = {{20, 20, 100, 100, 0}};
  task.correct_choice = 0;
  // The text line stands at row 200, which is already below a screen of 200 lines, and would add a
  // fault of its own to a test about warnings.
  task.lines.clear();
  task.palette_count = 4;
  // Only 38 is worth a warning: 1 and 20 lie within 0 to 7 and 16 to 23. The low three bits of 38
  // are 6, the brown named in the message.
  task.palette = {1, 38, 20, -1};
  const LibraryFile library =
      ParseLibrary(*LibraryFileBytes(std::vector<RecordBytes>{*EncodeTaskRecord(task)}));
  EXPECT_EQ(Describe(LibraryFaults(library)), "");
  EXPECT_EQ(Describe(LibraryWarnings(library)),
            "[0] palette entry 1: value 38 shows in 640x200 as brown (6): 200-line modes read "
            "palette values as CGA colours, 0 to 7 and 16 to 23\n");
  // The same palette in the 350-line mode, where 38 is shown as it is and no warning is due.
  task.graphics_mode = 1;
  EXPECT_EQ(Describe(LibraryWarnings(ParseLibrary(
                *LibraryFileBytes(std::vector<RecordBytes>{*EncodeTaskRecord(task)})))),
            "");
}

// Gives each test a temporary folder of its own, which is also the working directory of most runs,
// so files can be named without a path.
class KvaltoolCheckRun : public ::testing::Test {
 protected:
  KvaltoolCheckRun() : folder_(kv::testing::MakeTempFolder()) {}
  ~KvaltoolCheckRun() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path folder_;
};

TEST_F(KvaltoolCheckRun, TheExampleLibraryIsSound) {
  const auto run = RunProgram(
      {KV_KVALTOOL_BINARY, "check", std::string(KV_BUILD_DIR) + "/examples/kval_lib.tsk"});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("sound, 13 tasks"), std::string::npos) << run.output;
}

TEST_F(KvaltoolCheckRun, InfoSummarisesEachTask) {
  // Three CP866 bytes that spell "При". The text is one byte longer than "Hi", so the file grows
  // from 160 to the 161 bytes expected below, and the output has to show it as UTF-8.
  const Bytes bytes = Library([](TaskDescription& task) { task.lines[0].text = "\x8F\xE0\xA8"; });
  WriteBytes(folder_ / "lib.tsk", std::string(bytes.begin(), bytes.end()));
  const auto run = RunProgram({KV_KVALTOOL_BINARY, "info", "lib.tsk"}, folder_);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.output.find("lib.tsk: 2 tasks, 161 bytes\n"
                            "task 0: 72 bytes, 640x350, 2 answer regions (correct: 1), 1 image, "
                            "1 text line\n"
                            "  palette: default\n"
                            "  image 0: 4 x 1 at (10, 10), 8 bytes\n"
                            "  region 0: 20 x 20 at (100, 100)\n"
                            "  region 1: 20 x 20 at (200, 100), correct\n"
                            "  text 0 at (40, 200), colour 15: Hi\n"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("text 0 at (40, 200), colour 15: При\n"), std::string::npos)
      << run.output;
}

TEST_F(KvaltoolCheckRun, DamagedLibrariesFailEveryCommandWithoutACrash) {
  Bytes format = Library();
  format[0] = 1;
  Bytes directory = Library();
  // The last offset is the end of task 1, and 90000 lies far beyond the 160 bytes of the file.
  PutDword(directory, directory.size() - 4, 90000);
  Bytes record = Library();
  // Task 1 now claims seven text lines but holds one, so reading the second runs past the end of
  // the record.
  PutWord(record, 4 + kRecordBytes + kTextCount, 7);
  const std::pair<const char*, Bytes> libraries[] = {{"format.tsk", format},
                                                     {"directory.tsk", directory},
                                                     {"record.tsk", record},
                                                     {"empty.tsk", {}},
                                                     {"short.tsk", {0, 0}}};
  for (const auto& [name, bytes] : libraries) {
    SCOPED_TRACE(name);
    WriteBytes(folder_ / name, std::string(bytes.begin(), bytes.end()));
    const auto check = RunProgram({KV_KVALTOOL_BINARY, "check", name}, folder_);
    EXPECT_EQ(check.exit_code, 1) << check.output;
    EXPECT_NE(check.output.find("fault"), std::string::npos) << check.output;
    for (const char* command : {"info", "render", "extract"}) {
      std::vector<std::string> argv = {KV_KVALTOOL_BINARY, command, name};
      if (std::string(command) != "info") argv.insert(argv.end(), {"-o", "out"});
      const auto run = RunProgram(argv, folder_);
      // Code 1 is an orderly refusal, which a crash would not give. Only format.tsk may also
      // succeed: its format byte is wrong, but its directory and records are whole and can still
      // be read.
      EXPECT_TRUE(run.exit_code == 1 || (std::string(name) == "format.tsk" && run.exit_code == 0))
          << command << ": " << run.exit_code << " " << run.output;
    }
    // Output of one library must not be there when the next is tried; it is no error if nothing
    // was written.
    std::filesystem::remove_all(folder_ / "out");
  }
  // The station's own opening check is quoted where it refuses the file.
  const auto check = RunProgram({KV_KVALTOOL_BINARY, "check", "format.tsk"}, folder_);
  EXPECT_NE(check.output.find("the station refuses the library when it opens it"),
            std::string::npos)
      << check.output;
  EXPECT_NE(check.output.find("не соответствует формату библиотеки"), std::string::npos)
      << check.output;
}

}  // namespace
}  // namespace kv::tools
