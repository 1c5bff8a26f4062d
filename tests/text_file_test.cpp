// SPDX-License-Identifier: Apache-2.0
#include "config/text_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/station_files.h"

namespace kv::program {
namespace {

using platform::SeekOrigin;

class TextFileTest : public testing::MachineTest {
 protected:
  // folder_ is declared further down but is initialised before this body runs. The tests can then
  // open files by bare names, as the current folder is already the temporary one.
  TextFileTest() { platform::SetCurrentFolder(folder_); }

  // Opens a file of these bytes read-write.
  std::int16_t OpenWith(const std::string& bytes) {
    // Written by its full path and opened by its bare name, so the open depends on the current
    // folder set in the constructor.
    testing::files::WriteBytes(folder_ + "/text.txt", bytes);
    return platform::OpenFile("text.txt", platform::OpenMode::ReadWrite);
  }

  std::string folder_ = testing::MakeTempFolder();
};

struct LineRead {
  std::string text;
  // 0 after a line end or a full buffer, -1 when the end of the file or an end mark stopped the
  // read. Text may come with -1, as for a last line without a line end, so it has to be used
  // before the result ends a loop.
  std::int16_t result = 0;
  std::int32_t position = 0;  // of the handle after the call
};

struct LineCase {
  const char* name;
  std::string bytes;
  // In order, all on the same handle, each read going on where the one before stopped.
  std::vector<LineRead> reads;
};

const std::string k80(80, 'a');
const std::string k100 = std::string(80, 'b') + std::string(20, 'c');

// A CR ends the line and takes the byte behind it along, whatever that is: in "a\r\r\nb" the
// second CR goes and the LF opens the next line. A full buffer returns before looking further, so
// exactly 80 characters leave their CR LF to the next call, which reads an empty line and moves
// from 80 to 82.
const LineCase kLineCases[] = {
    {"EightyCharactersThenCrLf", k80 + "\r\nz", {{k80, 0, 80}, {"", 0, 82}, {"z", -1, 83}}},
    {"LongLineSplitAtTheLimit",
     k100 + "\r\n",
     {{k100.substr(0, 80), 0, 80}, {k100.substr(80), 0, 102}, {"", -1, 102}}},
    {"LastLineWithoutLineEnd", "ab\r\ncd", {{"ab", 0, 4}, {"cd", -1, 6}, {"", -1, 6}}},
    {"CrCrLfKeepsTheLf", "a\r\r\nb\r\n", {{"a", 0, 3}, {"\nb", 0, 7}}},
    {"LfAloneIsACharacter", "a\nb\n", {{"a\nb\n", -1, 4}}},
    {"EndMarkBehindCrIsTheLineEnd",
     "a\r\x1A"
     "b\r\n",
     {{"a", 0, 3}, {"b", 0, 6}, {"", -1, 6}}},
    {"EndMarkStopsWithThePositionBehindIt",
     "ab\x1A"
     "cd\r\n",
     {{"ab", -1, 3}, {"cd", 0, 7}}},
    {"CrAtTheVeryEnd", "ab\r", {{"ab", 0, 3}, {"", -1, 3}}},
    {"EmptyFile", "", {{"", -1, 0}}},
    {"Cp866BytesPassUnchanged", "\x8A\xA2\xA0\xAB\r\n", {{"\x8A\xA2\xA0\xAB", 0, 6}}},
};

class ReadTextLineTest : public TextFileTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(ReadTextLineTest, LinesResultsAndPositions) {
  const LineCase& c = GetParam();
  const std::int16_t handle = OpenWith(c.bytes);
  // DOS keeps handles 0 to 4 for the standard devices, so an opened file starts at 5.
  ASSERT_GE(handle, 5);
  for (std::size_t i = 0; i < c.reads.size(); ++i) {
    // Room for the characters up to the limit, the closing zero and one guard byte, whose '#' must
    // survive the call.
    char buffer[kLineLimit + 2];
    std::fill(std::begin(buffer), std::end(buffer), '#');
    const std::int16_t result = ReadTextLine(handle, buffer, kLineLimit);
    SCOPED_TRACE(i);
    EXPECT_EQ(std::string(buffer), c.reads[i].text);
    EXPECT_EQ(result, c.reads[i].result);
    // Seeking by 0 from the current position reports where the handle stands without moving it.
    EXPECT_EQ(platform::SeekHandle(handle, 0, SeekOrigin::Current), c.reads[i].position);
    EXPECT_EQ(buffer[kLineLimit + 1], '#') << "wrote beyond limit + 1 bytes";
  }
}

// The case names become part of the test names, so they have to be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Cases, ReadTextLineTest, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextFileTest, SmallLimitSplitsEveryFewCharacters) {
  const std::int16_t handle = OpenWith("abcde\r\n");
  char buffer[3] = {};
  EXPECT_EQ(ReadTextLine(handle, buffer, 2), 0);
  EXPECT_STREQ(buffer, "ab");
  EXPECT_EQ(ReadTextLine(handle, buffer, 2), 0);
  EXPECT_STREQ(buffer, "cd");
  // The last piece is shorter than the limit, so this call meets the CR LF itself and no empty
  // line follows, unlike after a piece that fills the buffer.
  EXPECT_EQ(ReadTextLine(handle, buffer, 2), 0);
  EXPECT_STREQ(buffer, "e");
}

struct EndMarkCase {
  const char* name;
  std::int32_t length;
  std::vector<std::int32_t> marks;
  std::int16_t result;
  std::int32_t position;
};

// The test searches the last 500 bytes, so the window starts at length - 500, or at 0 in a shorter
// file. With 1000 bytes it starts at 500: the mark at 300 is passed over and 800 is found. With
// 501 bytes it starts at 1, which hides a mark at 0. The first mark in the window counts, and
// without one the handle is left at the end of the file.
const EndMarkCase kEndMarkCases[] = {
    {"FirstMarkOfTheWindow", 1000, {300, 800}, 0, 800},
    {"ShortFileScannedFromItsStart", 400, {100, 399}, 0, 100},
    {"FileOfExactlyTheWindow", 500, {0}, 0, 0},
    {"OneByteLongerSkipsTheFirst", 501, {0}, -1, 501},
    {"OneByteLongerFindsOffsetOne", 501, {0, 1}, 0, 1},
    {"MarkOnlyBeforeTheWindow", 1000, {300}, -1, 1000},
    {"MarkAsLastByte", 1000, {999}, 0, 999},
    {"EmptyFile", 0, {}, -1, 0},
};

class SeekToEndMarkTest : public TextFileTest, public ::testing::WithParamInterface<EndMarkCase> {};

TEST_P(SeekToEndMarkTest, ResultAndPosition) {
  const EndMarkCase& c = GetParam();
  std::string bytes(static_cast<std::size_t>(c.length), 'x');
  for (const std::int32_t mark : c.marks) bytes[static_cast<std::size_t>(mark)] = kEndMark;
  const std::int16_t handle = OpenWith(bytes);
  ASSERT_GE(handle, 5);
  platform::SeekHandle(handle, 7, SeekOrigin::Start);  // wherever the caller left it
  EXPECT_EQ(SeekToEndMark(handle, 500), c.result);
  EXPECT_EQ(platform::SeekHandle(handle, 0, SeekOrigin::Current), c.position);
}

INSTANTIATE_TEST_SUITE_P(Cases, SeekToEndMarkTest, ::testing::ValuesIn(kEndMarkCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextFileTest, WriteAfterSeekReplacesTheMark) {
  const std::int16_t handle = OpenWith("ab\r\n\x1A");
  ASSERT_EQ(SeekToEndMark(handle, 500), 0);
  // The handle stands on the mark and not behind it, so the write covers the old mark and has to
  // bring a new one as its last byte.
  platform::WriteHandle(handle, "cd\r\n\x1A", 5);
  platform::CloseHandle(handle);
  EXPECT_EQ(testing::files::ReadBytes(folder_ + "/text.txt"), "ab\r\ncd\r\n\x1A");
}

// A results file of years passes 2 GiB: the end mark is still looked for
// in the last window only (a sparse file, so the test writes 4 KiB).
TEST_F(TextFileTest, EndMarkOfAFileBeyondTwoGibibytes) {
  const std::string path = folder_ + "/big.res";
  // Widened before the shift, since 3 << 30 doesn't fit in 32 signed bits.
  constexpr std::int64_t kLength = std::int64_t{3} << 30;
  testing::files::WriteBytes(path, "");
  std::filesystem::resize_file(path, kLength);
  {
    // Opening for reading and writing keeps the content, where writing alone would empty the file.
    // The stream is closed at the end of its block, before the handle is opened.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(kLength - 100);
    file.put(kEndMark);
  }
  const std::int16_t handle = platform::OpenFile("big.res", platform::OpenMode::ReadWrite);
  ASSERT_GE(handle, 5);
  EXPECT_EQ(SeekToEndMark(handle, 500), 0);
  // 3,221,225,372 is beyond the largest signed 32-bit number, so the position has to pass through
  // the seek functions in a wider type.
  EXPECT_EQ(platform::SeekHandle(handle, 0, SeekOrigin::Current), kLength - 100);
  platform::CloseHandle(handle);
  std::filesystem::remove(path);
}

// A write taken back leaves the file byte for byte as it was noted: the
// end mark and what stood behind it included. Reading back tells a file
// as noted from one that a write changed, also where the length stayed.
TEST_F(TextFileTest, UndoAppendRestoresBytesAndLength) {
  // The end mark is at offset 4 with three bytes behind it, eight bytes in all.
  const std::string before = "ab\r\n\x1Axyz";
  const std::int16_t handle = OpenWith(before);
  ASSERT_EQ(SeekToEndMark(handle, 500), 0);
  const AppendUndo undo = NoteAppend(handle);
  EXPECT_EQ(undo.position, 4);
  // Noting what stands behind the position has to read on from there, yet the handle must be back
  // at 4 for the write that follows.
  EXPECT_EQ(platform::SeekHandle(handle, 0, SeekOrigin::Current), 4);
  EXPECT_EQ(HoldsNotedBytes(handle, undo), 1);
  // The position is set again before each write, so the test doesn't depend on where
  // HoldsNotedBytes leaves the handle.
  platform::SeekHandle(handle, 4, SeekOrigin::Start);
  platform::WriteHandle(handle, "\xC9", 1);  // the end mark replaced, the length kept
  EXPECT_EQ(HoldsNotedBytes(handle, undo), 0);
  // Long enough to grow the file from 8 to 3004 bytes: undoing it has to cut the file back as well
  // as restore the four noted bytes.
  const std::string table(3000, '#');
  platform::SeekHandle(handle, 4, SeekOrigin::Start);
  platform::WriteHandle(handle, table.data(), static_cast<std::uint16_t>(table.size()));
  EXPECT_EQ(HoldsNotedBytes(handle, undo), 0);
  EXPECT_EQ(UndoAppend(handle, undo), 0);
  EXPECT_EQ(HoldsNotedBytes(handle, undo), 1);
  // An undo that was not filled by NoteAppend gives -1, which keeps "nothing noted" apart from
  // "changed".
  EXPECT_EQ(HoldsNotedBytes(handle, AppendUndo{}), -1);
  platform::CloseHandle(handle);
  EXPECT_EQ(testing::files::ReadBytes(folder_ + "/text.txt"), before);
}

}  // namespace
}  // namespace kv::program
