// SPDX-License-Identifier: Apache-2.0
#include "tools/station/class_list_import.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/machine_fixture.h"
#include "tests/support/station_files.h"
#include "tests/support/station_run.h"

namespace kv::tools {
namespace {

using kv::testing::RunProgram;
using kv::testing::files::Cp;
using kv::testing::files::ReadBytes;
using kv::testing::files::WriteBytes;

// Tests the import of class lists from text and spreadsheets into the station's persons list, at
// two levels. The ClassListImport tests call the library in memory through FromText and FromRows,
// which gather the persons, mistakes and warnings in one Imported; ListBytes then gives the bytes
// of the list. The ClassListRunTest tests run the real kvaltool in a temporary folder and check
// its exit code, its messages and the files it leaves. Expected lists are code page 866 text with
// CR LF line ends and a closing 0x1A byte. The fixture files must be present in this folder.
const std::filesystem::path kFixtures = std::filesystem::path(KV_TESTS_DIR) / "class_lists";

// Ends each diagnostic with a line break. No diagnostics give an empty string, which is how the
// tests recognise an import without mistakes or warnings.
std::string Joined(const common::Diagnostics& lines) {
  std::string all;
  for (const common::Diagnostic& line : lines) all += common::Text(line) + "\n";
  return all;
}

// An import as the tests read it: the persons, or the mistakes; the
// warnings heard along the way. Each mistake and warning is a line.
struct Imported {
  std::optional<PersonsImport> list;
  std::string errors;
  std::string warnings;
};

Imported Heard(const std::function<common::Outcome<PersonsImport>(const common::Notes&)>& import) {
  Imported imported;
  common::Diagnostics warnings;
  // The callback writes to the local warnings while the import runs, so they are complete once
  // this call has returned.
  common::Outcome<PersonsImport> list =
      import([&warnings](const common::Diagnostic& warning) { warnings.push_back(warning); });
  // The diagnostics are read before list is moved from below.
  imported.errors = Joined(list.diagnostics());
  imported.warnings = Joined(warnings);
  // After a refused import the optional stays empty, and the errors tell why.
  if (list) imported.list = std::move(list).value();
  return imported;
}

// The file name only labels the messages; the list itself comes from text, and the tests create no
// such file.
Imported FromText(std::string_view text, const std::string& file,
                  const ClassListOptions& options = {}) {
  return Heard(
      [&](const common::Notes& notes) { return ImportPersons(text, file, options, notes); });
}

// Rows bring their own line numbers, so messages can point at a sheet row even where empty rows
// were left out.
Imported FromRows(const std::vector<SheetRow>& rows, const std::string& file,
                  const ClassListOptions& options = {}) {
  return Heard(
      [&](const common::Notes& notes) { return ImportPersonsRows(rows, file, options, notes); });
}

// A refused import and a failed conversion both give an empty string. No expected list is empty,
// since each ends in 0x1A, so either failure shows up in the comparison.
std::string ListBytes(const Imported& imported) {
  if (!imported.list) return "";
  const common::Outcome<MergedList> merged =
      PersonsListBytes(*imported.list, nullptr, "", [](const common::Diagnostic&) {});
  return merged ? merged->bytes : "";
}

class ClassListRunTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so every test starts in an empty folder. The
  // destructor removes it even when an ASSERT leaves the test early.
  ClassListRunTest() : folder_(kv::testing::MakeTempFolder()) {}
  ~ClassListRunTest() override { std::filesystem::remove_all(folder_); }

