// SPDX-License-Identifier: Apache-2.0
#include "tools/export/analysis_html.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/chromium.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/png_image.h"
#include "tests/support/rasch_class.h"
#include "tests/support/results_tables.h"
#include "tests/support/station_files.h"
#include "tests/support/station_run.h"
#include "tools/export/analysis_text.h"

namespace kv::tools {
namespace {

using kv::testing::RunProgram;
using kv::testing::files::ReadBytes;
using kv::testing::files::WriteBytes;

// The library comes from the build folder, so the examples have to be built before these tests
// run.
const std::string kLibrary = std::string(KV_BUILD_DIR) + "/examples/kval_lib.tsk";

// A class of 24 on the example library's 13 tasks; wrong answers choose
// region 2, never the correct one of tasks 3 and 9, or region 1 there.
std::vector<CandidateTable> Class() {
  std::vector<CandidateTable> tables;
  for (int k = 0; k < 24; ++k) {
    std::vector<kv::testing::Cell> cells;
    for (int i = 0; i < 5; ++i) {
      // Steps of 3 modulo 13 give each sitting five different tasks: sitting 11 gets 11, 1, 4, 7
      // and 10. The first tasks of sittings 0 to 12 alone cover all 13, so no task of the library
      // goes undrawn.
      const int task = (k + 3 * i) % 13;
      const int wrong = task == 3 || task == 9 ? 1 : 2;
      // The wrong answer is tried first, so it wins where both rules hold: k = 1, i = 3 meets both
      // and is wrong. With k = 5, i = 2 the sum 7 isn't a multiple of 4 and 10 % 7 is 3, so task
      // 11 times out. Otherwise the answer is correct.
      cells.push_back({task,
                       (k + i) % 4 == 0   ? wrong
                       : (k * i) % 7 == 3 ? -2
                                          : -1,
                       5 + (k * 7 + i) % 40});
    }
    // Numbers run from 1 to 20 and then begin again, so 24 sittings come from 20 candidates,
    // counted by number though the names differ. The day stays between 1 and 9, as the date has
    // room for one digit. Sitting 1 has markup for a name, to test the escaping.
    tables.push_back(kv::testing::Table(
        k % 20 + 1, k == 1 ? "<b>Смирнов & Co</b>" : "Ученик " + std::to_string(k), 5, 100 + k,
        "2024-09-0" + std::to_string(1 + k % 9), cells));
  }
  return tables;
}

// Gives each test a fresh folder with the results file of the class in it. The page isn't made
// until a test calls Page(), which writes class.html there.
class AnalysisHtmlTest : public ::testing::Test {
 protected:
  AnalysisHtmlTest() : folder_(kv::testing::MakeTempFolder()) {
    WriteBytes(folder_ / "kvaler.res", kv::testing::ResultsFileBytes(Class()));
  }
  // The destructor runs even when an assertion has ended the test early, so the folder goes in
  // that case too.
  ~AnalysisHtmlTest() override { std::filesystem::remove_all(folder_); }

  std::string Page() {
    const auto run = RunProgram({KV_KVALTOOL_BINARY, "analyse", "kvaler.res", "--library", kLibrary,
                                 "--html", "class.html"},
                                folder_);
    // EXPECT and not ASSERT, as GoogleTest's ASSERT macros return without a value and so don't
    // compile in a function that returns a string.
    EXPECT_EQ(run.exit_code, 0) << run.output;
    return ReadBytes(folder_ / "class.html");
  }

