// SPDX-License-Identifier: Apache-2.0
// The kernel's life cycle: initialisation and close with the work buffer
// through the memory hooks, the result code, the state after
// initialisation, palette and screen clearing, and the error texts.
#include "platform/graphics_kernel.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/video_bios.h"
#include "platform/console.h"
#include "tests/support/graphics_fixture.h"

namespace kv {
namespace {

using machine::VideoMode;
using namespace platform;

// Hooks that record every call; the request can be told to refuse.
struct HookLog {
  std::vector<std::uint16_t> requested;
  std::vector<std::pair<void*, std::uint16_t>> released;
  bool refuse = false;
  // This block is lent to the kernel as its work buffer, so it must stay in place while graphics
  // are open.
  alignas(16) std::array<std::uint8_t, kWorkBufferBytes> block{};
};
// The hooks are plain functions without a context argument, so their log has to be global.
HookLog hook_log;

void* LoggingRequest(std::uint16_t bytes) {
  hook_log.requested.push_back(bytes);
  return hook_log.refuse ? nullptr : hook_log.block.data();
}

// Nothing is freed, as the block belongs to the log; only the pointer and size are kept for the
// tests to compare.
void LoggingRelease(void* block, std::uint16_t bytes) {
  hook_log.released.emplace_back(block, bytes);
}

class GraphicsKernelTest : public testing::GraphicsTest {
 protected:
  GraphicsKernelTest() {
    // The log outlives each test, so it is emptied, and `refuse` cleared, before the hooks can be
    // called again.
    hook_log = HookLog{};
    SetGraphicsMemoryHooks(LoggingRequest, LoggingRelease);
  }
};

TEST_F(GraphicsKernelTest, WorkBufferComesThroughTheHooksAndGoesBackOnceAtClose) {
  EXPECT_EQ(RegisterLinkedDriver(), 0);
  Open(kModeEga640x350);
  EXPECT_EQ(hook_log.requested, std::vector<std::uint16_t>{kWorkBufferBytes});
  EXPECT_EQ(pc().video.Mode(), VideoMode::Graphics640x350);

  // A second initialisation without a close keeps the buffer it holds.
  Open(kModeEga640x200);
  // The mode changes although no second buffer is requested; one request must be matched by one
  // release at close.
  EXPECT_EQ(hook_log.requested.size(), 1u);
  EXPECT_EQ(pc().video.Mode(), VideoMode::Graphics640x200);

  CloseGraph();
  ASSERT_EQ(hook_log.released.size(), 1u);
  EXPECT_EQ(hook_log.released[0].first, hook_log.block.data());
  EXPECT_EQ(hook_log.released[0].second, kWorkBufferBytes);
  EXPECT_EQ(pc().video.Mode(), VideoMode::Text80x25);
  // A second close has no buffer left to return and must neither call the release hook again nor
  // set an error.
  CloseGraph();
  EXPECT_EQ(hook_log.released.size(), 1u);
  EXPECT_EQ(GraphResult(), kGrOk);
}

TEST_F(GraphicsKernelTest, RefusedBufferLeavesGraphicsUninitialised) {
  hook_log.refuse = true;
  std::int16_t driver = kDriverEga;
  std::int16_t mode = kModeVga640x480;
  InitGraph(&driver, &mode, "");
  EXPECT_EQ(GraphResult(), kGrNoLoadMem);
  EXPECT_EQ(GraphResult(), kGrOk);  // reading clears it
  EXPECT_EQ(pc().video.Mode(), VideoMode::Text80x25);
  // Nothing to draw on, and nothing to give back.
  PutPixel(0, 0, 15);
  // Drawing without initialisation sets its own code; the refusal was already read and cleared
  // above.
  EXPECT_EQ(GraphResult(), kGrNoInitGraph);
  CloseGraph();
  EXPECT_TRUE(hook_log.released.empty());

  hook_log.refuse = false;
  // The same variables are passed again without being reset, so the refused attempt must have left
  // values that still select the 480-line mode.
  InitGraph(&driver, &mode, "");
  EXPECT_EQ(GraphResult(), kGrOk);
  EXPECT_EQ(pc().video.Mode(), VideoMode::Graphics640x480);
}

TEST_F(GraphicsKernelTest, OtherDriversAndModesAreRefusedWithoutTouchingAnything) {
  Open(kModeEga640x200);
  PutPixel(5, 5, 9);
  const struct {
    // The first two cases step just outside the modes of the accepted driver, at -1 and 3; the
    // others name a different driver.
    std::int16_t driver, mode;
  } cases[] = {{kDriverEga, -1}, {kDriverEga, 3}, {0, 1}, {9, 2}, {1, 0}};
  for (const auto& c : cases) {
    std::int16_t driver = c.driver;
    std::int16_t mode = c.mode;
    InitGraph(&driver, &mode, "");
    EXPECT_EQ(GraphResult(), kGrInvalidMode) << c.driver << " " << c.mode;
    EXPECT_EQ(driver, c.driver);
    EXPECT_EQ(mode, c.mode);
  }
  // The single request is the one from Open above: a refusal must come before any buffer is asked
  // for, the video mode set or the screen cleared.
  EXPECT_EQ(hook_log.requested.size(), 1u);
  EXPECT_EQ(pc().video.Mode(), VideoMode::Graphics640x200);
  EXPECT_EQ(Pixel(5, 5), 9);
  EXPECT_EQ(GetMaxY(), 199);
}

TEST_F(GraphicsKernelTest, WithoutHooksOfItsOwnTheKernelUsesTheHeap) {
  // Drops the logging hooks that the fixture's constructor installed.
  ResetGraphicsKernel();
  Open(kModeEga640x350);
  CloseGraph();
  EXPECT_TRUE(hook_log.requested.empty());
  // Reset forgets a held buffer and puts the default hooks back.
  SetGraphicsMemoryHooks(LoggingRequest, LoggingRelease);
  Open(kModeEga640x350);
  ResetGraphicsKernel();
  // The reset made the kernel forget its buffer, so this close has nothing to release, and the log
  // stays empty.
  CloseGraph();
  EXPECT_TRUE(hook_log.released.empty());
  Open(kModeEga640x350);
  // The count is still 1 from the earlier Open, which shows that the last one went through the
  // default hooks.
  EXPECT_EQ(hook_log.requested.size(), 1u);
}

TEST_F(GraphicsKernelTest, ModesGiveTheirScreenAndDefaultPalette) {
  // The two tables differ in entry 6 and in entries 8 to 15; the 480-line mode shares the table of
  // the 350-line one.
  const std::array<std::uint8_t, 16> palette200 = {0,  1,  2,  3,  4,  5,  6,  7,
                                                   16, 17, 18, 19, 20, 21, 22, 23};
  const std::array<std::uint8_t, 16> palette350 = {0,  1,  2,  3,  4,  5,  20, 7,
                                                   56, 57, 58, 59, 60, 61, 62, 63};
  const struct {
    std::int16_t mode;
    VideoMode video;
    std::int16_t max_y;
    const std::array<std::uint8_t, 16>& palette;
  } cases[] = {{kModeEga640x200, VideoMode::Graphics640x200, 199, palette200},
               {kModeEga640x350, VideoMode::Graphics640x350, 349, palette350},
               {kModeVga640x480, VideoMode::Graphics640x480, 479, palette350}};
  std::array<std::uint8_t, 17> task_palette{};
  // 33 occurs in neither default table, so an entry left over from this palette would show after
  // the next Open. Byte 0 is the count, 16, and the colours follow it.
  task_palette.fill(33);
  task_palette[0] = 16;
  for (const auto& c : cases) {
    Open(c.mode);
    EXPECT_EQ(pc().video.Mode(), c.video);
    EXPECT_EQ(GetMaxX(), 639);
    EXPECT_EQ(GetMaxY(), c.max_y);
    EXPECT_EQ(GetMaxColour(), 15);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(pc().ega.Palette(i), c.palette[i]) << c.mode << " " << i;
    // A task's palette does not survive into the next initialisation.
    SetAllPalette(task_palette.data());
    CloseGraph();
  }
}

TEST_F(GraphicsKernelTest, StateSurvivesRestoreCrtModeAndInitialisationResetsIt) {
  Open();
  SetColour(3);
  SetFillStyle(FillPattern::Hatch, 4);
  SetTextStyle(0, 1, 4);
  SetTextJustify(1, 1);
  RestoreCrtMode();
  EXPECT_EQ(pc().video.Mode(), VideoMode::Text80x25);
  EXPECT_EQ(GetColour(), 3);
  EXPECT_EQ(GetTextSettings().char_size, 4);
  EXPECT_EQ(GetTextSettings().horizontal, 1);
  // RestoreCrtMode changes only the video mode: the drawing state stays readable and the work
  // buffer stays held until CloseGraph.
  EXPECT_TRUE(hook_log.released.empty());

  Open();
  EXPECT_EQ(GetColour(), 15);
  const TextSettings text = GetTextSettings();
  EXPECT_EQ(text.font, 0);
  EXPECT_EQ(text.direction, 0);
  EXPECT_EQ(text.char_size, 1);
  EXPECT_EQ(text.horizontal, 0);
  EXPECT_EQ(text.vertical, 2);
  // Fill style solid in colour 15, on a cleared screen in colour 0.
  EXPECT_EQ(Pixel(10, 10), 0);
  // No colour or fill is set after Open, so the bar shows the default fill.
  Bar(8, 1, 9, 2);
  EXPECT_EQ(Pixel(8, 1), 15);
  EXPECT_EQ(Pixel(9, 2), 15);
}

TEST_F(GraphicsKernelTest, RestoringTextModeAgainKeepsTheConsoleText) {
  Open();
  RestoreCrtMode();
  Print("time is up\n");
  RestoreCrtMode();
  CloseGraph();
  // The first byte of text memory is the character in the top left corner. The second
  // RestoreCrtMode and the close both find text mode already set, and must not set it again, as
  // that would clear the message.
  EXPECT_EQ(pc().memory.bytes[machine::kTextScreen], 't');
}

// Reading the result clears it, so each -11 belongs to the call just before it.
TEST_F(GraphicsKernelTest, InvalidSettingsAreRefusedAndLeaveTheState) {
  Open();
  SetFillStyle(FillPattern::User, 3);
  EXPECT_EQ(GraphResult(), -11);
  SetFillStyle(static_cast<FillPattern>(-1), 3);
  EXPECT_EQ(GraphResult(), -11);
  SetTextJustify(3, 0);
  EXPECT_EQ(GraphResult(), -11);
  SetTextJustify(0, -1);
  EXPECT_EQ(GraphResult(), -11);
  EXPECT_EQ(GetTextSettings().horizontal, 0);
  // SetTextJustify(3, 0) passed a valid vertical value, yet 2 remains: one bad argument rejects
  // the whole call.
  EXPECT_EQ(GetTextSettings().vertical, 2);
  Bar(0, 0, 0, 0);
  // Colour 15 rather than 3 shows that the refused fill calls did not take over their colour
  // either.
  EXPECT_EQ(Pixel(0, 0), 15);
}

TEST_F(GraphicsKernelTest, SetAllPaletteSetsUpToSixteenAndSkipsNegativeEntries) {
  Open(kModeEga640x350);
  // Count 20 counts as 16; entries 3 and 15 are negative.
  std::array<std::int8_t, 17> palette = {20, 10, 11, 12, -1, 14, 15, 16,  17,
                                         18, 19, 20, 21, 22, 23, 24, -128};
  SetAllPalette(palette.data());
  EXPECT_EQ(pc().ega.Palette(0), 10);
  EXPECT_EQ(pc().ega.Palette(2), 12);
  EXPECT_EQ(pc().ega.Palette(3), 3);
  EXPECT_EQ(pc().ega.Palette(14), 24);
  EXPECT_EQ(pc().ega.Palette(15), 63);

  // Count 2 changes entries 0 and 1 only.
  const std::array<std::int8_t, 17> two = {2, 40, 41, 42, 43};
  SetAllPalette(two.data());
  EXPECT_EQ(pc().ega.Palette(0), 40);
  EXPECT_EQ(pc().ega.Palette(1), 41);
  // The array offers 42 for entry 2, but the count stops before it, so 12 from the first call
  // remains.
  EXPECT_EQ(pc().ega.Palette(2), 12);
  // Count 0 changes nothing.
  const std::array<std::int8_t, 17> none = {0, 1, 1, 1};
  SetAllPalette(none.data());
  EXPECT_EQ(pc().ega.Palette(0), 40);
}

TEST_F(GraphicsKernelTest, ClearViewportClearsTheWholeScreen) {
  Open(kModeVga640x480);
  Bar(0, 0, 639, 479);
  ClearViewport();
  const std::vector<std::uint8_t> screen = Screen(480);
  EXPECT_EQ(std::count(screen.begin(), screen.end(), 0), 640 * 480);
}

// Codes without a text of their own show their value as an unsigned 16-bit number: -15 becomes
// 65536 - 15 = 65521. Codes -8 and -13 are left to the next test, because their texts depend on
// the font asked for.
TEST(GraphErrorMessageTest, TextsOfEveryCode) {
  ResetGraphicsKernel();
  const struct {
    std::int16_t code;
    const char* text;
  } cases[] = {
      {0, "No error"},
      {-1, "(BGI) graphics not installed"},
      {-2, "Graphics hardware not detected"},
      {-3, "Device driver file not found (EGAVGA.BGI)"},
      {-4, "Invalid device driver file (EGAVGA.BGI)"},
      {-5, "Not enough memory to load driver"},
      {-6, "Out of memory in scan fill"},
      {-7, "Out of memory in flood fill"},
      {-9, "Not enough memory to load font"},
      {-10, "Invalid graphics mode for selected driver"},
      {-11, "Graphics error"},
      {-12, "Graphics I/O error"},
      {-14, "Invalid font number"},
      {-15, "Graphics error (65521)"},
      {-16, "Invalid Printer Initialize"},
      {-17, "Printer Module Not Linked"},
      {-18, "Invalid File Version Number"},
      {-19, "Graphics error (65517)"},
      {1, "Graphics error (1)"},
      {-32768, "Graphics error (32768)"},
  };
  for (const auto& c : cases) EXPECT_STREQ(GraphErrorMessage(c.code), c.text) << c.code;
}

TEST(GraphErrorMessageTest, FontTextsNameTheFontAskedFor) {
  ResetGraphicsKernel();
  SetTextStyle(1, 0, 1);
  EXPECT_EQ(GraphResult(), -8);
  EXPECT_STREQ(GraphErrorMessage(-8), "Font file not found (TRIP.CHR)");
  SetTextStyle(4, 0, 1);
  // The text follows the last font requested, here 4, and not the pending result code: -13 is
  // passed in directly, without any call having returned it.
  EXPECT_STREQ(GraphErrorMessage(-13), "Invalid font file (GOTH.CHR)");
  // The font in use stays the default one.
  EXPECT_EQ(GetTextSettings().font, 0);
  // The kernel's state is global, so the font request is cleared here for whatever test runs next.
  ResetGraphicsKernel();
}

}  // namespace
}  // namespace kv
