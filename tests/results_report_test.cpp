// SPDX-License-Identifier: Apache-2.0
#include "report/results_report.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "candidate/identification.h"
#include "common/cp866.h"
#include "library/task_library.h"
#include "machine/machine.h"
#include "memory/paragraph_allocator.h"
#include "platform/dos_files.h"
#include "platform/graphics_kernel.h"
#include "platform/keyboard.h"
#include "platform/session.h"
#include "state/test_parameters.h"
#include "state/test_state.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/station_files.h"
#include "tests/support/table_frame.h"

namespace kv::program {
namespace {

using kv::testing::files::Count;
using kv::testing::files::Cp;

using namespace kv::literals;
using kv::testing::files::ReadBytes;
using kv::testing::files::WriteBytes;

// The frame of every table, as the candidates and teachers know it.
const std::string kTop(kv::testing::kTableTop);
const std::string kHeading(kv::testing::kTableHeading);
// The end mark is the last byte of every expected table, so taking one byte off a table leaves the
// text alone.
const std::string kBottom = std::string(kv::testing::kTableBottom) + "\x1A";
// A filler is 11 columns wide, like a cell in kSheet, and has no closing bar either; kRowEnd
// closes the row after seven of them.
const std::string kFiller = Cp("║...│..│...");
const std::string kRowEnd = Cp("║\r\n");

// Candidate 42, Иванов, 9 of 14 in 123 s, thresholds 5/8/11, 2000-01-03.
const std::string kPersonal =
    Cp("║   42│Иванов                                4 │ 9 из 14 за 123 ceк │ 3/01/00║\r\n");

// Fourteen entries: correct, wrong and timed-out cells, and their text.
struct SheetEntry {
  // The first value is printed in the left field, the outcome in the middle one and the second
  // value on the right. For a time-out the text covers the last two fields, so the 30 of {12, 30,
  // kOutcomeTimeOut} appears nowhere.
  TaskResult result;
  const char* cell;
};
const SheetEntry kSheet[] = {
    {{0, 5, kOutcomeCorrect}, "║  0│Ok│  5"},
    {{12, 30, kOutcomeTimeOut}, "║ 12│#Bpeмя"},
    {{3, 17, 2}, "║  3│ 2│ 17"},
    {{999, 999, kOutcomeCorrect}, "║999│Ok│999"},
    {{7, 0, 0}, "║  7│ 0│  0"},
    {{45, 61, 11}, "║ 45│11│ 61"},
    {{100, 1, kOutcomeCorrect}, "║100│Ok│  1"},
    {{8, 9, kOutcomeTimeOut}, "║  8│#Bpeмя"},
    {{1, 2, 1}, "║  1│ 1│  2"},
    {{2, 3, kOutcomeCorrect}, "║  2│Ok│  3"},
    {{4, 4, 4}, "║  4│ 4│  4"},
    {{5, 5, kOutcomeCorrect}, "║  5│Ok│  5"},
    {{6, 60, kOutcomeTimeOut}, "║  6│#Bpeмя"},
    {{9, 99, 9}, "║  9│ 9│ 99"},
};
// Must equal the number of entries in kSheet, which the fixture and the forked stations index up
// to this bound.
constexpr std::int16_t kSheetEntries = 14;

// The report takes its data from program globals, so the constructor sets them all to the
// candidate of kPersonal and a test changes only what it is about. Table() builds the expected
// bytes without calling the report code.
class ResultsReportTest : public kv::testing::ProgramTest {
 protected:
  ResultsReportTest() : folder_(kv::testing::MakeTempFolder()) {
    // Output holds a relative name, so the current folder decides where the report lands; File()
    // looks in the same place.
    platform::SetCurrentFolder(folder_);
    ManyTask = kSheetEntries;
    // Thresholds for the marks 3, 4 and 5 in that order. The score of 9 reaches 8 but not 11,
    // which gives the mark 4 in kPersonal.
    MarkThreshold[0] = 5;
    MarkThreshold[1] = 8;
    MarkThreshold[2] = 11;
    // The sheet must be allocated before SetTaskResult fills it, with room for kTaskResultBytes
    // per entry.
    AnswerSheet = AllocParagraphs(kSheetEntries * kTaskResultBytes);
    for (std::int16_t i = 0; i < kSheetEntries; ++i) SetTaskResult(i, kSheet[i].result);
    PersonalNumber = 42;
    std::strcpy(CandidateName, "Иванов"_cp866.data());
    Score = 9;
    TestSeconds = 123;
    std::strcpy(Output, "results.txt");
  }
  ~ResultsReportTest() override { std::filesystem::remove_all(folder_); }