  std::filesystem::path folder_;
};

TEST_F(AnalysisHtmlTest, OnePageHoldsEverythingAndCandidatesTextStaysText) {
  const std::string page = Page();
  // One text for each part of the page: charts, a task card, pictures, print rules, the content
  // policy and the escaped name.
  for (const char* part :
       {"<svg class=\"chart\"", "aria-label=\"marks\"", "aria-label=\"share correct per task\"",
        "<h3>Task 12</h3>", "data:image/png;base64,", "@media print", "default-src 'none'",
        "&lt;b&gt;Смирнов &amp; Co&lt;/b&gt;"}) {
    EXPECT_NE(page.find(part), std::string::npos) << part;
  }
  // One embedded picture for each of the library's 13 tasks.
  EXPECT_EQ(kv::testing::files::Count(page, "data:image/png;base64,"), 13u);
  EXPECT_EQ(page.find("<b>Смирнов"), std::string::npos);
  // The whole page in the operator's language.
  const auto russian = RunProgram(
      {KV_KVALTOOL_BINARY, "analyse", "kvaler.res", "--library", kLibrary, "--html", "ru.html"},
      folder_, {{"LANG", "ru_RU.UTF-8"}, {"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANGUAGE", ""}});
  ASSERT_EQ(russian.exit_code, 0) << russian.output;
  const std::string ru = ReadBytes(folder_ / "ru.html");
  for (const char* part :
       {"<h1>Анализ задач</h1>", "<h3>Задача 12</h3>",
        "Тест на 5 задач: 24 прохождения теста, 20 испытуемых", "<th>точечно-бисериальный</th>",
        "aria-label=\"доля верных ответов по задачам\""}) {
    EXPECT_NE(ru.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(ru.find("<h3>Task "), std::string::npos);
  // The page names no outside address at all. An svg element written straight into HTML needs no
  // xmlns attribute, so the charts don't bring one in either.
  EXPECT_EQ(page.find("http://"), std::string::npos);
  EXPECT_EQ(page.find("https://"), std::string::npos);
}

// Pixels of the screenshot in each colour of the set.
std::size_t Pixels(const kv::testing::RgbImage& image, const std::set<std::uint32_t>& colours) {
  std::size_t count = 0;
  // A pixel counts when its colour is exactly one of the set. The blended pixels at the edges of
  // letters and shapes don't match, so the tests ask for minimum counts well above zero.
  for (const std::uint32_t pixel : image.pixels) count += colours.count(pixel);
  return count;
}

TEST_F(AnalysisHtmlTest, ChromiumShowsChartsAndPicturesPrintsAndFetchesNothing) {
  // A missing browser fails the test and doesn't skip it.
  ASSERT_NE(kv::testing::ChromiumBinary(), "")
      << "chromium is not installed (scripts/install-deps)";
  // The check of requests sees a page's request when there is one.
  WriteBytes(folder_ / "probe.html", "<img src=\"http://example.invalid/x.png\">");
  // Without this probe an empty list of requests would prove nothing, as it might be empty for
  // every page. Names under .invalid never resolve, so it is the attempt that is recorded, not an
  // answer.
  const auto probe = kv::testing::OpenInChromium(folder_ / "probe.html", folder_ / "probe.png", {});
  EXPECT_EQ(probe.page_requests, std::vector<std::string>{"http://example.invalid/x.png"})
      << probe.output;

  // Called for the file it writes; the text it returns isn't needed here.
  Page();
  const auto shot = kv::testing::OpenInChromium(folder_ / "class.html", folder_ / "class.png", {});
  ASSERT_EQ(shot.exit_code, 0) << shot.output;
  // The message is built only when the expectation fails, so front() is never called on an empty
  // list.
  EXPECT_TRUE(shot.page_requests.empty()) << shot.page_requests.front();
  const auto image = kv::testing::ReadPng(folder_ / "class.png");
  ASSERT_TRUE(image) << shot.output;
  // The bars of the charts (plain and flagged), the green outline of each
  // correct region, and the adapter's colours of the task pictures.
  EXPECT_GT(Pixels(*image, {0x2F6FB0, 0xB3261E}), 20000u);
  EXPECT_GT(Pixels(*image, {0x1A8F3C}), 500u);
  // Black and white aren't in the set, because the page's own text and background would match them
  // and the count would say nothing about the pictures.
  EXPECT_GT(Pixels(*image, {0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0x5555FF,
                            0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55}),
            20000u);

  // An empty path in the second place asks for no screenshot, and the third names the PDF to print
  // to.
  const auto printed =
      kv::testing::OpenInChromium(folder_ / "class.html", {}, folder_ / "class.pdf");
  ASSERT_EQ(printed.exit_code, 0) << printed.output;
  EXPECT_TRUE(printed.page_requests.empty());
  const auto info = RunProgram({"pdfinfo", (folder_ / "class.pdf").string()});
  EXPECT_NE(info.output.find("Pages:"), std::string::npos) << info.output;
  // The "-" sends the text to standard output, where the test reads it. The name shows its angle
  // brackets here, as the browser has turned the escapes back into characters.
  const auto text = RunProgram({"pdftotext", (folder_ / "class.pdf").string(), "-"});
  for (const char* part : {"Item analysis", "Test of 5 tasks: 24 sittings of 20 candidates",
                           "Task 12", "point-biserial", "<b>Смирнов & Co</b>"}) {
    EXPECT_NE(text.output.find(part), std::string::npos) << part;
  }
}

// Eight tasks: task 0's answer is written inside its region, at the top
// left where a label would go first, in light magenta (colour 13), which
// nothing else on the page is; task 1 is never answered right.
constexpr const char* kManifest = R"toml(
[[task]]
mode = 1
regions = [{ x = 100, y = 100, width = 220, height = 60 }, { x = 360, y = 100, width = 220, height = 60 }]
correct = 0
texts = [{ x = 104, y = 104, colour = 13, text = "ОТВЕТ ПЕРВЫЙ" },
         { x = 364, y = 104, colour = 13, text = "ОТВЕТ ВТОРОЙ" }]
)toml";
// Region 1 is correct, so an answer of 0 is wrong. The text has colour 15, not 13, which leaves
// the letters of task 0 as the sole light magenta.
constexpr const char* kPlainTask = R"toml(
[[task]]
mode = 1
regions = [{ x = 100, y = 100, width = 200, height = 60 }, { x = 360, y = 100, width = 200, height = 60 }]
correct = 1
texts = [{ x = 40, y = 30, colour = 15, text = "Вопрос" }]
)toml";

// Builds a small library of its own, runs the analysis on it and keeps the page's text, so each
// test starts from a finished page. Tests change copies of that text to single out what they want
// to measure in a screenshot.
class AnalysisPageTest : public ::testing::Test {
 protected:
  AnalysisPageTest() : folder_(kv::testing::MakeTempFolder()) {
    std::string manifest = kManifest;
    // Tasks are numbered by their place in the manifest: the special one is 0, and these seven
    // copies are 1 to 7.
    for (int k = 1; k < 8; ++k) manifest += kPlainTask;
    WriteBytes(folder_ / "tasks.toml", manifest);
    const auto built =
        RunProgram({KV_KVALTOOL_BINARY, "build", "tasks.toml", "-o", "lib.tsk"}, folder_);
    EXPECT_EQ(built.exit_code, 0) << built.output;
    // 16 sittings of four tasks; task 1 always gets the wrong region 0.
    std::vector<CandidateTable> tables;
    // 16 sittings of 4 tasks are 64 answers, 8 for each of the 8 tasks.
    for (int k = 0; k < 16; ++k) {
      std::vector<kv::testing::Cell> cells;
      for (int i = 0; i < 4; ++i) {
        const int task = (k + i) % 8;
        // The order of the cases matters, as task 1 must stay wrong whatever the later rules say.
        // Task 0 is drawn in sittings 0, 5, 6, 7, 8, 13, 14 and 15 and is wrong in 0, 5 and 15,
        // which leaves 5 of 8 correct. The other tasks get the wrong region 0 where k + i is a
        // multiple of 3.
        cells.push_back({task,
                         task == 1          ? 0
                         : task == 0        ? (k % 5 == 0 ? 1 : -1)
                         : (k + i) % 3 == 0 ? 0
                                            : -1,
                         5 + k});
      }
      tables.push_back(
          kv::testing::Table(k + 1, "Ученик " + std::to_string(k), 4, 100, "2024-09-02", cells));
    }
    WriteBytes(folder_ / "kvaler.res", kv::testing::ResultsFileBytes(tables));
    const auto run = RunProgram({KV_KVALTOOL_BINARY, "analyse", "kvaler.res", "--library",
                                 "lib.tsk", "--html", "page.html"},
                                folder_);
    EXPECT_EQ(run.exit_code, 0) << run.output;
    page_ = ReadBytes(folder_ / "page.html");
  }
  ~AnalysisPageTest() override { std::filesystem::remove_all(folder_); }

