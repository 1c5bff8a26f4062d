// SPDX-License-Identifier: Apache-2.0
#include "library/task_library.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "tests/support/console_text.h"
#include "tests/support/library_files.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/station_files.h"
#include "tools/library/task_record_encoder.h"

namespace kv::program {
namespace {

// Builds task library files byte by byte and checks how opening, locating and reading treat them.
// A file is a four-byte header, the records, and a directory of 32-bit start offsets that ends the
// file, with one entry more than there are tasks. Most tests write lib.tsk into a temporary folder
// and open it, which runs the checks; others set the global handle and count directly, so that
// LocateTask and ReadLibraryBytes can be tried on contents that opening would refuse. Numbers are
// stored low byte first.
void Append(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
}

// A library file as given: header, body, and the directory entries.
std::string RawLibrary(std::uint8_t format, std::int16_t count, const std::string& body,
                       const std::vector<std::int32_t>& entries) {
  std::string bytes;
  bytes += static_cast<char>(format);
  bytes += '\0';
  // A negative count goes through its 16-bit pattern, so -1 is stored as FF FF.
  Append(bytes, static_cast<std::uint16_t>(count), 2);
  bytes += body;
  for (const std::int32_t entry : entries) Append(bytes, static_cast<std::uint32_t>(entry), 4);
  return bytes;
}

std::string Bytes(const tools::RecordBytes& record) {
  return {record.begin(), record.end()};
}

class TaskLibraryTest : public testing::ProgramTest {
 protected:
  // The member folder_ is initialised before this body runs, so the bare name lib.tsk resolves
  // inside the temporary folder.
  TaskLibraryTest() { platform::SetCurrentFolder(folder_); }

  void Write(const std::string& bytes) { testing::files::WriteBytes(folder_ + "/lib.tsk", bytes); }
  // No my.cfg is written here; its name only has to come back in the error text.
  std::int16_t Open() { return OpenTaskLibrary("lib.tsk", "my.cfg"); }
  // Uses a file as the open library without the checks of opening.
  void UseAsLibrary(const std::string& bytes, std::int16_t count) {
    Write(bytes);
    LibraryHandle = platform::OpenFile("lib.tsk", platform::OpenMode::ReadOnly);
    LibraryTaskCount = count;
  }

