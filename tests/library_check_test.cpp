// SPDX-License-Identifier: Apache-2.0
#include "library/library_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/cp866.h"
#include "library/task_library.h"
#include "platform/dos_files.h"
#include "tests/support/machine_fixture.h"
#include "tools/library/library_file_writer.h"
#include "tools/library/task_record_encoder.h"

namespace kv::program {
namespace {

using namespace kv::literals;
using Bytes = std::vector<std::uint8_t>;

// Builds small task libraries, damages chosen bytes and checks whether opening the library accepts
// or refuses them, and with which message. SoundRecord makes the valid starting record, the
// fixture writes records to a file, and OnScreen turns an expected text into what the console
// holds. The byte offsets used for damage depend on the exact layout SoundRecord produces, so a
// change to its image or text moves them.
Bytes SoundRecord(std::int16_t regions) {
  tools::TaskDescription task;
  task.graphics_mode = 1;
  // The product 50 * k is an int, and braces refuse the narrowing, hence the cast.
  for (std::int16_t k = 0; k < regions; ++k)
    task.regions.push_back({40, 20, 10, static_cast<std::int16_t>(50 * k)});
  // The 16 pixels are 8 by 2, all of colour 9; encoded at four bits each they take 8 bytes.
  task.images = {{0, 0, *tools::EncodeImageBlob({8, 2, std::vector<std::uint8_t>(16, 9)}), 2}};
  task.lines = {{0x1010, 300, 15, std::string("Сколько?"_cp866)}};
  return *tools::EncodeTaskRecord(task);
}

// The screen's CR LF for each \n of a text.
std::string OnScreen(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

class LibraryCheckTest : public testing::ProgramTest {
 protected:
  // The folder member is declared last but still initialised before this body runs, so the path is
  // ready here.
  LibraryCheckTest() { platform::SetCurrentFolder(folder_); }
  std::string WriteLibrary(const std::vector<Bytes>& records) {
    std::string path = (std::filesystem::path(folder_) / "KVAL_LIB.TSK").string();
    // ASSERT macros cannot be used in a function that returns a value, so a failed write is
    // reported and the path returned anyway.
    EXPECT_TRUE(tools::WriteLibraryFile(path, records));
    return path;
  }

  std::string folder_ = testing::MakeTempFolder();
};

TEST_F(LibraryCheckTest, SoundLibraryOpensSilently) {
  const std::string path = WriteLibrary({SoundRecord(1), SoundRecord(3), SoundRecord(2)});
  ASSERT_EQ(OpenTaskLibrary(path.c_str(), "KVALCONF"), 0);
  EXPECT_EQ(LibraryTaskCount, 3);
  // The check is also called directly after the open, and the empty console below covers both
  // calls.
  EXPECT_EQ(CheckLibraryRecords(path.c_str(), "KVALCONF"), 0);
  EXPECT_EQ(console(), "");
}

struct DamagedLibrary {
  const char* name;
  void (*damage)(Bytes&);
  std::string_view line;  // the line that follows the format message
};

// Each offset is a place in SoundRecord(2): the region count at 0, the mode at 4, the image length
// at 31, its rows at 35, and two 10-byte regions from 47. For example, 47 + 10 + 2 is the height
// of the second region, and a cut to 47 + 20 bytes ends the record just where the text count would
// begin.
const DamagedLibrary kDamaged[] = {
    {"empty record", [](Bytes& b) { b.clear(); },
     "Задача 2: запись короче 25 байт своей постоянной части\n"_cp866},
    {"no regions", [](Bytes& b) { b[0] = b[1] = 0; },
     "Задача 2: число вариантов ответа должно быть больше 0\n"_cp866},
    {"mode 7", [](Bytes& b) { b[4] = 7; },
     "Задача 2: графический режим должен быть 0, 1 или 2\n"_cp866},
    {"image length past end", [](Bytes& b) { b[31] = 0xFF; },
     "Задача 2: изображение №1 выходит за конец записи\n"_cp866},
    {"image rows past end", [](Bytes& b) { b[35] = 0x40; },
     "Задача 2: изображение №1: его точки выходят за конец записи\n"_cp866},
    {"255 regions", [](Bytes& b) { b[0] = 0xFF; },
     "Задача 2: число вариантов ответа должно быть не больше 254\n"_cp866},
    {"regions past end", [](Bytes& b) { b[0] = 90; },
     "Задача 2: области ответа выходят за конец записи\n"_cp866},
    {"second region without height", [](Bytes& b) { b[47 + 10 + 2] = b[47 + 10 + 3] = 0; },
     "Задача 2: область ответа №2: ширина и высота должны быть не меньше 1 точки\n"_cp866},
    {"cut after the regions", [](Bytes& b) { b.resize(47 + 20); },
     "Задача 2: нет места для числа строк текста\n"_cp866},
    {"text without its NUL", [](Bytes& b) { b.pop_back(); },
     "Задача 2: строка текста №1 выходит за конец записи\n"_cp866},
};

TEST_F(LibraryCheckTest, DamagedRecordRefusesTheLibraryNamingTaskAndFault) {
  for (const DamagedLibrary& c : kDamaged) {
    Bytes damaged = SoundRecord(2);
    // The sum is 84: 47 bytes up to the regions, 20 for two regions, 2 for the text count, 6
    // before the text, and 8 characters with their NUL. If it changes, the offsets in the table no
    // longer hit their fields.
    ASSERT_EQ(damaged.size(), 47u + 20 + 2 + 6 + 9);
    c.damage(damaged);
    const std::string path =
        WriteLibrary({SoundRecord(1), SoundRecord(3), damaged, SoundRecord(2)});
    // Each case compares the whole console, so the message of the case before has to go.
    console().clear();
    EXPECT_EQ(OpenTaskLibrary(path.c_str(), "MY.CFG"), -1) << c.name;
    // Appended piece by piece: clang 14 crashes on a std::string variable
    // initialised from a _cp866 view.
    std::string expected;
    expected.append("Указанный в MY.CFG файл \""_cp866)
        .append(path)
        .append("\"\nне соответствует формату библиотеки\n"_cp866)
        .append(c.line);
    EXPECT_EQ(console(), OnScreen(expected)) << c.name;
    EXPECT_EQ(LibraryHandle, -1) << c.name;
  }
}

TEST_F(LibraryCheckTest, AnImageLengthShortOfItsPixelsOpensWhenTheyStayInsideTheRecord) {
  // Length 4: the image's 8 bytes of pixels are the first 8 of the answer
  // region behind it, which the walk finds 4 bytes after the blob's start.
  Bytes record = SoundRecord(1);
  // Only the low byte needs setting, as the true length is below 256.
  record[31] = 4;
  // Ten bytes go, the 8 of pixels and the 2 behind them, so the region moves from 47 to 37. Pixels
  // read from 37 then end at 45, still inside the record.
  record.erase(record.begin() + 37, record.begin() + 47);
  const std::string path = WriteLibrary({SoundRecord(2), record});
  EXPECT_EQ(OpenTaskLibrary(path.c_str(), "KVALCONF"), 0);
  EXPECT_EQ(console(), "");
}

TEST_F(LibraryCheckTest, FirstDamagedTaskIsNamedFromZero) {
  Bytes damaged = SoundRecord(1);
  // 3 is the first value above the permitted modes 0 to 2.
  damaged[4] = 3;
  const std::string path = WriteLibrary({damaged, SoundRecord(1), damaged});
  EXPECT_EQ(OpenTaskLibrary(path.c_str(), "KVALCONF"), -1);
  EXPECT_NE(console().find("Задача 0: графический режим"_cp866), std::string::npos);
  // Task 2 is damaged in the same way, so its absence shows that the report stops at the first
  // fault.
  EXPECT_EQ(console().find("Задача 2"_cp866), std::string::npos);
}

}  // namespace
}  // namespace kv::program