  // The table of the first count entries, as the candidate above has it.
  static std::string Table(int count) {
    // Seven cells make a row. For count 9 the first row closes after seven cells, and the second
    // has two cells and five fillers. For count 0 the bottom follows the heading directly.
    std::string table = kTop + kPersonal + kHeading;
    int column = 0;
    for (int i = 0; i < count; ++i) {
      table += Cp(kSheet[i].cell);
      if (++column == 7) {
        table += kRowEnd;
        column = 0;
      }
    }
    // After 7 or 14 cells the column is back at 0, so no row of fillers alone is added.
    if (column != 0) {
      for (; column < 7; ++column) table += kFiller;
      table += kRowEnd;
    }
    return table + kBottom;
  }

  std::filesystem::path File(const char* name) const { return folder_ / name; }

  std::filesystem::path folder_;
};

TEST_F(ResultsReportTest, TableBytesForEachRowShape) {
  // The counts cover no row, one full row, a row with a single cell, one with two, and two full
  // rows.
  for (const int count : {0, 7, 8, 9, 14}) {
    SCOPED_TRACE(count);
    // The report adds to a file that already exists, so the table of the previous count has to go
    // first.
    std::filesystem::remove(File("results.txt"));
    // ReportResults ends by waiting for a key at the good-bye prompt, so the answer is queued
    // before the call. Enter makes it return 0, Esc -1.
    Press(machine::kKeyEnter);
    EXPECT_EQ(ReportResults(static_cast<std::int16_t>(count)), 0);
    EXPECT_EQ(ReadBytes(File("results.txt")), Table(count));
  }
  // Nine tasks make eight lines: top, personal, three heading, two rows, bottom.
  EXPECT_EQ(Count(Table(9), "\r\n"), 8u);
}

TEST_F(ResultsReportTest, MixedLatinAndCyrillicLettersHaveTheirBytes) {
  Press(machine::kKeyEnter);
  // The first two entries are a correct and a timed-out one, so both kinds of cell text are in the
  // table.
  ReportResults(2);
  const std::string table = ReadBytes(File("results.txt"));
  // The bytes are spelled out because Latin and Cyrillic look-alikes can't be told apart in source
  // text: here Latin c and e come before a Cyrillic к.
  EXPECT_NE(table.find("\x63\x65\xAA \xB3"), std::string::npos);       // "ceк"
  EXPECT_NE(table.find(" \xA8\xA7 14 \xA7\xA0 "), std::string::npos);  // "из", "за"
  // Part of the heading: Latin "Bap", then a Latin O with a Cyrillic т, then three Cyrillic
  // letters, with frame bars between.
  EXPECT_NE(table.find("\xBA\x42\x61\x70\xB3\x4F\xE2\xB3\x82\xE0\xAC"), std::string::npos);
  EXPECT_NE(table.find("\xB3\x4F\x6B\xB3"), std::string::npos);                  // "Ok"
  EXPECT_NE(table.find("\xB3\x23\x42\x70\x65\xAC\xEF\xBA"), std::string::npos);  // "#Bpeмя"
}

TEST_F(ResultsReportTest, MarkFromThresholdsTriedFromMarkFiveDown) {
  struct Case {
    std::int16_t thresholds[3];
    std::int16_t score;
    char mark;
  };
  // Each rising threshold is tried at its exact value and one below it, as 12 gives '3' and 11
  // gives '2'.
  const Case cases[] = {
      {{12, 15, 18}, 0, '2'},
      {{12, 15, 18}, 11, '2'},
      {{12, 15, 18}, 12, '3'},
      {{12, 15, 18}, 14, '3'},
      {{12, 15, 18}, 15, '4'},
      {{12, 15, 18}, 17, '4'},
      {{12, 15, 18}, 18, '5'},
      {{12, 15, 18}, 20, '5'},
      // Not rising: reaching the mark 5 threshold is enough.
      {{12, 18, 15}, 15, '5'},
      {{12, 18, 15}, 14, '3'},
      {{20, 10, 5}, 5, '5'},
      {{20, 10, 5}, 4, '2'},
  };
  for (const Case& c : cases) {
    std::copy(std::begin(c.thresholds), std::end(c.thresholds), MarkThreshold);
    EXPECT_EQ(MarkDigit(c.score), c.mark) << c.thresholds[0] << ' ' << c.thresholds[1] << ' '
                                          << c.thresholds[2] << " score " << c.score;
  }
  // The mark stands in column 45 of the personal line.
  ManyTask = 20;
  // With 12/18/15 a score of 16 misses the 18 for mark 4 but reaches the 15 for mark 5, so the
  // line must show 5.
  Score = 16;
  MarkThreshold[0] = 12;
  MarkThreshold[1] = 18;
  MarkThreshold[2] = 15;
  Press(machine::kKeyEnter);
  ReportResults(0);
  const std::string table = ReadBytes(File("results.txt"));
  // CP866 has one byte per character, so byte offsets are columns. The 47 bytes run from the left
  // bar through the mark and the space after it.
  EXPECT_EQ(table.substr(kTop.size(), 47), Cp("║   42│Иванов                                5 "));
}

TEST_F(ResultsReportTest, PersonalLineFieldsAndWidthsThatGrow) {
  struct Case {
    std::int16_t number;
    const char* name;
    std::int16_t score;
    std::int16_t many;
    std::int16_t seconds;
    machine::CivilTime date;
    const char* line;
  };
  // The name is cut to 36 characters, so "Алек" loses its last letter, while numbers are never
  // cut: 1234 seconds or 100 из 120 push the rest of the line to the right. The day is padded with
  // a space, the month with a zero, and the year keeps two digits.
  const Case cases[] = {
      {32767,
       "Константинопольский-Старорусский Алек",
       14,
       14,
       999,
       {1991, 3, 5, 10, 0, 0, 0, 2},
       "║32767│Константинопольский-Старорусский Але  5 │14 из 14 за 999 ceк │ 5/03/91║\r\n"},
      {7,
       "Ким",
       0,
       1,
       1234,
       {1999, 12, 31, 23, 59, 0, 0, 5},
       "║    7│Ким                                   2 │ 0 из 1  за 1234 ceк │31/12/99║\r\n"},
      {1,
       "",
       100,
       120,
       5,
       {2025, 1, 1, 8, 0, 0, 0, 3},
       "║    1│                                      5 │100 из 120 за   5 ceк │ 1/01/25║\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The date in the personal line comes from the machine's clock, which is set here to make it
    // predictable.
    pc().clock.SetVirtual(c.date);
    PersonalNumber = c.number;
    std::strcpy(CandidateName, Cp(c.name).c_str());
    Score = c.score;
    ManyTask = c.many;
    TestSeconds = c.seconds;
    std::filesystem::remove(File("results.txt"));
    Press(machine::kKeyEnter);
    ReportResults(0);
    EXPECT_EQ(ReadBytes(File("results.txt")), kTop + Cp(c.line) + kHeading + kBottom);
  }
}

TEST_F(ResultsReportTest, ResultsFileAccumulatesTablesWithOneEndMark) {
  Press(machine::kKeyEnter);
  ReportResults(8);
  EXPECT_EQ(ReadBytes(File("results.txt")), Table(8));
  Press(machine::kKeyEnter);
  ReportResults(3);
  const std::string both = ReadBytes(File("results.txt"));
  // The second table starts on the end mark of the first and overwrites it, so only the mark of
  // the last table remains.
  EXPECT_EQ(both, Table(8).substr(0, Table(8).size() - 1) + Table(3));
  EXPECT_EQ(Count(both, "\x1A"), 1u);
  // The file is closed after each table.
  EXPECT_EQ(platform::CloseHandle(5), -1);
}

TEST_F(ResultsReportTest, FileWithoutEndMarkNearItsEndGetsTheTableAtItsEnd) {
  std::string earlier = "old table\r\n\x1A";
  // Sixty lines of 12 bytes put 720 bytes after the old end mark. The mark is then left as it is,
  // and the new table goes after the notes rather than over them.
  for (int i = 0; i < 60; ++i) earlier += "notes ....\r\n";
  WriteBytes(File("results.txt"), earlier);
  Press(machine::kKeyEnter);
  ReportResults(1);
  EXPECT_EQ(ReadBytes(File("results.txt")), earlier + Table(1));
}

TEST_F(ResultsReportTest, OutputThatCannotBeOpenedShowsTheTableOnceOnTheScreen) {
  std::strcpy(Output, "absent\\results.txt");
  Press(machine::kKeyEnter);
  // The return value tells only how the prompt was answered, so it is 0 here although no file was
  // written.
  EXPECT_EQ(ReportResults(9), 0);
  EXPECT_NE(console().find(Cp("Не могу открыть absent\\results.txt для вывода результатов")),
            std::string::npos);
  EXPECT_EQ(Count(console(), Table(9)), 1u);
}

// The open library named as the output, by another spelling: no table
// goes into it, as into a file that cannot be opened.
TEST_F(ResultsReportTest, OutputThatIsTheOpenLibraryIsRefused) {
  // The explicit length is needed because a plain C string would end at the first zero byte.
  WriteBytes(File("lib.tsk"), std::string("\0\0\0\0", 4));
  LibraryHandle = platform::OpenFile("lib.tsk", platform::OpenMode::ReadOnly);
  // DOS file names ignore case, so this names the same file as lib.tsk.
  std::strcpy(Output, "LIB.TSK");
  Press(machine::kKeyEnter);
  EXPECT_EQ(ReportResults(kSheetEntries), 0);
  // The table must follow the message at once, which shows that it still reaches the screen.
  EXPECT_NE(console().find(Cp("Не могу открыть LIB.TSK для вывода результатов\r\n") + kTop),
            std::string::npos);
  EXPECT_EQ(ReadBytes(File("lib.tsk")), std::string("\0\0\0\0", 4));
}

TEST_F(ResultsReportTest, ConsoleDeviceShowsTheTableTwice) {
  std::strcpy(Output, "con");
  Press(machine::kKeyEnter);
  EXPECT_EQ(ReportResults(7), 0);
  // Each piece goes to the screen handle and then to the device.
  std::string doubled = kTop + kTop + kPersonal + kPersonal + kHeading + kHeading;
  // Every cell is a piece of its own, while the heading goes out whole. Seven entries fill the
  // row, so no fillers come between the cells and the row end.
  for (int i = 0; i < 7; ++i) doubled += Cp(kSheet[i].cell) + Cp(kSheet[i].cell);
  doubled += kRowEnd + kRowEnd + kBottom + kBottom;
  EXPECT_EQ(Count(console(), doubled), 1u);
  EXPECT_FALSE(std::filesystem::exists(File("con")));
}

TEST_F(ResultsReportTest, DeviceOpenedByNameIsClosedAfterTheTable) {
  // More reports than the station has handles.
  std::strcpy(Output, "nul");
  for (int i = 0; i < 300; ++i) {
    Press(machine::kKeyEnter);
    ReportResults(0);
  }
  // If each report left its handle open, an open would fail before the 300th and this message
  // would appear.
  EXPECT_EQ(console().find(Cp("Не могу открыть")), std::string::npos);
}

TEST_F(ResultsReportTest, CellWiderThanItsFieldIsWrittenWhole) {
  // These replace the first two sheet entries, so Table() no longer describes the sheet and the
  // row is spelled out below. 1000 needs four columns in a field of three, and the outcome 120
  // three in a field of two.
  SetTaskResult(0, {1000, 12, kOutcomeCorrect});
  SetTaskResult(1, {5, 7, 120});
  Press(machine::kKeyEnter);
  ReportResults(2);
  EXPECT_NE(ReadBytes(File("results.txt")).find(Cp("╣\r\n║1000│Ok│ 12║  5│120│  7║...│..│...")),
            std::string::npos);
}

TEST_F(ResultsReportTest, GoodByePromptAndItsKeys) {
  Press(machine::kKeyEsc);
  EXPECT_EQ(ReportResults(1), -1);
  const std::string tail = Cp("ДО СВИДАНИЯ! .");
  EXPECT_NE(console().find(tail), std::string::npos);
  EXPECT_NE(console().find(Cp("Всего Вам доброго !       .")), std::string::npos);
  // The prompt has to come after the table. The order means something only because the prompt was
  // found above, as a failed find returns the largest value.
  EXPECT_GT(console().find(tail), console().find(Table(1)));

  // A key that is neither Enter nor Esc also gives 0.
  Press(0x1E61);
  EXPECT_EQ(ReportResults(1), 0);
  // A key typed ahead of the report (during the last verdict) answers it.
  pc().keyboard.Push(machine::kKeyEsc);
  EXPECT_EQ(ReportResults(1), -1);
}

TEST_F(ResultsReportTest, ScreenIsBackInTextModeForTheTable) {
  std::int16_t driver = platform::kDriverEga;
  std::int16_t mode = platform::kModeEga640x350;
  ASSERT_GE(platform::RegisterLinkedDriver(), 0);
  InstallKernelMemoryHooks();
  platform::InitGraph(&driver, &mode, "");
  ASSERT_EQ(platform::GraphResult(), platform::kGrOk);
  // Without this check the test could pass with the screen never having left text mode.
  ASSERT_NE(pc().video.Mode(), machine::VideoMode::Text80x25);
  Press(machine::kKeyEnter);
  ReportResults(0);
  EXPECT_EQ(pc().video.Mode(), machine::VideoMode::Text80x25);
}

// The standard printer behind PRN: ready, not ready with each answer.
class PrinterReportTest : public ResultsReportTest {
 protected:
  // Runs after the base constructor, so it replaces the file name set there.
  PrinterReportTest() { std::strcpy(Output, "PRN"); }
  // Joins what has reached the destination file with what the printer still holds, so a table
  // counts as printed in either place.
  std::string Printed() { return ReadBytes(File("printer.out")) + pc().printer.pending(); }
};

TEST_F(PrinterReportTest, ReadyPrinterGetsTheTable) {
  pc().printer.SetDestination((folder_ / "printer.out").string());
  Press(machine::kKeyEnter);
  EXPECT_EQ(ReportResults(8), 0);
  EXPECT_NE(console().find(Cp("Внимание! Результаты будут направлены на принтер.")),
            std::string::npos);
  EXPECT_EQ(console().find(Cp("Принтер не готов")), std::string::npos);
  EXPECT_EQ(Printed(), Table(8));
  EXPECT_EQ(Count(console(), Table(8)), 1u);
  // The standard printer's handle stays open.
  EXPECT_TRUE(platform::IsCharacterDevice(platform::kPrinterHandle));
}

TEST_F(PrinterReportTest, NotReadyDialogAnswers) {
  struct Case {
    const char* label;
    std::vector<machine::KeyCode> keys;
    std::size_t dialogs;
    bool printed;
  };
  // Each key other than Enter and Esc repeats the test and, with the printer still not ready, the
  // dialog. The last case therefore shows three dialogs: two for the repeating keys and one for
  // Esc. The keypad Enter counts as such another key, unlike the main one.
  const Case cases[] = {
      {"Esc: screen only", {machine::kKeyEsc}, 1, false},
      {"Enter: print regardless", {machine::kKeyEnter}, 1, true},
      {"other keys test again", {0x1E61, machine::kKeyKeypadEnter, machine::kKeyEsc}, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The dialogs are counted per case, so the text of the previous case must not remain.
    console().clear();
    // A destination that takes nothing: not ready, and a job sent to it
    // is kept in the spool folder.
    pc().printer.SetDestination(folder_.string());
    pc().printer.SetSpoolFolder(folder_ / "spool");
    for (const machine::KeyCode key : c.keys) Press(key);
    Press(machine::kKeyEnter);  // the good-bye prompt
    EXPECT_EQ(ReportResults(2), 0);
    EXPECT_EQ(Count(console(), Cp("**** Принтер не готов !")), c.dialogs);
    EXPECT_EQ(Count(console(), Cp("<ESC>  - отказаться от печати.")), c.dialogs);
    EXPECT_EQ(Count(console(), Cp("Другая клавиша - проверить готовность.")), c.dialogs);
    EXPECT_EQ(Count(console(), Table(2)), 1u);
    const bool kept = std::filesystem::exists(folder_ / "spool");
    EXPECT_EQ(kept, c.printed);
    // Only the answer that prints regardless leads to this message, together with a job in the
    // spool folder.
    EXPECT_EQ(console().find(Cp("Принтер не напечатал таблицу")) != std::string::npos, c.printed);
    if (kept) {
      const std::filesystem::directory_iterator job(folder_ / "spool");
      // The kept job is UTF-8 text, while the table itself is in CP866.
      EXPECT_EQ(ReadBytes(job->path()), text::Cp866ToUtf8(Table(2)));
      // The next case judges by whether this folder exists, so it has to be gone.
      std::filesystem::remove_all(folder_ / "spool");
    }
    // An empty queue proves that the dialogs and the prompt took every scripted key, none left
    // over.
    EXPECT_TRUE(host().keys.empty());
  }
}

// Stations sharing one results file: every table arrives whole.
TEST_F(ResultsReportTest, ConcurrentStationsLoseNoTable) {
  constexpr int kStations = 6;
  constexpr int kTablesEach = 25;
  const std::string folder = folder_.string();
  std::vector<pid_t> children;
  for (int station = 0; station < kStations; ++station) {
    // Every station is a separate process with its own copy of the globals; the candidate's name,
    // score and thresholds come over from the fixture.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int failures = 0;
      {
        // The inner block lets the session and the machine be destroyed before _exit, which runs
        // no destructors.
        machine::Machine machine;
        kv::testing::ScriptedHost host;
        // The parent compares with Table(), so the date must be the one in kPersonal.
        machine.clock.SetVirtual(machine::CivilTime{});
        machine.host = &host;
        const platform::Session session(machine);
        platform::SetCurrentFolder(folder);
        // The sheet is allocated and filled again because this process now works in a new session.
        AnswerSheet = AllocParagraphs(kSheetEntries * kTaskResultBytes);
        for (std::int16_t i = 0; i < kSheetEntries; ++i) SetTaskResult(i, kSheet[i].result);
        for (int t = 0; t < kTablesEach; ++t) {
          // Numbers run from 1000 to 1524 and never repeat, as 25 tables fit within a station's
          // hundred. All have four digits, which the replacement below relies on.
          PersonalNumber = static_cast<std::int16_t>(1000 + station * 100 + t);
          host.keys.push_back({machine::kKeyEnter, {}});
          if (ReportResults(kSheetEntries) != 0) ++failures;
        }
      }
      // Leaves without returning into the test runner copied by the fork. At most 25 failures fit
      // in an exit status.
      _exit(failures);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A station killed by a signal fails here too, not only one that counted failures.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  const std::string file = ReadBytes(File("results.txt"));
  EXPECT_EQ(Count(file, "\x1A"), 1u);
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(file.back(), '\x1A');
  // Each table is the expected one for its candidate, whole and in one piece.
  const std::string table = Table(kSheetEntries);
  // Tables inside the file have lost their end mark to the next one, so they are compared without
  // it.
  const std::string body = table.substr(0, table.size() - 1);
  std::size_t tables = 0;
  for (int station = 0; station < kStations; ++station) {
    for (int t = 0; t < kTablesEach; ++t) {
      std::string expected = body;
      const std::string number = std::to_string(1000 + station * 100 + t);
      // The number field is five columns wide after the left bar, so "   42" becomes " 1000" when
      // offsets 2 to 5 are replaced.
      expected.replace(kTop.size() + 2, 4, number);  // the number's last four columns
      tables += Count(file, expected);
    }
  }
  EXPECT_EQ(tables, static_cast<std::size_t>(kStations * kTablesEach));
  // With all 150 tables found, this size leaves room for nothing else but the single end mark.
  EXPECT_EQ(file.size(), kStations * kTablesEach * body.size() + 1);
}

}  // namespace
}  // namespace kv::program
