// SPDX-License-Identifier: Apache-2.0
#include "platform/console.h"

#include <gtest/gtest.h>

#include <string>

#include "common/cp866.h"
#include "machine/machine.h"
#include "platform/keyboard.h"
#include "tests/support/machine_fixture.h"

namespace kv::platform {
namespace {

using namespace kv::literals;

// Output is checked twice, as the bytes captured in console() and as the cells in the machine's
// text memory. Keys are queued before ReadLine runs.
class ConsoleTest : public testing::MachineTest {
 protected:
  // The characters of one text row, trailing blanks removed.
  std::string Row(int row) {
    // A cell takes two bytes, the character first and its attribute second, hence the factor 2;
    // with 80 columns row 1 starts at offset 160.
    std::string text;
    for (int column = 0; column < machine::kTextColumns; ++column) {
      text += static_cast<char>(
          pc().memory.bytes[machine::kTextScreen + (row * machine::kTextColumns + column) * 2]);
    }
    // For a blank row the search gives npos, and adding 1 wraps it to 0, so the result is empty.
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  std::uint8_t Attribute(int row, int column) {
    return pc().memory.bytes[machine::kTextScreen + (row * machine::kTextColumns + column) * 2 + 1];
  }
};

TEST_F(ConsoleTest, ClearScreenBlanksInYellowOnBlueAndHomesTheCursor) {
  // Text and a moved cursor come first, so the checks cannot pass on a screen that was blank
  // already.
  WriteConsole("old text");
  pc().video.SetCursor(7, 12);
  ClearScreen();
  for (int row = 0; row < machine::kTextRows; ++row) {
    EXPECT_EQ(Row(row), "") << row;
    // The high digit is the background, 1 for blue, and the low one the foreground, E for yellow.
    EXPECT_EQ(Attribute(row, 0), 0x1E);
    EXPECT_EQ(Attribute(row, 79), 0x1E);
  }
  EXPECT_EQ(pc().video.CursorRow(), 0);
  EXPECT_EQ(pc().video.CursorColumn(), 0);
}

TEST_F(ConsoleTest, PrintFormatsAndTurnsEachNewlineIntoCrLf) {
  const int length = Print("%d|%5u|%-4s|%c|%ld|%lu|%03d|%.2s\n\n", -7, 42u, "ab", 'Z', -70000L,
                           4000000000UL, 5, "xyz");
  const std::string expected = "-7|   42|ab  |Z|-70000|4000000000|005|xy";
  // Each newline counts once in the result although it goes out as two bytes.
  EXPECT_EQ(length, static_cast<int>(expected.size()) + 2);  // the formatted text itself
  EXPECT_EQ(console(), expected + "\r\n\r\n");
  EXPECT_EQ(Row(0), expected);
  EXPECT_EQ(pc().video.CursorRow(), 2);
  EXPECT_EQ(pc().video.CursorColumn(), 0);
}

TEST_F(ConsoleTest, PrintPassesCp866BytesAndLongTextsWhole) {
  const std::string_view name = "Иванов"_cp866;
  Print("%s %s!", "Вы"_cp866.data(), name.data());
  EXPECT_EQ(console(), std::string("Вы Иванов!"_cp866));
  EXPECT_EQ(Row(0), std::string("Вы Иванов!"_cp866));

  console().clear();
  // Longer than several screen rows, to show that the text is not cut on its way out.
  const std::string long_text(700, 'x');
  EXPECT_EQ(Print("%s.", long_text.c_str()), 701);
  EXPECT_EQ(console(), long_text + ".");
}

TEST_F(ConsoleTest, PutLineEndsWithCrLfAndTranslatesInnerNewlines) {
  PutLine("one\ntwo");
  EXPECT_EQ(console(), "one\r\ntwo\r\n");
  EXPECT_EQ(Row(0), "one");
  EXPECT_EQ(Row(1), "two");
  // The inner newline and the added line end each move the cursor down one row.
  EXPECT_EQ(pc().video.CursorRow(), 2);
}

// Unlike Print and PutLine, it puts no CR before the newline.
TEST_F(ConsoleTest, WriteConsoleIsRaw) {
  WriteConsole("a\nb");
  EXPECT_EQ(console(), "a\nb");
}

TEST_F(ConsoleTest, ReadLineEchoesAndEndsAtEnter) {
  Type("Петров 7А"_cp866);
  Press(machine::kKeyEnter);
  // One byte more than the capacity passed to ReadLine, for the terminator.
  char line[38] = {};
  EXPECT_EQ(ReadLine(line, 37), 9);
  EXPECT_EQ(std::string(line), std::string("Петров 7А"_cp866));
  EXPECT_EQ(console(), std::string("Петров 7А"_cp866) + "\r\n");
  EXPECT_EQ(Row(0), std::string("Петров 7А"_cp866));
  EXPECT_EQ(pc().video.CursorRow(), 1);
}

TEST_F(ConsoleTest, PutBackKeyIsTheFirstCharacterEchoedAndEditable) {
  pc().keyboard.Push(0x0332);  // typed ahead: the put-back key replaces it
  PutBackKey(0x0231);          // '1'
  Press(machine::kKeyBackspace);
  Type("45");
  Press(machine::kKeyEnter);
  char line[8] = {};
  EXPECT_EQ(ReadLine(line, 7), 2);
  EXPECT_STREQ(line, "45");
  // Backspace wipes the echoed 1 by stepping back, writing a blank and stepping back again. The 2
  // typed ahead never appears.
  EXPECT_EQ(console(), "1\b \b45\r\n");
  EXPECT_EQ(Row(0), "45");
}

TEST_F(ConsoleTest, ReadLineRefusesControlBytesAndEsc) {
  // Each of these keys reaches the program but never the line.
  const machine::KeyCode refused[] = {0x011B, 0x0F09, 0x1C0A, 0x2C1A,
                                      0x0E7F, 0x4800, 0x3B00, 0x0000};
  Type("a");
  // Pressed between two accepted letters, so a key that slipped through would show up in the line
  // or the echo.
  for (const machine::KeyCode key : refused) Press(key);
  Type("b");
  Press(machine::kKeyEnter);
  char line[8] = {};
  EXPECT_EQ(ReadLine(line, 7), 2);
  EXPECT_STREQ(line, "ab");
  EXPECT_EQ(console(), "ab\r\n");
}

TEST_F(ConsoleTest, ReadLineBeepsBeyondCapacityAndBackspaceStopsAtTheStart) {
  Press(machine::kKeyBackspace);
  Type("abcd");
  Press(machine::kKeyBackspace);
  Type("xy");
  Press(machine::kKeyEnter);
  char line[4] = {};
  // The counter keeps running, so only the difference belongs to this call.
  const int bells_before = pc().video.bells;
  EXPECT_EQ(ReadLine(line, 3), 3);
  EXPECT_STREQ(line, "abx");
  // The first Backspace finds nothing to erase and stays silent. The d finds the line full at 3
  // and rings, Backspace frees a place for x, and y rings again.
  EXPECT_EQ(console(), "abc\a\b \bx\a\r\n");
  EXPECT_EQ(pc().video.bells - bells_before, 2);
}

// With the key queue empty ReadLine does not wait but ends the program by throwing ProcessExit
// with code 3.
TEST_F(ConsoleTest, ReadLineWithoutKeysEndsTheRun) {
  char line[4] = {};
  try {
    ReadLine(line, 3);
    FAIL() << "no exit";
  } catch (const machine::ProcessExit& exit) {
    EXPECT_EQ(exit.code, 3);
  }
}

}  // namespace
}  // namespace kv::platform