  std::string folder_ = testing::MakeTempFolder();
};

const std::string kFormatMessage =
    "Указанный в my.cfg файл \"lib.tsk\"\nне соответствует формату библиотеки\n";

TEST_F(TaskLibraryTest, OpensASoundLibrary) {
  testing::WritePlainLibrary(folder_ + "/lib.tsk", 3);
  ASSERT_EQ(Open(), 0);
  EXPECT_EQ(LibraryTaskCount, 3);
  // Handles 0 to 4 are the standard DOS devices, so a file gets 5 or higher.
  EXPECT_GE(LibraryHandle, 5);
  EXPECT_EQ(console(), "");
}

TEST_F(TaskLibraryTest, LibraryOfNoTasks) {
  // Even an empty library needs one entry: it holds 4, which is both the end of the header and the
  // start of the directory.
  Write(RawLibrary(0, 0, "", {4}));
  ASSERT_EQ(Open(), 0);
  EXPECT_EQ(LibraryTaskCount, 0);
}

TEST_F(TaskLibraryTest, MissingLibrary) {
  EXPECT_EQ(OpenTaskLibrary("nope.tsk", "my.cfg"), -1);
  EXPECT_EQ(testing::ConsoleText(console()), "Не найден файл библиотеки : nope.tsk\n");
  EXPECT_EQ(LibraryHandle, -1);
}

struct DamageCase {
  const char* name;
  std::string bytes;
};

// These bodies must be defined above kDamageCases, because statics in one source file are
// initialised in order of definition.
const std::string k10(10, 'r');
const std::string k20(20, 'r');

// Each case breaks one rule of the header or directory. With k10 as body the directory starts at 4
// + 10 = 14, so the last entry must be 14 and an entry of 20 points past it. A count of 5 needs 6
// × 4 = 24 bytes of directory, more than the whole 12-byte file. The strings with NUL bytes are
// given a length, since a plain literal would stop at the first NUL.
const DamageCase kDamageCases[] = {
    {"EmptyFile", ""},
    {"OnlyTheFormatByte", std::string(1, '\0')},
    {"NoRoomForTheCount", std::string("\0\0\1", 3)},
    {"FormatByteOne", RawLibrary(1, 1, k10, {4, 14})},
    {"FormatByteFF", RawLibrary(0xFF, 1, k10, {4, 14})},
    {"NegativeCount", RawLibrary(0, -1, "", {4})},
    {"HeaderWithoutDirectory", RawLibrary(0, 0, "", {})},
    {"DirectoryWouldBeginInTheHeader", RawLibrary(0, 5, "", {4, 4})},
    {"EntriesFall", RawLibrary(0, 2, k20, {4, 20, 14})},
    {"EntryBeyondTheDirectoryStart", RawLibrary(0, 1, k10, {4, 20})},
    {"EntryInTheHeader", RawLibrary(0, 1, k10, {2, 14})},
    {"NegativeEntry", RawLibrary(0, 1, k10, {-6, 14})},
    {"RecordOf65536Bytes", RawLibrary(0, 1, std::string(65536, 'r'), {4, 65540})},
};

class DamagedLibraryTest : public TaskLibraryTest,
                           public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedLibraryTest, RefusedWithTheFormatMessage) {
  Write(GetParam().bytes);
  EXPECT_EQ(Open(), -1);
  // The text must match in full, so a directory fault adds nothing after the format message.
  EXPECT_EQ(testing::ConsoleText(console()), kFormatMessage);
  EXPECT_EQ(LibraryHandle, -1);
  EXPECT_EQ(LibraryTaskCount, 0);
}

// The case name becomes part of the test name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, DamagedLibraryTest, ::testing::ValuesIn(kDamageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A record of 65535 bytes, the largest a directory can give, is accepted.
TEST_F(TaskLibraryTest, RecordOf65535BytesIsAccepted) {
  tools::TaskDescription task;
  task.graphics_mode = 1;
  task.regions = {{10, 10, 0, 0}};
  task.images = {{0, 0, *tools::EncodeImageBlob({8, 1, std::vector<std::uint8_t>(8, 1)}), 0}};
  // The spare bytes are still 0 when the size is taken: 53 bytes here, so 65482 are added to reach
  // 65535.
  task.images[0].extra_length = static_cast<std::uint16_t>(65535 - tools::EncodedRecordBytes(task));
  const auto record = tools::EncodeTaskRecord(task);
  ASSERT_TRUE(record);
  ASSERT_EQ(record->size(), 65535u);
  ASSERT_TRUE(
      tools::WriteLibraryFile(folder_ + "/lib.tsk", std::vector<tools::RecordBytes>{*record}));
  ASSERT_EQ(Open(), 0);
  EXPECT_EQ(LocateTask(0).size, 65535);
}

// The directory is sound; the record itself is walked by the record check,
// which names the task.
TEST_F(TaskLibraryTest, DamagedRecordIsRefusedAtOpening) {
  Write(RawLibrary(0, 1, "xy", {4, 6}));
  EXPECT_EQ(Open(), -1);
  // Searching backwards from position 0 can only match at the start, so this is a prefix test that
  // leaves the reason after the task number open.
  EXPECT_EQ(testing::ConsoleText(console()).rfind(kFormatMessage + "Задача 0", 0), 0u);
  EXPECT_EQ(LibraryHandle, -1);
}

TEST_F(TaskLibraryTest, LocateReadsTheEntryPairFromTheEnd) {
  // Three tasks: task 2 through the entries at L - 8 and L - 4, task 0
  // through those at L - 16 and L - 12.
  UseAsLibrary(RawLibrary(0, 3, std::string(696, 'r'), {4, 100, 612, 700}), 3);
  const TaskLocation expected[] = {{4, 96}, {100, 512}, {612, 88}};
  for (std::int16_t k = 0; k < 3; ++k) {
    const TaskLocation location = LocateTask(k);
    EXPECT_EQ(location.start, expected[k].start) << k;
    EXPECT_EQ(location.size, expected[k].size) << k;
  }
}

TEST_F(TaskLibraryTest, SizeIsTheLow16BitsOfTheDifference) {
  // The file is only 12 bytes long, so opening would refuse it. The difference 70000 does not fit
  // in 16 bits and leaves 4464.
  UseAsLibrary(RawLibrary(0, 1, "", {4, 70004}), 1);
  EXPECT_EQ(LocateTask(0).size, 70000 - 65536);
}

// More than 8192 tasks: the directory is longer than 32 KiB, and entries
// near its start lie 4 × (N - k) + 4 bytes before the end.
TEST_F(TaskLibraryTest, DirectoryBeyond32KiB) {
  const int count = 9000;
  const auto records = testing::PlainTaskRecords(count);
  ASSERT_TRUE(tools::WriteLibraryFile(folder_ + "/lib.tsk", records));
  ASSERT_EQ(Open(), 0);
  ASSERT_EQ(LibraryTaskCount, count);
  // Records lie back to back from offset 4, so each start is the sum of the sizes before it.
  std::int32_t start = 4;
  for (int k = 0; k < count; ++k) {
    const TaskLocation location = LocateTask(static_cast<std::int16_t>(k));
    ASSERT_EQ(location.start, start) << k;
    ASSERT_EQ(std::size_t{location.size}, records[static_cast<std::size_t>(k)].size()) << k;
    start += static_cast<std::int32_t>(location.size);
  }
  // The entry pairs of these tasks begin 36004, 3240 and 8 bytes before the end of the file.
  for (const int k : {0, 8191, 8999}) {
    const TaskLocation location = LocateTask(static_cast<std::int16_t>(k));
    std::string bytes(location.size, '\0');
    EXPECT_EQ(ReadLibraryBytes(location.start, bytes.data(), location.size), location.size);
    EXPECT_EQ(bytes, Bytes(records[static_cast<std::size_t>(k)])) << k;
  }
}

TEST_F(TaskLibraryTest, ReadAtAnOffsetWhateverThePosition) {
  UseAsLibrary(RawLibrary(0, 1, "abcdefgh", {4, 12}), 1);
  // The fourth byte stays 0 and ends the string for the comparisons below.
  char bytes[4] = {};
  EXPECT_EQ(ReadLibraryBytes(6, bytes, 3), 3);
  EXPECT_STREQ(bytes, "cde");
  // Going back to an earlier offset shows that the read seeks for itself. Only two bytes are
  // replaced, so the e of the first read remains.
  EXPECT_EQ(ReadLibraryBytes(4, bytes, 2), 2);
  EXPECT_STREQ(bytes, "abe");
}

}  // namespace
}  // namespace kv::program
