// SPDX-License-Identifier: Apache-2.0
#include "tools/library/library_sheet.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/chromium.h"
#include "tests/support/library_files.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/png_image.h"
#include "tests/support/station_files.h"
#include "tests/support/station_run.h"

namespace kv::tools {
namespace {

using kv::testing::RunProgram;
using kv::testing::files::ReadBytes;

// Runs the render command with a sheet page as its output and checks the result as a reader would
// meet it. The first test counts the pictures in the HTML, then opens the page in Chromium to look
// at pixels and at the text of a printed PDF. The second damages one task of a small library and
// expects the page to keep the others. Both work in the fixture's temporary folder, which is
// removed afterwards.
class LibrarySheetTest : public ::testing::Test {
 protected:
  LibrarySheetTest() : folder_(kv::testing::MakeTempFolder()) {}
  ~LibrarySheetTest() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path folder_;
};

TEST_F(LibrarySheetTest, TheWholeLibraryOnOnePageInChromium) {
  // A missing browser fails the test instead of skipping it.
  ASSERT_NE(kv::testing::ChromiumBinary(), "")
      << "chromium is not installed (scripts/install-deps)";
  const auto run =
      RunProgram({KV_KVALTOOL_BINARY, "render",
                  std::string(KV_BUILD_DIR) + "/examples/kval_lib.tsk", "--sheet", "sheet.html"},
                 folder_);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const std::string page = ReadBytes(folder_ / "sheet.html");
  // The pictures are embedded as data URIs, one for each of the tasks 0 to 12.
  EXPECT_EQ(kv::testing::files::Count(page, "data:image/png;base64,"), 13u);
  EXPECT_EQ(kv::testing::files::Count(page, " ✓</text>"), 13u);  // one correct region each

  const auto shot = kv::testing::OpenInChromium(folder_ / "sheet.html", folder_ / "sheet.png", {});
  ASSERT_EQ(shot.exit_code, 0) << shot.output;
  // The streamed message is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(shot.page_requests.empty()) << shot.page_requests.front();
  const auto image = kv::testing::ReadPng(folder_ / "sheet.png");
  ASSERT_TRUE(image);
  std::size_t green = 0, blue = 0;
  for (const std::uint32_t pixel : image->pixels) {
    // A match adds 1. Only exact colours count, so blended pixels at the edges of letters are left
    // out.
    green += pixel == 0x1A8F3C;
    blue += pixel == 0x0000AA;  // the adapter's blue of the pictures
  }
  EXPECT_GT(green, 1000u);
  EXPECT_GT(blue, 20000u);

  const auto printed =
      kv::testing::OpenInChromium(folder_ / "sheet.html", {}, folder_ / "sheet.pdf");
  ASSERT_EQ(printed.exit_code, 0) << printed.output;
  // The dash sends the extracted text to standard output. Finding the captions there shows they
  // were printed as text and not as part of a picture.
  const auto text = RunProgram({"pdftotext", (folder_ / "sheet.pdf").string(), "-"});
  for (const char* part :
       {"kval_lib.tsk", "Task 0", "Task 12", "Столица России", "640x480, 4 regions, correct 0"}) {
    EXPECT_NE(text.output.find(part), std::string::npos) << part << "\n" << text.output;
  }
}

TEST_F(LibrarySheetTest, ATaskThatCannotBeDrawnIsNamedAndTheOthersShown) {
  kv::testing::WritePlainLibrary(folder_ / "lib.tsk", 3);
  std::string bytes = ReadBytes(folder_ / "lib.tsk");
  const auto library = ReadLibraryFile(folder_ / "lib.tsk");
  ASSERT_TRUE(library) << library.diagnostics().front().what;
  // The count is stored low byte first and is small, so clearing one byte makes it 0.
  bytes[library->records[1].start] = 0;  // ChoiceCount 0
  kv::testing::files::WriteBytes(folder_ / "lib.tsk", bytes);
  const auto run =
      RunProgram({KV_KVALTOOL_BINARY, "render", "lib.tsk", "--sheet", "sheet.html"}, folder_);
  // The status is 1 although the page is written, so a script can notice the task left out.
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.output.find("task 1: cannot be drawn"), std::string::npos) << run.output;
  const std::string page = ReadBytes(folder_ / "sheet.html");
  EXPECT_EQ(kv::testing::files::Count(page, "data:image/png;base64,"), 2u);
  EXPECT_NE(page.find("Задача 2"), std::string::npos);
  // Neither a folder nor a page: the command says what it needs.
  const auto usage = RunProgram({KV_KVALTOOL_BINARY, "render", "lib.tsk"}, folder_);
  // Wrong usage gives 2, apart from the 1 of a task that cannot be drawn.
  EXPECT_EQ(usage.exit_code, 2);
  EXPECT_NE(usage.output.find("give -o DIR for the pictures, --sheet OUT.html, or both"),
            std::string::npos);
}

}  // namespace
}  // namespace kv::tools
