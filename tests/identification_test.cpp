// SPDX-License-Identifier: Apache-2.0
#include "candidate/identification.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "common/cp866.h"
#include "platform/dos_files.h"
#include "platform/keyboard.h"
#include "state/test_parameters.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/station_files.h"

namespace kv::program {
namespace {

using kv::testing::files::Count;

using namespace kv::literals;
using kv::testing::files::ReadBytes;
using kv::testing::files::WriteBytes;

// Checks identification inside the test process: number entry, lookup in the persons list, the
// confirmation, the typed name and the registration of new candidates. A test queues every key
// first, then calls the function, which reads the keys and leaves its result in the globals
// PersonalNumber, CandidateName and Persons, in the console text and in the list file. The fixture
// makes a temporary folder the current one, so list names need no path. Texts and files are
// compared in code page 866, where a letter is one byte.
constexpr machine::KeyCode kCtrlZ = 0x2C1A;
// The low byte, 0x7F, lies above the blank, so a test for codes below 0x20 alone would let it into
// a name.
constexpr machine::KeyCode kCtrlBackspace = 0x0E7F;

class IdentificationTest : public kv::testing::ProgramTest {
 protected:
  IdentificationTest() : folder_(kv::testing::MakeTempFolder()) {
    // The code under test opens the list by the bare name in Persons, so the folder must be
    // current before anything is looked up.
    platform::SetCurrentFolder(folder_);
  }
  ~IdentificationTest() override { std::filesystem::remove_all(folder_); }

  // Keys as UTF-8 text; '\r' is Enter, '\x1b' Esc, '\x01' the keypad's
  // Enter, '\t' Tab, '\b' Backspace, '\x1a' Ctrl-Z.
  void Keys(std::string_view utf8) {
    // Converted first, so that the loop sees one byte per letter and makes one key press of it.
    const std::string keys = kv::text::Utf8ToCp866(utf8).value();
    for (const char c : keys) {
      switch (c) {
        case '\r':
          Press(machine::kKeyEnter);
          break;
        case '\x1b':
          Press(machine::kKeyEsc);
          break;
        case '\x01':
          Press(machine::kKeyKeypadEnter);
          break;
        case '\t':
          Press(machine::kKeyTab);
          break;
        case '\b':
          Press(machine::kKeyBackspace);
          break;
        case '\x1a':
          Press(kCtrlZ);
          break;
        default:
          Type(std::string_view(&c, 1));
      }
    }
  }

  std::filesystem::path File(const char* name) const { return folder_ / name; }
  // Sets both halves of a list: the bytes on disk and the name in Persons. Persons gets the bare
  // name, not the path.
  void UseList(const char* name, std::string_view bytes) {
    WriteBytes(File(name), bytes);
    std::strcpy(Persons, name);
  }

