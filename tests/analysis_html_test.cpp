#include "tools/analysis_html.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/chromium.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/png_image.h"
#include "tests/support/results_tables.h"
#include "tests/support/station_files.h"
#include "tests/support/station_run.h"

namespace kv::tools {
namespace {

using kv::testing::RunProgram;
using kv::testing::files::ReadBytes;
using kv::testing::files::WriteBytes;

const std::string kLibrary = std::string(KV_BUILD_DIR) + "/examples/kval_lib.tsk";

// A class of 24 on the example library's 13 tasks; wrong answers choose
// region 2, never the correct one of tasks 3 and 9, or region 1 there.
std::vector<CandidateTable> Class() {
  std::vector<CandidateTable> tables;
  for (int k = 0; k < 24; ++k) {
    std::vector<kv::testing::Cell> cells;
    for (int i = 0; i < 5; ++i) {
      const int task = (k + 3 * i) % 13;
      const int wrong = task == 3 || task == 9 ? 1 : 2;
      cells.push_back({task, (k + i) % 4 == 0 ? wrong : (k * i) % 7 == 3 ? -2 : -1, 5 + (k * 7 + i) % 40});
    }
    tables.push_back(kv::testing::Table(k % 20 + 1, k == 1 ? "<b>Смирнов & Co</b>" : "Ученик " + std::to_string(k),
                                        5, 100 + k, "2024-09-0" + std::to_string(1 + k % 9), cells));
  }
  return tables;
}

class AnalysisHtmlTest : public ::testing::Test {
 protected:
  AnalysisHtmlTest() : folder_(kv::testing::MakeTempFolder()) {
    WriteBytes(folder_ / "kvaler.res", kv::testing::ResultsFileBytes(Class()));
  }
  ~AnalysisHtmlTest() override { std::filesystem::remove_all(folder_); }

  std::string Page() {
    const auto run = RunProgram({KV_KVALTOOL_BINARY, "analyse", "kvaler.res", "--library", kLibrary, "--html",
                                 "class.html"},
                                folder_);
    EXPECT_EQ(run.exit_code, 0) << run.output;
    return ReadBytes(folder_ / "class.html");
  }

  std::filesystem::path folder_;
};

TEST_F(AnalysisHtmlTest, OnePageHoldsEverythingAndCandidatesTextStaysText) {
  const std::string page = Page();
  for (const char* part : {"<svg class=\"chart\"", "aria-label=\"marks\"", "aria-label=\"share correct per task\"",
                           "<h3>Task 12</h3>", "data:image/png;base64,", "@media print",
                           "default-src 'none'", "&lt;b&gt;Смирнов &amp; Co&lt;/b&gt;"}) {
    EXPECT_NE(page.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(kv::testing::files::Count(page, "data:image/png;base64,"), 13u);
  EXPECT_EQ(page.find("<b>Смирнов"), std::string::npos);
  EXPECT_EQ(page.find("http://"), std::string::npos);
  EXPECT_EQ(page.find("https://"), std::string::npos);
}

// Pixels of the screenshot in each colour of the set.
std::size_t Pixels(const kv::testing::RgbImage& image, const std::set<std::uint32_t>& colours) {
  std::size_t count = 0;
  for (const std::uint32_t pixel : image.pixels) count += colours.count(pixel);
  return count;
}

TEST_F(AnalysisHtmlTest, ChromiumShowsChartsAndPicturesPrintsAndFetchesNothing) {
  ASSERT_NE(kv::testing::ChromiumBinary(), "") << "chromium is not installed (scripts/install-deps)";
  // The check of requests sees a page's request when there is one.
  WriteBytes(folder_ / "probe.html", "<img src=\"http://example.invalid/x.png\">");
  const auto probe = kv::testing::OpenInChromium(folder_ / "probe.html", folder_ / "probe.png", {});
  EXPECT_EQ(probe.page_requests, std::vector<std::string>{"http://example.invalid/x.png"}) << probe.output;

  Page();
  const auto shot = kv::testing::OpenInChromium(folder_ / "class.html", folder_ / "class.png", {});
  ASSERT_EQ(shot.exit_code, 0) << shot.output;
  EXPECT_TRUE(shot.page_requests.empty()) << shot.page_requests.front();
  const auto image = kv::testing::ReadPng(folder_ / "class.png");
  ASSERT_TRUE(image) << shot.output;
  // The bars of the charts (plain and flagged), the green outline of each
  // correct region, and the adapter's colours of the task pictures.
  EXPECT_GT(Pixels(*image, {0x2F6FB0, 0xB3261E}), 20000u);
  EXPECT_GT(Pixels(*image, {0x1A8F3C}), 500u);
  EXPECT_GT(Pixels(*image, {0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0x5555FF,
                            0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55}),
            20000u);

  const auto printed = kv::testing::OpenInChromium(folder_ / "class.html", {}, folder_ / "class.pdf");
  ASSERT_EQ(printed.exit_code, 0) << printed.output;
  EXPECT_TRUE(printed.page_requests.empty());
  const auto info = RunProgram({"pdfinfo", (folder_ / "class.pdf").string()});
  EXPECT_NE(info.output.find("Pages:"), std::string::npos) << info.output;
  const auto text = RunProgram({"pdftotext", (folder_ / "class.pdf").string(), "-"});
  for (const char* part : {"Item analysis", "Test of 5 tasks: 24 sittings of 20 candidates", "Task 12", "point-biserial",
                           "<b>Смирнов & Co</b>"}) {
    EXPECT_NE(text.output.find(part), std::string::npos) << part;
  }
}

}  // namespace
}  // namespace kv::tools