  // Runs the tool with folder_ as its working directory, so relative names such as plain.nam are
  // read and written there.
  kv::testing::ProcessResult Import(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {KV_KVALTOOL_BINARY, "persons", "import"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // The tests compare message texts, so the language must not depend on the machine. An empty
    // LC_ALL counts as unset and lets LANG decide.
    return RunProgram(argv, folder_, {{"LANG", "C.UTF-8"}, {"LC_ALL", ""}, {"LANGUAGE", ""}});
  }

  std::filesystem::path folder_;
};

// One class as a school journal exports it (tests/class_lists/make_fixtures.py
// wrote the files): a header №, Фамилия, Имя, Отчество, Класс, two pupils
// of one name.
TEST_F(ClassListRunTest, TheJournalsExportIsTakenInEachEncodingAndSpreadsheetFormat) {
  // Numbers are right-aligned to five columns before the dot, so 1 takes four leading blanks and
  // 12 takes three.
  const std::string expected =
      Cp("    1. Алексеев Пётр Иванович\r\n    2. Борисова Анна Сергеевна\r\n"
         "    3. Иванов Иван\r\n    4. Иванов Иван\r\n\x1A");
  const std::string with_class =
      Cp("    1. Алексеев Пётр Иванович 8А\r\n    2. Борисова Анна Сергеевна 8А\r\n"
         "    3. Иванов Иван 8Б\r\n    4. Иванов Иван 8Б\r\n\x1A");
  const struct {
    const char* file;
    const char* read_as;
  } cases[] = {
      {"journal-utf8-bom.csv", "UTF-8"},
      {"journal-utf8.csv", "UTF-8"},
      {"journal-windows-1251.csv", "Windows-1251"},
      {"journal-cp866.txt", "CP866"},
      {"journal.xlsx", "XLSX"},
      {"journal.ods", "ODS"},
      {"journal.xls", "XLS"},
  };
  for (const auto& c : cases) {
    const std::string source = (kFixtures / c.file).string();
    const auto plain = Import({source, "-o", "plain.nam"});
    ASSERT_EQ(plain.exit_code, 0) << c.file << "\n" << plain.output;
    EXPECT_EQ(ReadBytes(folder_ / "plain.nam"), expected) << c.file;
    EXPECT_NE(plain.output.find(source + ":5: \"Иванов Иван\" stands on line 4 too"),
              std::string::npos)
        << c.file << "\n"
        << plain.output;
    EXPECT_NE(plain.output.find("plain.nam: 4 persons (" + source + " read as " + c.read_as + ")"),
              std::string::npos)
        << c.file << "\n"
        << plain.output;

    const auto grouped = Import({source, "-o", "class.nam", "--with-class"});
    ASSERT_EQ(grouped.exit_code, 0) << c.file << "\n" << grouped.output;
    EXPECT_EQ(ReadBytes(folder_ / "class.nam"), with_class) << c.file;
    // A leftover file would let the next format pass without writing anything, and importing over
    // an existing list would merge with it.
    std::filesystem::remove(folder_ / "plain.nam");
    std::filesystem::remove(folder_ / "class.nam");
  }
  // The encoding given overrules the one found: the Windows-1251 file read
  // as code page 866 has no header the import knows, and the teacher sees why.
  const auto forced = Import(
      {(kFixtures / "journal-windows-1251.csv").string(), "-o", "f.nam", "--encoding=cp866"});
  EXPECT_EQ(forced.exit_code, 1) << forced.output;
  EXPECT_NE(forced.output.find(":2: the name \"1;└ыхъёххт;╧╕ЄЁ;╚трэютшў;8└\" holds a ';'"),
            std::string::npos)
      << forced.output;
  EXPECT_FALSE(std::filesystem::exists(folder_ / "f.nam"));
  const auto utf8 = Import(
      {(kFixtures / "journal-windows-1251.csv").string(), "-o", "u.nam", "--encoding=utf-8"});
  EXPECT_EQ(utf8.exit_code, 1);
  EXPECT_NE(utf8.output.find(":1: not UTF-8 text"), std::string::npos) << utf8.output;
  // An unknown encoding is a usage error with exit code 2, distinct from the 1 of a refused list;
  // x.csv does not even exist in the folder.
  EXPECT_EQ(Import({"x.csv", "-o", "u.nam", "--encoding=koi8-r"}).exit_code, 2);
}

TEST(ClassListImport, EachFormOfATextListGivesTheStationsFormat) {
  // The persons keep the order of the source: 12 stays ahead of 3.
  const std::string two = Cp("   12. Антонова Анна\r\n    3. Борисов, Борис\r\n\x1A");
  const std::string numbered = Cp("    1. Алексеев Пётр\r\n    2. Борисова Анна\r\n\x1A");
  ClassListOptions from_21;
  // This sets where counting starts for a list without numbers of its own: its two names become 21
  // and 22.
  from_21.first_number = 21;
  ClassListOptions with_class;
  with_class.with_class = true;
  const struct {
    const char* name;
    std::string text;
    std::string expected;
    ClassListOptions options = {};
  } cases[] = {
      {"tabs, LF", "12\tАнтонова Анна\n3\tБорисов, Борис\n", two},
      {"semicolons, CR LF, blanks", " 12 ; Антонова Анна \r\n\r\n3;Борисов, Борис\r\n", two},
      {"CSV with quotes", "number,name\r\n12,Антонова Анна\r\n3,\"Борисов, Борис\"\r\n,,\r\n", two},
      {"a Russian spreadsheet's CSV", "Number;Name;\n12;Антонова Анна;\n3;Борисов, Борис;\n", two},
      {"the station's own list", Cp("    1. Алексеев Пётр\r\n    2.\tБорисова Анна\r\n\x1A"),
       numbered},
      {"number and blank", "1 Алексеев Пётр\n2   Борисова Анна\n", numbered},
      {"№,ФИО", "№,ФИО\n1,Алексеев Пётр\n2,Борисова  Анна\n", numbered},
      {"number,name,class", "number,name,class\n1,Алексеев Пётр,8А\n2,Борисова Анна,8Б\n",
       numbered},
      {"Ф.И.О. and a column of its own",
       "Дата рождения;Ф.И.О.\n01.02.2010;Алексеев Пётр\n"
       "03.04.2010;Борисова Анна\n",
       numbered},
      {"Фамилия and Имя in another order", "Имя\tФамилия\nПётр\tАлексеев\nАнна\tБорисова\n",
       numbered},
      {"names alone", "Алексеев Пётр\n\nБорисова Анна;\n", numbered},
      {"names alone from 21", "Алексеев Пётр\nБорисова Анна\n",
       Cp("   21. Алексеев Пётр\r\n   22. Борисова Анна\r\n\x1A"), from_21},
      {"a header and names alone", "ФИО\nАлексеев Пётр\nБорисова Анна\n", numbered},
      {"class appended", "№;ФИО;Группа\n1;Алексеев Пётр;8А\n2;Борисова Анна;\n",
       Cp("    1. Алексеев Пётр 8А\r\n    2. Борисова Анна\r\n\x1A"), with_class},
  };
  for (const auto& c : cases) {
    const Imported list = FromText(c.text, "class.txt", c.options);
    // Comparing the errors first makes a failing case show the import's own message, not just an
    // empty list.
    EXPECT_EQ(list.errors, "") << c.name;
    EXPECT_EQ(ListBytes(list), c.expected) << c.name;
  }
}

TEST(ClassListImport, EveryMistakeIsNamedByLineAndNothingIsTaken) {
  const Imported list = FromText(
      "1\tИванов\n"
      "0\tНуль\n"
      "32768\tБольшой\n"
      "x;Сидоров\n"
      "1\tКим\n"
      "2;7Б Петров\n"
      "4\tЛи \xF0\x9F\x98\x80\n"
      "5\n"
      "6\t\n"
      "7\tАбвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВГДЕЁЖ\n"
      "8;Алексеев;Пётр;Иванович;8А\n"
      "9 Алексеев;Пётр\n"
      "10,Алексеев,Пётр\n",
      "class.txt");
  // Positions in a name count characters, not bytes: the emoji behind "Ли " is character 4,
  // although five bytes of UTF-8 stand before it.
  EXPECT_EQ(list.errors,
            "class.txt:2: \"0\" is no personal number (1 to 32767)\n"
            "class.txt:3: \"32768\" is no personal number (1 to 32767)\n"
            "class.txt:4: \"x\" is no personal number (1 to 32767)\n"
            "class.txt:5: number 1 stands already on line 1\n"
            "class.txt:6: the name \"7Б Петров\" begins with a digit or a dot, which the station "
            "takes for part of the number; write the group behind the name\n"
            "class.txt:7: the name \"Ли \xF0\x9F\x98\x80\": character 4 \"\xF0\x9F\x98\x80\" has "
            "no code page 866 letter\n"
            "class.txt:8: number 5 has no name\n"
            "class.txt:9: number 6 has no name\n"
            "class.txt:11: the name \"Алексеев;Пётр;Иванович;8А\" holds a ';' or a tab: a list "
            "of more columns than the number and the name needs a header line, e.g. "
            "№;Фамилия;Имя;Отчество;Класс\n"
            "class.txt:12: the name \"Алексеев;Пётр\" holds a ';' or a tab: a list of more "
            "columns than the number and the name needs a header line, e.g. "
            "№;Фамилия;Имя;Отчество;Класс\n"
            "class.txt:13: \"Алексеев,Пётр\" holds more fields than the number and the name: "
            "give the list a header line, e.g. №,Фамилия,Имя,Отчество,Класс, or the name in "
            "double quotes\n");
  EXPECT_EQ(list.warnings,
            "class.txt:10: the name \"Абвгдеёжзийклмнопрстуфхцчшщъыьэюя"
            "АБВГДЕЁЖ\" is cut to 37 characters: \"Абвгдеёжзийклмнопрстуфхцчшщъыьэюя"
            "АБВГ\"\n");
  EXPECT_FALSE(list.list);

  // The binary case passes its length of 13 to std::string because the text holds NUL bytes;
  // without the length, the string would end at the first one.
  const struct {
    const char* name;
    std::string text;
    std::string errors;
  } cases[] = {
      {"a delimiter inside a name under a header", "№,ФИО\n1,Иванов;Пётр\n2,Петров, Иван\n",
       "c.txt:2: the name \"Иванов;Пётр\" holds a ';' or a tab: a list of more columns than the "
       "number and the name needs a header line, e.g. №;Фамилия;Имя;Отчество;Класс\n"
       "c.txt:3: \"Иван\" stands behind the columns the header names; a delimiter inside a name "
       "needs the name in double quotes\n"},
      {"an empty field between the number and the name", "2\t\tИванов\n",
       "c.txt:1: the name \"\tИванов\" holds a ';' or a tab: a list of more columns than the "
       "number and the name needs a header line, e.g. №;Фамилия;Имя;Отчество;Класс\n"},
      {"a header alone", "\xEF\xBB\xBFnumber,name\r\n", "c.txt: the list holds no persons\n"},
      {"a quote left open", "number;name\n1;\"Иванов\n", "c.txt:2: a double quote is left open\n"},
      {"no number under a number column", "№;ФИО\n;Иванов\n",
       "c.txt:2: \"\" is no personal number (1 to 32767)\n"},
      {"binary", std::string("PK\x03\x04\0\0garbage", 13),
       "c.txt: the file holds NUL bytes: it is neither a text list nor a spreadsheet that "
       "kvaltool reads (.xlsx, .ods, .xls)\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FromText(c.text, "c.txt").errors, c.errors) << c.name;
  }
  ClassListOptions utf8;
  // Fixing the encoding rules out a guess at another one. In UTF-8 the byte 0xC8 needs a
  // continuation byte after it, and 0xCE is none.
  utf8.encoding = TextEncoding::Utf8;
  EXPECT_EQ(FromText("1\tИв\xC8\xCEнов\n", "c.txt", utf8).errors,
            "c.txt:1: not UTF-8 text; save the list as UTF-8 (in a spreadsheet: CSV UTF-8) or "
            "give its encoding with --encoding\n");
}

// A journal's export may carry a title above its header.
TEST(ClassListImport, TitlesAboveTheHeaderAreLeftOutWithAWarning) {
  const std::string expected = Cp("    1. Алексеев Пётр\r\n    2. Борисова Анна\r\n\x1A");
  const Imported text =
      FromText("Список 8А класса\n\n№;ФИО\n1;Алексеев Пётр\n2;Борисова Анна\n", "c.csv");
  EXPECT_EQ(ListBytes(text), expected) << text.errors;
  EXPECT_EQ(text.warnings, "c.csv:1: the lines above the header, 1 to 2, are left out as titles\n");
  // The empty row 2 is simply absent. The header still carries number 3, so the warning names the
  // same range as for the text.
  const std::vector<SheetRow> rows = {{1, {"Список 8А класса"}},
                                      {3, {"№", "ФИО"}},
                                      {4, {"1", "Алексеев Пётр"}},
                                      {5, {"2", "Борисова Анна"}}};
  const Imported sheet = FromRows(rows, "c.xlsx");
  EXPECT_EQ(ListBytes(sheet), expected) << sheet.errors;
  EXPECT_EQ(sheet.warnings,
            "c.xlsx:1: the lines above the header, 1 to 2, are left out as titles\n");
}

TEST(ClassListImport, SpreadsheetRowsUnderTheSameRules) {
  // The sheet row numbers 3 and 4 serve messages only; the personal numbers 12 and 3 come from the
  // first cells.
  const std::vector<SheetRow> numbered = {{3, {"12", "Антонова Анна"}},
                                          {4, {"3", "Борисов Борис"}}};
  EXPECT_EQ(ListBytes(FromRows(numbered, "c.xlsx")),
            Cp("   12. Антонова Анна\r\n    3. Борисов Борис\r\n\x1A"));
  // A line break inside a cell must become a blank, since in the station's list it would split one
  // person over two lines. With one column, the numbers are counted from 1.
  const std::vector<SheetRow> names = {{1, {"Антонова\nАнна"}}, {2, {"Борисов Борис"}}};
  EXPECT_EQ(ListBytes(FromRows(names, "c.xlsx")),
            Cp("    1. Антонова Анна\r\n    2. Борисов Борис\r\n\x1A"));
  // Without a header nothing tells whether the third cell belongs to the name, so the row is
  // refused instead of being joined.
  const std::vector<SheetRow> more = {{1, {"1", "Антонова", "Анна"}}};
  EXPECT_EQ(FromRows(more, "c.xlsx").errors,
            "c.xlsx:1: the row holds more cells than the number and the name: give the sheet a "
            "header row, e.g. №, Фамилия, Имя, Отчество, Класс\n");
}

TEST_F(ClassListRunTest, ADamagedSpreadsheetIsNamedAndNothingIsWritten) {
  std::string xlsx = ReadBytes(kFixtures / "journal.xlsx");
  // An .xlsx file is a ZIP archive with its directory at the end, so the first half has lost the
  // index of its parts.
  WriteBytes(folder_ / "cut.xlsx", xlsx.substr(0, xlsx.size() / 2));
  std::string xls = ReadBytes(kFixtures / "journal.xls");
  // The first 1024 bytes keep the 512-byte compound file header and 512 bytes more, so the file
  // still looks like an .xls at its start.
  WriteBytes(folder_ / "cut.xls", xls.substr(0, 1024));
  // A file on which libfreexl reads past its buffers (found by fuzzing).
  std::filesystem::copy_file(kFixtures / "damaged.xls", folder_ / "damaged.xls");
  for (const char* file : {"cut.xlsx", "cut.xls", "damaged.xls"}) {
    const auto refused = Import({file, "-o", "s.nam"});
    EXPECT_EQ(refused.exit_code, 1) << file;
    EXPECT_NE(refused.output.find(std::string(file) + ": "), std::string::npos) << refused.output;
    // A refusal must leave no empty or half-written list behind.
    EXPECT_FALSE(std::filesystem::exists(folder_ / "s.nam")) << file;
  }
}

// Importing again over the station's list keeps what the station wrote
// into it: the registrations of candidates not in the class list.
TEST_F(ClassListRunTest, ImportingOverAListKeepsItsRegistrationsAndTheOldFile) {
  // A tab behind the dot marks a registration made at the station, a blank marks an imported
  // person. So 40, 2 and 41 are registrations here, and 1 is not.
  const std::string old_list =
      Cp("    1. Алексеев Пётр\r\n   40.\tКим Ирина\r\n    2.\tБорисова Анна\r\n"
         "   41.\tЛи Анна\r\n\x1A");
  WriteBytes(folder_ / "students.nam", old_list);
  WriteBytes(folder_ / "class.csv", "№;ФИО\n1;Алексеев Пётр\n2;Борисова Анна\n3;Волков Иван\n");
  const auto merged = Import({"class.csv", "-o", "students.nam"});
  ASSERT_EQ(merged.exit_code, 0) << merged.output;
  // The class list comes first in its own order, then the kept registrations with their tabs.
  // Борисова is now written with a blank, as an imported person.
  EXPECT_EQ(ReadBytes(folder_ / "students.nam"),
            Cp("    1. Алексеев Пётр\r\n    2. Борисова Анна\r\n    3. Волков Иван\r\n"
               "   40.\tКим Ирина\r\n   41.\tЛи Анна\r\n\x1A"));
  // The backup holds the previous list byte for byte, including the registration that was dropped.
  EXPECT_EQ(ReadBytes(folder_ / "students.nam.bak"), old_list);
  EXPECT_NE(merged.output.find("students.nam:3: the registration of 2 Борисова Анна is dropped: "
                               "the class list holds it"),
            std::string::npos)
      << merged.output;
  EXPECT_NE(merged.output.find("2 registrations of the station kept; the old list is "
                               "students.nam.bak"),
            std::string::npos)
      << merged.output;

  // A registered number that the class list gives to someone else.
  WriteBytes(folder_ / "class.csv", "№;ФИО\n40;Волков Иван\n");
  // Taken after the first import, because the refused one must leave that merged list as it is.
  const std::string before = ReadBytes(folder_ / "students.nam");
  const auto refused = Import({"class.csv", "-o", "students.nam"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.output.find("students.nam:4: number 40 was registered at the station for "
                                "\"Ким Ирина\", and the class list gives it to \"Волков Иван\" "
                                "(line 2)"),
            std::string::npos)
      << refused.output;
  EXPECT_EQ(ReadBytes(folder_ / "students.nam"), before);
}

}  // namespace
}  // namespace kv::tools
