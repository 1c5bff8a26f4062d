// SPDX-License-Identifier: Apache-2.0
#include "tools/export/analysis_csv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/machine_fixture.h"
#include "tests/support/rasch_class.h"
#include "tests/support/results_tables.h"
#include "tests/support/station_files.h"
#include "tests/support/station_run.h"

namespace kv::tools {
namespace {

using kv::testing::Table;
using kv::testing::files::ReadBytes;

TEST(AnalysisCsvTest, ThreeFilesWithAByteOrderMarkAndFormulaSafeFields) {
  const std::filesystem::path folder = kv::testing::MakeTempFolder();
  kv::testing::files::WriteBytes(
      folder / "kvaler.res",
      kv::testing::ResultsFileBytes(
          {Table(7, "=HYPERLINK(\"x\")", 2, 40, "2024-02-29", {{0, -1, 12}, {1, 0, 9}}, '4'),
           Table(8, "Щукина, Ёлка", 2, 50, "2024-03-01", {{1, -2, 0}, {0, -1, 20}})}));
  // The tool runs in the temporary folder, so both names on its command line are relative to it.
  // The test doesn't create "tables": the tool has to.
  const auto run = kv::testing::RunProgram(
      {KV_KVALTOOL_BINARY, "analyse", "kvaler.res", "--csv", "tables"}, folder);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const std::string bom = "\xEF\xBB\xBF";
  // The first name begins with "=", which a spreadsheet would run as a formula, so an apostrophe
  // goes before it; its inner quotes are doubled and the whole field quoted. The second name is
  // quoted for its comma alone. The last four fields are empty, as two sittings give no Rasch
  // figures.
  EXPECT_EQ(ReadBytes(folder / "tables/candidates.csv"),
            bom +
                "sitting,number,name,date,mark,score,tasks,seconds,ability,ability standard error,"
                "Warm's ability,Warm's standard error\r\n"
                "1,7,\"'=HYPERLINK(\"\"x\"\")\",2024-02-29,4,1,2,40,,,,\r\n"
                "2,8,\"Щукина, Ёлка\",2024-03-01,3,1,2,50,,,,\r\n");
  // One row for each answer, with positions counted from 0 within the sitting. The region is
  // filled only for a wrong answer, and a time-out has no seconds: the cell {1, -2, 0} ends in
  // ",time out,,".
  EXPECT_EQ(ReadBytes(folder / "tables/answers.csv"),
            bom +
                "sitting,number,name,date,position,task,answer,region,seconds\r\n"
                "1,7,\"'=HYPERLINK(\"\"x\"\")\",2024-02-29,0,0,correct,,12\r\n"
                "1,7,\"'=HYPERLINK(\"\"x\"\")\",2024-02-29,1,1,wrong,0,9\r\n"
                "2,8,\"Щукина, Ёлка\",2024-03-01,0,1,time out,,\r\n"
                "2,8,\"Щукина, Ёлка\",2024-03-01,1,0,correct,,20\r\n");
  // Just the start of the header and of one row are compared here. Task 1 took 9 seconds once and
  // timed out once, and both time figures are 9.0000: counting the time-out's 0 seconds would have
  // given 4.5.
  const std::string tasks = ReadBytes(folder / "tables/tasks.csv");
  EXPECT_TRUE(tasks.starts_with(bom + "task,drawn,correct,wrong,timed out,")) << tasks;
  // Task 1: drawn twice, one wrong answer on region 0, one time-out; the
  // correct answers counted apart, as only the library knows their region.
  EXPECT_NE(tasks.find("\r\n1,2,0.0,50.0,50.0,,\"correct: 0; 0: 1\",9.0000,9.0000,"),
            std::string::npos)
      << tasks;
  std::filesystem::remove_all(folder);
}

// The rows of a CSV file (after its byte order mark), each a map from
// the header's names to the fields.
std::vector<std::map<std::string, std::string>> CsvRows(const std::string& bytes, char separator) {
  // The parser starts with one line that holds one empty field, so there is always a last field to
  // append to.
  std::vector<std::vector<std::string>> lines(1, std::vector<std::string>(1));
  bool quoted = false;
  // Begins at 3 to step over the three bytes of the mark, which would otherwise become part of the
  // first column's name. Bytes of UTF-8 letters pass through one by one, since none of them equals
  // a quote, a separator or a line end.
  for (std::size_t k = 3; k < bytes.size(); ++k) {
    const char c = bytes[k];
    if (quoted) {
      // Inside quotes a doubled quote stands for one, so both bytes are taken together; a lone
      // quote ends the quoted part. This has to be tested first, or ""x"" would close the field at
      // its first quote.
      if (c == '"' && k + 1 < bytes.size() && bytes[k + 1] == '"') {
        lines.back().back() += '"';
        ++k;
      } else if (c == '"') {
        quoted = false;
      } else {
        lines.back().back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == separator) {
      lines.back().emplace_back();
    } else if (c == '\n') {
      // A newline opens the next line with one empty field. Inside quotes it never gets here and
      // stays in the field.
      lines.emplace_back(1);
    } else if (c != '\r') {
      lines.back().back() += c;
    }
  }
  // The newline that ends the last row has opened one more, empty line, which goes here. The file
  // must therefore end in a newline, or its last row would be lost.
  lines.pop_back();
  std::vector<std::map<std::string, std::string>> rows;
  for (std::size_t l = 1; l < lines.size(); ++l) {
    std::map<std::string, std::string> row;
    // A row shorter than the header lacks the keys of its missing columns, so a test's at() throws
    // for them instead of reading an empty field. Fields beyond the header are dropped.
    for (std::size_t c = 0; c < lines[0].size() && c < lines[l].size(); ++c)
      row[lines[0][c]] = lines[l][c];
    rows.push_back(row);
  }
  return rows;
}

// The field, its decimal comma read as a point, equal to the figure to
// the four decimals written; empty where there is no figure.
void ExpectFigure(const std::string& field, std::optional<double> figure, const std::string& what) {
  if (!figure) {
    EXPECT_EQ(field, "") << what;
    return;
  }
  std::string point = field;
  // Point and comma are both accepted here, so this function can't tell the two styles apart; the
  // calibration test looks for the separator on its own.
  for (char& c : point) c = c == ',' ? '.' : c;
  // Stops before std::stod, which throws on an empty string. The assertion leaves just this
  // function, and the calling test goes on to its next figure.
  ASSERT_FALSE(point.empty()) << what;
  // Rounding to four decimals moves a figure by at most 0.00005; the tolerance is a little wider
  // to leave room for binary floating point.
  EXPECT_NEAR(std::stod(point), *figure, 5.1e-5) << what << ": " << field;
}

// Calibrates the same tables twice, once in this process and once through the results file and the
// tool, and expects the same figures in both CSV styles. The expected values follow the fixture's
// class, so none is written out here.
TEST(AnalysisCsvTest, TheRaschCalibrationIsInTheTasksAndCandidatesFiles) {
  const std::filesystem::path folder = kv::testing::MakeTempFolder();
  const std::vector<CandidateTable> tables = kv::testing::RaschClass();
  kv::testing::files::WriteBytes(folder / "drawn.res", kv::testing::ResultsFileBytes(tables));
  const results::RaschCalibration rasch = kv::testing::CalibrationOf(tables);
  ASSERT_EQ(rasch.status, results::RaschStatus::Calibrated);
  // The style's name serves as the output folder too, so the second run doesn't overwrite the
  // first one's files.
  for (const char* style : {"plain", "ru"}) {
    SCOPED_TRACE(style);
    const bool ru = std::string(style) == "ru";
    const auto run = kv::testing::RunProgram({KV_KVALTOOL_BINARY, "analyse", "drawn.res", "--csv",
                                              style, std::string("--csv-style=") + style},
                                             folder);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const auto tasks = CsvRows(ReadBytes(folder / style / "tasks.csv"), ru ? ';' : ',');
    ASSERT_EQ(tasks.size(), 10u);
    for (const results::RaschTask& task : rasch.tasks) {
      // A row's place is its task's number: the file has a row for each of the ten tasks from 0,
      // those without a difficulty included.
      const auto& row = tasks[task.task];
      const std::string what = "task " + std::to_string(task.task);
      ExpectFigure(row.at(ru ? "трудность" : "difficulty"), task.difficulty, what);
      ExpectFigure(row.at(ru ? "стандартная ошибка трудности" : "difficulty standard error"),
                   task.standard_error, what);
      ExpectFigure(row.at(ru ? "инфит" : "infit"), task.infit, what);
      ExpectFigure(row.at(ru ? "аутфит" : "outfit"), task.outfit, what);
      ExpectFigure(row.at(ru ? "инфит t" : "infit t"), task.infit_t, what);
      ExpectFigure(row.at(ru ? "аутфит t" : "outfit t"), task.outfit_t, what);
      // Three outcomes: empty where the task has no difficulty, else yes or no in the language of
      // the style.
      const std::string few = !task.difficulty ? ""
                              : task.few_draws ? (ru ? "да" : "yes")
                                               : (ru ? "нет" : "no");
      EXPECT_EQ(row.at(ru ? "мало выпадений" : "few draws"), few) << what;
    }
    // Tasks 9 and 8 are the fixture's two special cases, one left without a difficulty and one
    // drawn too seldom. Without these two lines the loop above would still pass if the fixture
    // lost them.
    EXPECT_EQ(tasks[9].at(ru ? "трудность" : "difficulty"), "");
    EXPECT_EQ(tasks[8].at(ru ? "мало выпадений" : "few draws"), ru ? "да" : "yes");
    const auto candidates = CsvRows(ReadBytes(folder / style / "candidates.csv"), ru ? ';' : ',');
    ASSERT_EQ(candidates.size(), tables.size());
    // Persons, tables and rows run in the same order, so one index serves all three; the size
    // check above keeps it within the rows.
    for (std::size_t s = 0; s < tables.size(); ++s) {
      const results::RaschPerson& person = rasch.persons[s];
      const std::string what = "sitting " + std::to_string(s + 1);
      ExpectFigure(candidates[s].at(ru ? "способность" : "ability"), person.ability, what);
      ExpectFigure(
          candidates[s].at(ru ? "стандартная ошибка способности" : "ability standard error"),
          person.standard_error, what);
      ExpectFigure(candidates[s].at(ru ? "способность по Уорму" : "Warm's ability"), person.warm,
                   what);
      ExpectFigure(candidates[s].at(ru ? "стандартная ошибка по Уорму" : "Warm's standard error"),
                   person.warm_standard_error, what);
    }
    // A decimal comma in the Russian style.
    EXPECT_NE(candidates[0].at(ru ? "способность" : "ability").find(ru ? ',' : '.'),
              std::string::npos)
        << candidates[0].at(ru ? "способность" : "ability");
  }
  std::filesystem::remove_all(folder);
}

// LC_ALL and LC_MESSAGES outrank LANG in POSIX, so they are set along with it, lest the language
// of the machine that runs the tests decide the style.
const std::vector<std::pair<std::string, std::string>> kRussian = {
    {"LANG", "ru_RU.UTF-8"}, {"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANGUAGE", ""}};
const std::vector<std::pair<std::string, std::string>> kEnglish = {
    {"LANG", "C.UTF-8"}, {"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANGUAGE", ""}};

// Each cell of the first sheet below the header as "CELL type value", as
// openpyxl reads a workbook back, and the sum of column C.
constexpr const char* kReader = R"py(
import sys, openpyxl
sheet = openpyxl.load_workbook(sys.argv[1]).active
for row in sheet.iter_rows(min_row=2):
    for cell in row:
        if cell.value is not None:
            print(f"{cell.coordinate} {cell.data_type} {cell.value!r}")
print("sum", sum(c.value for c in sheet["C"][1:]))
)py";

TEST(AnalysisCsvTest, TheRussianStyleIsReadByARussianLibreOfficeAsNumbers) {
  const std::filesystem::path folder = kv::testing::MakeTempFolder();
  kv::testing::files::WriteBytes(
      folder / "kvaler.res",
      kv::testing::ResultsFileBytes(
          {Table(7, "Ёлкин; Пётр", 3, 40, "2024-02-29", {{0, -1, 12}, {1, 0, 9}, {2, -1, 3}}),
           Table(8, "Щукина", 3, 50, "2024-03-01", {{1, -2, 0}, {0, -1, 20}, {2, 1, 7}})}));
  kv::testing::files::WriteBytes(folder / "reader.py", kReader);
  // Under a Russian locale the style is ru unless plain is asked for.
  const auto ru = kv::testing::RunProgram(
      {KV_KVALTOOL_BINARY, "analyse", "kvaler.res", "--csv", "ru"}, folder, kRussian);
  ASSERT_EQ(ru.exit_code, 0) << ru.output;
  const auto plain = kv::testing::RunProgram(
      {KV_KVALTOOL_BINARY, "analyse", "kvaler.res", "--csv", "plain", "--csv-style=plain"}, folder,
      kRussian);
  ASSERT_EQ(plain.exit_code, 0) << plain.output;
  const std::string bom = "\xEF\xBB\xBF";
  // In this style the semicolon is the separator, so the first name is quoted for it. The dates
  // keep their ISO form.
  EXPECT_EQ(
      ReadBytes(folder / "ru/candidates.csv"),
      bom +
          "прохождение;номер;имя;дата;оценка;баллы;задач;секунды;способность;стандартная ошибка "
          "способности;способность по Уорму;стандартная ошибка по Уорму\r\n"
          "1;7;\"Ёлкин; Пётр\";2024-02-29;3;2;3;40;;;;\r\n"
          "2;8;Щукина;2024-03-01;3;1;3;50;;;;\r\n");
  const std::string tasks = ReadBytes(folder / "ru/tasks.csv");
  // Task 2 was answered right in 3 seconds and wrong, region 1, in 7: shares of 50,0 and 50,0, and
  // 5,0000 seconds.
  EXPECT_NE(tasks.find("\r\n2;2;50,0;50,0;0,0;;\"верно: 1; 1: 1\";5,0000;5,0000;"),
            std::string::npos)
      << tasks;
  // The same row in the plain style. The list of answers is quoted here too, though it holds a
  // semicolon and no comma.
  EXPECT_NE(ReadBytes(folder / "plain/tasks.csv")
                .find("\r\n2,2,50.0,50.0,0.0,,\"correct: 1; 1: 1\",5.0000,5.0000,"),
            std::string::npos);
  // results --csv follows the same rule.
  const auto results_ru = kv::testing::RunProgram(
      {KV_KVALTOOL_BINARY, "results", "kvaler.res", "--csv"}, folder, kRussian);
  EXPECT_TRUE(results_ru.output.starts_with(
      bom + "номер;имя;оценка;баллы;задач;секунды;дата;задача;ответ;"))
      << results_ru.output;
  EXPECT_NE(results_ru.output.find("\r\n8;Щукина;3;1;3;50;2024-03-01;1;время вышло;\r\n"),
            std::string::npos);
  // Same command, English locale: commas and English headings. The run after it shows that an
  // explicit --csv-style wins over the locale.
  const auto results_en = kv::testing::RunProgram(
      {KV_KVALTOOL_BINARY, "results", "kvaler.res", "--csv"}, folder, kEnglish);
  EXPECT_TRUE(results_en.output.starts_with(
      bom + "number,name,mark,score,tasks,seconds,date,task,answer,"));
  const auto results_forced = kv::testing::RunProgram(
      {KV_KVALTOOL_BINARY, "results", "kvaler.res", "--csv", "--csv-style=ru"}, folder, kEnglish);
  EXPECT_TRUE(results_forced.output.starts_with(bom + "номер;имя;")) << results_forced.output;

  // LibreOffice Calc, as a Russian teacher's, opens the file with ";" as
  // the separator: shares are numbers, and so is their sum; under an
  // English locale the same decimal commas stay text.
  const std::string soffice = kv::testing::FindProgram("soffice");
  ASSERT_NE(soffice, "") << "LibreOffice is not installed (scripts/install-deps)";
  // Converts the Russian tasks.csv to a workbook in the folder `to`, under the given locale. Each
  // locale gets its own folder, as the workbook is called tasks.xlsx both times.
  const auto convert = [&](const char* to,
                           const std::vector<std::pair<std::string, std::string>>& locale) {
    std::vector<std::pair<std::string, std::string>> environment = locale;
    environment.emplace_back("HOME", folder.string());
    // The profile lies in the temporary folder, so the user's own settings can't change how the
    // file is read. In the filter options 59 and 34 are the character codes of the semicolon and
    // the double quote.
    return kv::testing::RunProgram(
        {soffice, "-env:UserInstallation=file://" + (folder / "profile").string(), "--headless",
         "--infilter=CSV:59,34,76,1", "--convert-to", "xlsx", "--outdir", (folder / to).string(),
         (folder / "ru/tasks.csv").string()},
        folder, environment, std::chrono::seconds(180));
  };
  const auto converted = convert("calc_ru", kRussian);
  ASSERT_EQ(converted.exit_code, 0) << converted.output;
  const auto read =
      kv::testing::RunProgram({"/usr/bin/python3", "reader.py", "calc_ru/tasks.xlsx"}, folder);
  // Python's sum() raises a TypeError on a string, so a share read as text would already show in
  // this exit code.
  ASSERT_EQ(read.exit_code, 0) << read.output;
  // Row 1 is the header, so task 0 is in row 2 and task 2 in row 4. The shares correct are 100, 0
  // and 50, hence the sum of 150. The newline at the end of each text keeps "n 50" from matching
  // "n 500".
  for (const char* cell : {"C2 n 100\n", "C4 n 50\n", "D4 n 50\n", "H4 n 5\n",
                           "G4 s 'верно: 1; 1: 1'\n", "sum 150\n"}) {
    EXPECT_NE(read.output.find(cell), std::string::npos) << cell << "\n" << read.output;
  }
  ASSERT_EQ(convert("calc_en", kEnglish).exit_code, 0);
  const auto read_en =
      kv::testing::RunProgram({"/usr/bin/python3", "reader.py", "calc_en/tasks.xlsx"}, folder);
  // The exit code isn't asked for here: with text in column C the script fails at its sum, after
  // it has printed the cells.
  EXPECT_NE(read_en.output.find("C4 s '50,0'"), std::string::npos) << read_en.output;
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kv::tools