  std::filesystem::path folder_;
};

TEST(NumberValueTest, ReadsSignAndDigitsReducedTo16Bits) {
  struct Case {
    const char* text;
    std::int16_t value;
  };
  // The value wraps at 65536: 70000 - 65536 = 4464, and 99999 - 131072 = -31073. Reading stops at
  // the first character that is no digit, and a sign not directly followed by a digit gives 0.
  const Case cases[] = {
      {"12345", 12345},  {"   12", 12},     {"\t\n\v\f\r 9", 9}, {"+7", 7},
      {"-5", -5},        {"4x", 4},         {"0042", 42},        {"", 0},
      {"abc", 0},        {"+-3", 0},        {"- 3", 0},          {"32767", 32767},
      {"32768", -32768}, {"65535", -1},     {"65536", 0},        {"65537", 1},
      {"70000", 4464},   {"99999", -31073}, {"1234567890", 722}, {"12.\tName", 12},
  };
  for (const Case& c : cases) EXPECT_EQ(NumberValue(c.text), c.value) << '"' << c.text << '"';
}

TEST_F(IdentificationTest, NumberEntryKeepsFiveCharactersAndRefusesNonPositive) {
  struct Case {
    const char* keys;
    std::int16_t number;
    std::size_t refusals;
  };
  // In "   1234" three blanks and two digits fill the five places, which leaves 12. The line of
  // four numbers gives -32768, -1 and -31073, each refused, and then 65537, which wraps to 1 and
  // is accepted. 70000 is accepted as 4464, since the check sees the wrapped value.
  const Case cases[] = {
      {"12345678\r", 12345, 0},                   // only five characters count
      {"   1234\r", 12, 0},                       // blanks are among the five
      {"4x\r", 4, 0},           {"\r7\r", 7, 1},  // Enter first: an empty line
      {"0\r-5\r+5\r", 5, 2},    {"32768\r65535\r99999\r65537\r", 1, 3},
      {"70000\r", 4464, 0},     {"9\b3\r", 3, 0},  // the first key is editable
  };
  for (const Case& c : cases) {
    // Refusals are counted in the console text, so each case starts with an empty one.
    console().clear();
    Keys(c.keys);
    EXPECT_EQ(ReadPersonalNumber(), c.number) << c.keys;
    EXPECT_EQ(Count(console(), "Номер набран неверно! Повторите ввод :"_cp866), c.refusals)
        << c.keys;
    // A key left over would be read by the next case.
    EXPECT_TRUE(host().keys.empty()) << c.keys;
  }
}

TEST_F(IdentificationTest, FirstKeyIsEchoedAsTheLinesFirstCharacter) {
  Keys("7\b8\r");
  EXPECT_EQ(ReadPersonalNumber(), 8);
  // Position 0 shows two things: the key that ended the wait is not lost, and nothing is printed
  // ahead of it, the prompt being printed elsewhere.
  EXPECT_EQ(console().find('7'), 0u) << console();
}

TEST_F(IdentificationTest, NumberLineKeepsTwentyNineCharacters) {
  Keys(std::string(35, '1') + "\r");
  EXPECT_EQ(ReadPersonalNumber(), 11111);
  // Of 35 typed digits 29 are echoed, while the value still comes from the first five. The two
  // limits are separate.
  EXPECT_EQ(Count(console(), "1"), 29u);
}

TEST_F(IdentificationTest, WaitFirstKeyConsumesEscAndPutsOtherKeysBackAlone) {
  Press(machine::kKeyEsc);
  // Esc is reported as -1 and taken from the queue, so no later prompt sees it. Any other first
  // key gives 0 and stays to be read as the line's first character.
  EXPECT_EQ(WaitFirstKey(), -1);
  EXPECT_FALSE(platform::KeyReady());

  // Keys typed ahead of the first are dropped.
  pc().keyboard.Push(0x1E61);
  pc().keyboard.Push(0x3062);
  pc().keyboard.Push(0x2E63);
  EXPECT_EQ(WaitFirstKey(), 0);
  // Three keys were waiting. The one left is 0x1E61, the first pushed; the two behind it are gone.
  EXPECT_EQ(pc().keyboard.Count(), 1);
  EXPECT_EQ(platform::ReadKey(), 0x1E61);
}

// A candidate found in the list and confirmed: name taken from the line,
// the list left as it was, no good-luck text.
TEST_F(IdentificationTest, ListLookupOffersTheNameBehindTheSeparatorRun) {
  struct Case {
    const char* label;
    std::string_view list;
    std::string_view keys;
    std::int16_t number;
    std::string_view name;
    std::size_t offers;
  };
  // The name starts behind the leading run of digits, full stops, blanks and tabs. So "7. 11Б
  // Петров" loses the 11 as well, and "+12 Бобров" loses nothing, because the plus sign ends the
  // run at once. Some key strings are split in two because a hexadecimal escape would swallow a
  // digit that follows it.
  const Case cases[] = {
      {"plus sign", "1.\tАнов\r\n+12 Бобров\r\n\x1A"_cp866, "12\r\r", 12, "+12 Бобров"_cp866, 1},
      {"group digits first", "7. 11Б Петров\r\n"_cp866, "7\r\r", 7, "Б Петров"_cp866, 1},
      {"empty name part", "3.\tИванов\r\n5.\t\r\n\x1A"_cp866, "5\r\r", 5, "", 1},
      {"tabs become blanks", "3.\tИванов\tИван\r\n"_cp866, "3\r\r", 3, "Иванов Иван"_cp866, 1},
      {"long name cut", "6. Константинопольский-Старорусский Александр\r\n"_cp866, "6\r\r", 6,
       "Константинопольский-Старорусский Алек"_cp866, 1},
      {"number reduced", "65537. Сидоров\r\n"_cp866, "1\r\r", 1, "Сидоров"_cp866, 1},
      {"last line without line end", "1. Ан\r\n9. Лев"_cp866, "9\r\r", 9, "Лев"_cp866, 1},
      {"same number twice", "4. Первый\r\n4. Второй\r\n"_cp866, "4\rx4\r\r", 4, "Первый"_cp866, 2},
      {"rescan after refusal", "1. Аа\r\n2. Бб\r\n"_cp866,
       "2\r\x1b"
       "1\r\r",
       1, "Аа"_cp866, 2},
      {"keypad Enter refuses", "8. Ким\r\n"_cp866,
       "8\r\x01"
       "8\r\r",
       8, "Ким"_cp866, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    console().clear();
    UseList("list.nam", c.list);
    Keys(c.keys);
    EXPECT_EQ(IdentifyCandidate(), 0);
    EXPECT_EQ(PersonalNumber, c.number);
    EXPECT_EQ(std::string_view(CandidateName), c.name);
    // Each scan that finds the number makes one offer. The last offer is confirmed, so there is
    // one refusal text fewer than offers.
    EXPECT_EQ(Count(console(), "Нажмите <Ввод> если это верно."_cp866), c.offers);
    EXPECT_EQ(Count(console(), "Если вы ошиблись номером - введите его заново."_cp866),
              c.offers - 1);
    EXPECT_EQ(console().find("ЖЕЛАЮ"_cp866), std::string::npos);
    // A candidate who is already listed is not registered, so the file must not change.
    EXPECT_EQ(ReadBytes(File("list.nam")), c.list);
    EXPECT_TRUE(host().keys.empty());
  }
}

TEST_F(IdentificationTest, OfferedNameIsPrintedInFullAndStoredCut) {
  UseList("list.nam", "6. Константинопольский-Старорусский Александр\r\n"_cp866);
  Keys("6\r\r");
  ASSERT_EQ(IdentifyCandidate(), 0);
  // The question shows the name in full; the cut to 37 characters applies to what is stored in
  // CandidateName.
  EXPECT_NE(console().find("Вы Константинопольский-Старорусский Александр ?"_cp866),
            std::string::npos);
}

TEST_F(IdentificationTest, EveryScannedLineIsShownBeforeTheOffer) {
  std::string list;
  std::string shown;
  // Thirty lines are more than a screen of 25 rows holds, and the console text must still have
  // them all, in order and without a gap.
  for (int i = 1; i <= 30; ++i) {
    const std::string line = std::to_string(i) + ". Person " + std::to_string(i);
    list += line + "\r\n";
    shown += line + "\r\n";
  }
  UseList("list.nam", list);
  Keys("30\r\r");
  ASSERT_EQ(IdentifyCandidate(), 0);
  const std::size_t lines_at = console().find(shown);
  ASSERT_NE(lines_at, std::string::npos);
  EXPECT_LT(lines_at, console().find("Вы Person 30 ?"));
  EXPECT_EQ(std::string_view(CandidateName), "Person 30");
}

TEST_F(IdentificationTest, LinesWithoutALeadingNumberNeverMatch) {
  // The number must lead the line. By the rules of NumberValue this line is worth 0, a number that
  // the entry refuses, so no candidate can match it.
  UseList("list.nam", "Иванов 12\r\n\x1A"_cp866);
  Keys("12\rКим\r\x1b");
  EXPECT_EQ(IdentifyCandidate(), 0);
  EXPECT_EQ(Count(console(), "Нажмите <Ввод>"_cp866), 0u);
  EXPECT_EQ(std::string_view(CandidateName), "Ким"_cp866);
}

TEST_F(IdentificationTest, EscAtEachPoint) {
  struct Case {
    const char* label;
    std::string_view keys;
    std::int16_t result;
  };
  // The result is -1 while there is no name yet and 0 once there is one. An empty name counts as
  // leaving, like Esc. At the confirmation Esc is merely a refusal and the number is asked for
  // again; at the good-luck text it skips the registration but the test still starts.
  const Case cases[] = {
      {"number prompt", "\x1b", -1},
      {"number prompt after a refusal", "\r\x1b", -1},
      {"new number after a refused name", "8\rx\x1b", -1},
      {"confirmation only refuses",
       "8\r\x1b"
       "8\r\r",
       0},
      {"name prompt", "5\r\x1b", -1},
      {"empty name", "5\r\r", -1},
      {"good-luck text skips registration", "5\rКим\r\x1b", 0},
  };
  const std::string_view list = "8. Ким\r\n\x1A"_cp866;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    UseList("list.nam", list);
    Keys(c.keys);
    EXPECT_EQ(IdentifyCandidate(), c.result);
    EXPECT_EQ(ReadBytes(File("list.nam")), list);
    EXPECT_TRUE(host().keys.empty());
  }
  // The list is closed on every path: nothing keeps a handle.
  EXPECT_EQ(platform::CloseHandle(5), -1);
}

TEST_F(IdentificationTest, PromptsKeepTheirSpacingAndLatinLetters) {
  Keys("5\rКим\r\x1b");
  ASSERT_EQ(IdentifyCandidate(), 0);
  const std::string& out = console();
  // Bytes are spelled out because Latin and Cyrillic letters of the same shape cannot be told
  // apart in the source. Position 0 also pins the line break ahead of the prompt.
  EXPECT_EQ(out.find("\r\n\x8f\xae\xa6\xa0\xab\xe3\xa9\xe1\xe2\xa0, "), 0u);  // "\nПожалуйста, "
  // "и", two blanks, Latin N (0x4E), a blank, "группы?:".
  EXPECT_NE(
      out.find(
          "\x82\xa0\xe8\xa0 \x94\xa0\xac\xa8\xab\xa8\xef \xa8  N \xa3\xe0\xe3\xaf\xaf\xeb?:\r\n"),
      std::string::npos);
  // Taking data() gives a C string, which can be added to a std::string. The twelve blanks before
  // the full stop are part of the text.
  EXPECT_NE(out.find("ЖЕЛАЮ ВАМ УДАЧИ !"_cp866.data() + std::string(12, ' ') + "."),
            std::string::npos);
  EXPECT_NE(out.find("    \x8d\x80\x86\x8c\x88\x92\x85 <ESC>    \r\n"), std::string::npos);
}

TEST_F(IdentificationTest, MissingListIsReportedAndCreatedByRegistration) {
  std::strcpy(Persons, "new.nam");
  // The "x" answers the good-luck text. Any key but Esc would do here, and it is what makes the
  // registration happen.
  Keys("42\rИванов\rx");
  EXPECT_EQ(IdentifyCandidate(), 0);
  EXPECT_NE(console().find("\t!\t!\tОшибка!"_cp866), std::string::npos);
  EXPECT_NE(console().find("Не найден файл-список : new.nam"_cp866), std::string::npos);
  // The lookup reports the missing file and goes on; the file is created later, by the
  // registration, with the number right-aligned in five places.
  EXPECT_EQ(ReadBytes(File("new.nam")), "   42.\tИванов\r\n\x1A"_cp866);
}

TEST_F(IdentificationTest, RegistrationReplacesTheEndMarkOfAnExistingList) {
  UseList("list.nam", "1. Ан\r\n\x1A"_cp866);
  Keys("2\rБорис\rx");
  EXPECT_EQ(IdentifyCandidate(), 0);
  // Every line read is shown, the empty one before the end mark too.
  EXPECT_NE(console().find("1. Ан\r\n\r\nВаша"_cp866), std::string::npos);
  // The new line starts where 0x1A stood, and a new mark follows it. Appending behind the old mark
  // would hide the entry from the next scan.
  EXPECT_EQ(ReadBytes(File("list.nam")), "1. Ан\r\n    2.\tБорис\r\n\x1A"_cp866);
}

TEST_F(IdentificationTest, ListWithoutEndMarkNearItsEndGrowsAtItsEnd) {
  // An end mark 600 bytes before the end stays where it is.
  std::string list = "1. Ан\r\n\x1A"_cp866.data();
  // Sixty lines of 11 bytes put 660 bytes behind the mark, so it is too far from the end to be
  // taken for the list's end mark. The entry goes to the very end, and the old bytes all stay.
  for (int i = 0; i < 60; ++i) list += "Note ....\r\n";
  UseList("list.nam", list);
  Keys("31000\rКим\rx");
  EXPECT_EQ(IdentifyCandidate(), 0);
  EXPECT_EQ(ReadBytes(File("list.nam")), list + "31000.\tКим\r\n\x1A"_cp866.data());
}

// A registration line never joins the list's last line: what that line
// lacks of its CR LF comes first, and the next lookup finds both.
TEST_F(IdentificationTest, RegistrationCompletesALastLineWithoutItsLineEnd) {
  struct Case {
    std::string list;
    std::string grown;
  };
  // What is missing depends on the last bytes. A bare name gets CR LF, a name ending in CR gets
  // just the LF, and one ending in a lone LF gets a full CR LF, since LF alone is no line end
  // here. An end mark is taken off first.
  for (const Case& c : {
           Case{"101 Иванов Иван", "101 Иванов Иван\r\n  555.\tКим\r\n\x1A"},
           Case{"101 Иванов Иван\x1A", "101 Иванов Иван\r\n  555.\tКим\r\n\x1A"},
           Case{"101 Иванов Иван\r", "101 Иванов Иван\r\n  555.\tКим\r\n\x1A"},
           Case{"101 Иванов Иван\n", "101 Иванов Иван\n\r\n  555.\tКим\r\n\x1A"},
       }) {
    UseList("list.nam", *text::Utf8ToCp866(c.list));
    Keys("555\rКим\rx");
    EXPECT_EQ(IdentifyCandidate(), 0);
    EXPECT_EQ(ReadBytes(File("list.nam")), *text::Utf8ToCp866(c.grown));
  }
  // The file is still the one from the last case, the lone LF, and the entry written there is
  // found again and offered.
  Keys("555\r\r");
  EXPECT_EQ(IdentifyCandidate(), 0);
  EXPECT_STREQ(CandidateName, "Ким"_cp866.data());
}

TEST_F(IdentificationTest, FirstRegistrationWithoutListNamesStudentsNam) {
  Keys("42\rИванов\rx");
  EXPECT_EQ(IdentifyCandidate(), 0);
  // With no list named, the registration picks this name and leaves it in Persons, which is how
  // the next candidate's lookup finds the file.
  EXPECT_STREQ(Persons, "students.nam");
  EXPECT_EQ(ReadBytes(File("students.nam")), "   42.\tИванов\r\n\x1A"_cp866);

  // The next candidate is looked up there, and a new one joins the list.
  Keys("42\r\r");
  EXPECT_EQ(IdentifyCandidate(), 0);
  EXPECT_EQ(std::string_view(CandidateName), "Иванов"_cp866);
  Keys("7\rПетров\rx");
  EXPECT_EQ(IdentifyCandidate(), 0);
  // The second registration grows the same file: the first entry stays and the end mark moves
  // behind the new one.
  EXPECT_EQ(ReadBytes(File("students.nam")), "   42.\tИванов\r\n    7.\tПетров\r\n\x1A"_cp866);
}

TEST_F(IdentificationTest, EscAtGoodLuckTextCreatesNothing) {
  Keys("42\rИванов\r\x1b");
  EXPECT_EQ(IdentifyCandidate(), 0);
  // The default name is set by the registration and not by the lookup, so skipping the
  // registration leaves Persons empty as well as the folder.
  EXPECT_STREQ(Persons, "");
  EXPECT_FALSE(std::filesystem::exists(File("students.nam")));
}

TEST_F(IdentificationTest, ListThatCannotBeCreatedStillLetsTheTestStart) {
  // The folder "absent" does not exist, so the file cannot be created. That is reported on the
  // console, but the result is 0 and the typed name is kept.
  std::strcpy(Persons, "absent\\list.nam");
  Keys("42\rИванов\rx");
  EXPECT_EQ(IdentifyCandidate(), 0);
  EXPECT_NE(console().find("Не могу открыть файл-список \r\n"_cp866), std::string::npos);
  EXPECT_EQ(std::string_view(CandidateName), "Иванов"_cp866);
}

// A list with NUL bytes is not a text file (a library named by mistake,
// say): neither searched nor written, and the candidate types a name.
TEST_F(IdentificationTest, ListWithNulBytesIsNeitherSearchedNorWritten) {
  std::string list = "   42.\tИванов"_cp866.data();
  // The length is given because the bytes begin with a NUL, at which a C string would end and add
  // nothing.
  list += std::string("\0\x01\xFF", 3) + std::string(700, 'x');  // no line end anywhere
  UseList("list.nam", list);
  Keys("42\rПетров\rx");
  // Number 42 does stand in the first line, yet it is not offered: the damage rules out the whole
  // file, and the candidate types a name instead.
  EXPECT_EQ(IdentifyCandidate(), 0);
  EXPECT_EQ(std::string_view(CandidateName), "Петров"_cp866);
  EXPECT_EQ(Count(console(), "Файл-список list.nam испорчен: в нём есть нулевые байты\r\n"_cp866),
            2u);  // at the lookup and at the registration
  EXPECT_EQ(console().find("Вы "_cp866), std::string::npos);
  EXPECT_EQ(ReadBytes(File("list.nam")), list);
}

// Only what a scan reads counts: NUL bytes behind the end mark, or as the
// byte dropped behind a CR, are no damage.
TEST_F(IdentificationTest, NulBytesTheScanNeverReadsChangeNothing) {
  // Fifteen bytes: six of the first line, four of "2. B", the CR, the NUL behind it, the end mark
  // and two more NULs. The length is given because of the NULs inside.
  const std::string list("1. A\r\n2. B\r\0\x1A\0\0", 15);
  UseList("list.nam", list);
  Keys("2\r\r");
  EXPECT_EQ(IdentifyCandidate(), 0);
  EXPECT_STREQ(CandidateName, "B");
  Keys("3\rC\rx");
  EXPECT_EQ(IdentifyCandidate(), 0);
  EXPECT_EQ(console().find("испорчен"_cp866), std::string::npos) << console();
  // The first twelve bytes stay, up to the NUL dropped behind the CR. The new line replaces the
  // end mark and the bytes after it, and no CR LF is added, because the CR with its dropped byte
  // already ends the line.
  EXPECT_EQ(ReadBytes(File("list.nam")), list.substr(0, 12) + "    3.\tC\r\n\x1A");
}

TEST_F(IdentificationTest, TypedNameCarriesNoControlCharacters) {
  // Tab, Ctrl-Z and Ctrl-Backspace are typed within or after the name and must all be dropped. A
  // stored 0x1A would act as an end mark in the middle of the list, and a tab is the separator
  // after the number.
  Keys("42\rИв\tан\x1a");
  Press(kCtrlBackspace);
  Keys("\rx");
  EXPECT_EQ(IdentifyCandidate(), 0);
  EXPECT_EQ(std::string_view(CandidateName), "Иван"_cp866);
  EXPECT_EQ(ReadBytes(File("students.nam")), "   42.\tИван\r\n\x1A"_cp866);
}

TEST_F(IdentificationTest, TypedNameIsCutAtThirtySevenCharacters) {
  Keys("42\r" + std::string(50, 'A') + "\rx");
  EXPECT_EQ(IdentifyCandidate(), 0);
  // Fifty letters are typed and 37 are kept, the same limit that applies to a name taken from the
  // list.
  EXPECT_EQ(std::string_view(CandidateName), std::string(37, 'A'));
}

}  // namespace
}  // namespace kv::program