  // The page with `styles` added, photographed at the width.
  std::optional<kv::testing::RgbImage> Shot(const std::string& name, const std::string& page,
                                            int width, const std::string& styles = "") {
    std::string changed = page;
    // Put at the end of the style sheet, the added rules win over earlier ones of equal weight. A
    // page without a closing style tag makes insert() throw, so a change of the page's structure
    // can't pass unnoticed.
    changed.insert(changed.find("</style>"), styles);
    WriteBytes(folder_ / (name + ".html"), changed);
    const auto shot = kv::testing::OpenInChromium(folder_ / (name + ".html"),
                                                  folder_ / (name + ".png"), {}, width, 2400);
    EXPECT_EQ(shot.exit_code, 0) << shot.output;
    return kv::testing::ReadPng(folder_ / (name + ".png"));
  }

  std::filesystem::path folder_;
  // The page as the tool wrote it; Shot() works on a copy, so several shots in one test don't
  // affect each other.
  std::string page_;
};

// Only these elements of the page are seen.
std::string OnlyShown(const std::string& selector) {
  // Uses visibility, not display, so hidden elements keep their room and the rest stays where it
  // was. A visible element shows even inside a hidden parent, and a selector with a class
  // outweighs "body *".
  return "body * { visibility: hidden; } " + selector + " { visibility: visible; }";
}

TEST_F(AnalysisPageTest, LabelsLeaveTheTaskTextSeenAndAShareOfNoneIsSeen) {
  ASSERT_NE(kv::testing::ChromiumBinary(), "")
      << "chromium is not installed (scripts/install-deps)";
  // Every region's label is on its picture: two per card.
  EXPECT_EQ(kv::testing::files::Count(page_, "<text transform="), 16u);
  // No card falls back on a legend beside the picture.
  EXPECT_EQ(page_.find("class=\"legend\""), std::string::npos);
  // The answer's letters are as many pixels with the labels as without.
  const std::string without_labels =
      std::regex_replace(page_, std::regex("<text transform=[^>]*>[^<]*</text>"), "");
  // Both shots have the same width and so the same layout; the labels are the one difference
  // between them.
  const auto with = Shot("with", page_, 1200);
  const auto bare = Shot("bare", without_labels, 1200);
  ASSERT_TRUE(with && bare);
  const std::size_t letters = Pixels(*bare, {0xFF55FF});
  // Colour 13 comes out as 0xFF55FF. The minimum makes sure that the letters are in the picture at
  // all, as otherwise the comparison below could hold with zero on both sides.
  EXPECT_GT(letters, 150u);
  EXPECT_EQ(Pixels(*with, {0xFF55FF}), letters);

  // Task 1's bar of 0 % is there, red; and its reasons are said under it.
  const auto bar = Shot("bar", page_, 1200, OnlyShown(".share[data-task='1'] .bar"));
  ASSERT_TRUE(bar);
  // The width in the markup stays 0.0%, as the next check shows, so the pixels that make the bar
  // visible come from the style sheet and not from a raised figure.
  EXPECT_GE(Pixels(*bar, {0xB3261E}), 40u);
  EXPECT_NE(page_.find("data-task=\"1\"><span class=\"task\">1</span><span class=\"track\"><span "
                       "class=\"bar\" style=\"width: 0.0%\"></span>"),
            std::string::npos);
  // The semicolon after the reason shows that at least one more follows it.
  EXPECT_NE(page_.find("<span class=\"why\">nobody answered it correctly; "), std::string::npos);
}

TEST_F(AnalysisPageTest, TheShareChartKeepsItsTextSizeOnANarrowScreen) {
  ASSERT_NE(kv::testing::ChromiumBinary(), "")
      << "chromium is not installed (scripts/install-deps)";
  // The rows of dark pixels of the chart's first figure, at 400 px.
  const auto values = Shot("values", page_, 400, OnlyShown(".share .value"));
  ASSERT_TRUE(values);
  int first = -1, last = -1;
  // Walks down to the first dark row and stops after the first gap below it. With dark rows 20 to
  // 29, row 30 is still looked at and is light, then row 31 is no longer last + 1 and the loop
  // ends: 10 rows.
  for (int y = 0; y < values->height && (last < 0 || y == last + 1); ++y) {
    bool dark = false;
    // Looks at the lowest byte alone, the blue part, which is 0xFF on white and low in dark text.
    // One such pixel is enough for the row.
    for (int x = 0; x < values->width && !dark; ++x) dark = (values->At(x, y) & 0xFF) < 0x80;
    if (dark) {
      if (first < 0) first = y;
      last = y;
    }
  }
  // If nothing dark was found, both stay -1 and the height below would come out as 1.
  ASSERT_GE(first, 0);
  EXPECT_GE(last - first + 1, 8) << "digits of " << last - first + 1 << " px";
  // Nothing of the chart reaches beyond the screen's width.
  const auto chart = Shot("chart", page_, 400, OnlyShown(".shares, .shares *"));
  ASSERT_TRUE(chart);
  // A coloured part that ran past the screen would be cut off at its edge and so leave its colour
  // in the last column. That column has to be white from top to bottom.
  for (int y = 0; y < chart->height; ++y) {
    ASSERT_EQ(chart->At(chart->width - 1, y), 0xFFFFFFu) << "row " << y;
  }
}

TEST_F(AnalysisPageTest, FourTaskCardsToAPrintedPage) {
  ASSERT_NE(kv::testing::ChromiumBinary(), "")
      << "chromium is not installed (scripts/install-deps)";
  const auto printed = kv::testing::OpenInChromium(folder_ / "page.html", {}, folder_ / "page.pdf");
  ASSERT_EQ(printed.exit_code, 0) << printed.output;
  const auto info = RunProgram({"pdfinfo", (folder_ / "page.pdf").string()});
  const std::size_t at = info.output.find("Pages:");
  ASSERT_NE(at, std::string::npos) << info.output;
  // Skips the 6 characters of "Pages:"; std::stoi passes over the blanks that follow and stops at
  // the end of the number.
  const int pages = std::stoi(info.output.substr(at + 6));
  // The page of each card's heading.
  std::vector<int> page_of(8, 0);
  // Page numbers count from 1, so a 0 left in page_of means that the heading was found nowhere.
  // Each page is extracted on its own, as that tells which page a heading is on.
  for (int page = 1; page <= pages; ++page) {
    const auto text = RunProgram({"pdftotext", "-f", std::to_string(page), "-l",
                                  std::to_string(page), (folder_ / "page.pdf").string(), "-"});
    for (int task = 0; task < 8; ++task) {
      // The newline asks for the number to end its line, as in a heading, so "Task 1" doesn't
      // match a longer number or a sentence about the task.
      if (text.output.find("Task " + std::to_string(task) + "\n") != std::string::npos)
        page_of[task] = page;
    }
  }
  ASSERT_GT(page_of[0], 0);
  // The page on which the cards begin is left open; what counts is four to a page and no page
  // between. Starting on page 2, the list would be 2, 2, 2, 2, 3, 3, 3, 3.
  EXPECT_EQ(page_of,
            (std::vector<int>{page_of[0], page_of[0], page_of[0], page_of[0], page_of[0] + 1,
                              page_of[0] + 1, page_of[0] + 1, page_of[0] + 1}));
}

// A class the Rasch model calibrates: its figures, the Wright map and the
// item fit plot, in the page and on the screen.
TEST(AnalysisRaschPageTest, TheWrightMapAndTheItemFitPlotShowTheCalibration) {
  const std::filesystem::path folder = kv::testing::MakeTempFolder();
  const std::vector<CandidateTable> tables = kv::testing::RaschClass();
  WriteBytes(folder / "drawn.res", kv::testing::ResultsFileBytes(tables));
  // The expected figures come from the same tables, calibrated in this process. The run below has
  // no --library, so the charts and cards must do without one.
  const results::RaschCalibration rasch = kv::testing::CalibrationOf(tables);
  ASSERT_EQ(rasch.status, results::RaschStatus::Calibrated);
  const auto run =
      RunProgram({KV_KVALTOOL_BINARY, "analyse", "drawn.res", "--html", "page.html"}, folder);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const std::string page = ReadBytes(folder / "page.html");
  // The fixture's task 9 is answered correctly every time and so left out of the calibration,
  // while task 8 stays in it with a mark for few draws.
  for (const char* part :
       {"<svg class=\"chart wright\"", "aria-label=\"Wright map\"", "<svg class=\"chart fit\"",
        "aria-label=\"item fit\"", "<rect class=\"band\"", "<th>person separation reliability</th>",
        "<th>left out (every answer correct)</th><td class=\"n\">9</td>",
        "<th>drawn fewer than 10 times</th><td class=\"n\">8</td>"}) {
    EXPECT_NE(page.find(part), std::string::npos) << part;
  }
  // Every calibrated task on the map once, and a point of the fit plot each.
  std::multiset<int> mapped;
  // The regex has a name because the iterator keeps a pointer to it and needs it for the whole
  // loop.
  const std::regex tasks("<text class=\"tasks\"[^>]*>([^<]*)</text>");
  for (auto match = std::sregex_iterator(page.begin(), page.end(), tasks);
       match != std::sregex_iterator(); ++match) {
    std::istringstream numbers((*match)[1].str());
    // One text element may hold several tasks of like difficulty, separated by blanks: "2 5" gives
    // 2 and then 5, and the loop ends when no number is left. The multiset keeps repeats, so a
    // task drawn twice on the map would fail the comparison.
    for (int task = 0; numbers >> task;) mapped.insert(task);
  }
  EXPECT_EQ(mapped, (std::multiset<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  // Nine points, as the task left out has no fit figures to plot.
  EXPECT_EQ(kv::testing::files::Count(page, "<circle class=\"task\""), 9u);
  // A card gives its task's difficulty.
  EXPECT_NE(page.find("<th>Rasch difficulty, logits</th><td class=\"n\">" +
                      Decimal(rasch.tasks[3].difficulty) + " ± " +
                      Decimal(rasch.tasks[3].standard_error) + "</td>"),
            std::string::npos);
  const auto russian =
      RunProgram({KV_KVALTOOL_BINARY, "analyse", "drawn.res", "--html", "ru.html"}, folder,
                 {{"LANG", "ru_RU.UTF-8"}, {"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANGUAGE", ""}});
  ASSERT_EQ(russian.exit_code, 0) << russian.output;
  const std::string ru = ReadBytes(folder / "ru.html");
  for (const char* part : {"<h2>Калибровка по модели Раша</h2>", "aria-label=\"Карта Райта\"",
                           "aria-label=\"согласие задач с моделью\"", "трудность, логиты"}) {
    EXPECT_NE(ru.find(part), std::string::npos) << part;
  }

  // Checked only now, so the checks of the page's text above have run even where the browser is
  // missing.
  ASSERT_NE(kv::testing::ChromiumBinary(), "")
      << "chromium is not installed (scripts/install-deps)";
  // Photographs the page with just the selected elements visible, each selector in its own file,
  // so the colours counted below can't come from another chart.
  const auto shown = [&](const std::string& name, const std::string& selector) {
    std::string changed = page;
    changed.insert(changed.find("</style>"),
                   "body * { visibility: hidden; } " + selector + " { visibility: visible; }");
    WriteBytes(folder / (name + ".html"), changed);
    const auto shot = kv::testing::OpenInChromium(folder / (name + ".html"),
                                                  folder / (name + ".png"), {}, 1000, 6000);
    EXPECT_EQ(shot.exit_code, 0) << shot.output;
    EXPECT_TRUE(shot.page_requests.empty());
    return kv::testing::ReadPng(folder / (name + ".png"));
  };
  // The map's bars of sittings; the band of good fit; task 3, outside it, red.
  const auto map = shown("map", ".wright .sittings");
  const auto band = shown("band", ".fit .band");
  const auto points = shown("points", ".fit circle");
  ASSERT_TRUE(map && band && points);
  EXPECT_GT(Pixels(*map, {0x2F6FB0}), 5000u);
  EXPECT_GT(Pixels(*band, {0xDCEFE1}), 20000u);
  // The red point depends on this: if the fixture changed and task 3 came to fit the model, the
  // test would stop here with the reason, before it looked for red pixels.
  ASSERT_LT(*rasch.tasks[3].infit, 0.7);
  EXPECT_GT(Pixels(*points, {0xB3261E}), 20u);
  // The points of the tasks that fit keep the plain blue, so red is not simply the colour of the
  // whole plot.
  EXPECT_GT(Pixels(*points, {0x2F6FB0}), 100u);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kv::tools
