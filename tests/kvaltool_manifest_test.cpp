// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/cp866.h"
#include "library/task_record.h"
#include "machine/frame_png.h"
#include "present/planar_text.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/station_files.h"
#include "tests/support/station_run.h"
#include "tools/library/manifest.h"
#include "tools/library/manifest_bounds.h"
#include "tools/library/png_palette.h"

namespace kv::tools {
namespace {

using kv::testing::files::ReadBytes;
using kv::testing::files::WriteBytes;

// Colours are written 0xRRGGBB. These three are exact matches in the default palette of mode 1,
// where the tests expect indexes 4, 14 and 0 for them.
constexpr std::uint32_t kRed = 0xAA0000;
constexpr std::uint32_t kYellow = 0xFFFF55;
constexpr std::uint32_t kBlack = 0x000000;

// Gives each test its own temporary folder holding images/rgb.png. Read() writes a manifest there,
// runs ReadManifest on it and keeps the messages in errors_, so a test checks the returned library
// on success and Errors() on refusal. Picture names in the manifests are relative to this folder.
class ManifestTest : public ::testing::Test {
 protected:
  // The images directory is made first because WriteRgb writes the picture into it.
  ManifestTest() : folder_(kv::testing::MakeTempFolder()) {
    std::filesystem::create_directory(folder_ / "images");
    // 3 x 2: red, black, yellow / yellow, red, black.
    WriteRgb("images/rgb.png", 3, 2, {kRed, kBlack, kYellow, kYellow, kRed, kBlack});
  }
  ~ManifestTest() override { std::filesystem::remove_all(folder_); }

  // Takes one colour per pixel, row by row from the top, so rgb needs width x height entries. The
  // ASSERT leaves only this helper when writing fails; the calling test is marked as failed but
  // runs on.
  void WriteRgb(const std::string& name, int width, int height, std::vector<std::uint32_t> rgb) {
    machine::Frame frame{width, height, std::move(rgb)};
    ASSERT_EQ(machine::WritePng(frame, folder_ / name), "");
  }

  // Replaces tasks.toml on each call, so one test can try many manifests in the same folder. Gives
  // nullopt when the manifest is refused.
  std::optional<ManifestLibrary> Read(const std::string& manifest) {
    WriteBytes(folder_ / "tasks.toml", manifest);
    // Without this, a loop over cases would find messages of an earlier manifest and pass wrongly.
    errors_.clear();
    common::Outcome<ManifestLibrary> library = ReadManifest(folder_ / "tasks.toml");
    // The messages are taken before the value is moved out below, and on success as well as on
    // refusal.
    for (const common::Diagnostic& error : library.diagnostics()) {
      errors_.push_back(common::Text(error));
    }
    if (!library) return std::nullopt;
    return std::move(library).value();
  }

  // Ends each message with a line break, the last one too, so a comparison with the whole text has
  // to include it.
  std::string Errors() const {
    std::string all;
    for (const std::string& error : errors_) all += error + "\n";
    return all;
  }

  std::filesystem::path folder_;
  std::vector<std::string> errors_;
};

// One sound task in 640 x 350 to vary in the error cases: line 1 is
// [[task]], the regions stand on lines 4 and 5, the text on line 8.
const std::string kSoundTask =
    "[[task]]\n"
    "mode = 1\n"
    "images = [{ file = \"images/rgb.png\", x = 10, y = 20 }]\n"
    "regions = [{ x = 5, y = 5, width = 100, height = 40 },\n"
    "           { x = 200, y = 5, width = 100, height = 40 }]\n"
    "correct = 1\n"
    "texts = [\n"
    "  { x = 16, y = 60, colour = 14, slant = true, text = \"Ответ №1\" },\n"
    "]\n";

// Runs a manifest through ReadManifest and then through the record reader, so the two must agree
// on the layout. The first task names its mode by number and leaves the palette alone; the second
// uses the mode's name, palette entries and raw flag and reserved values.
TEST_F(ManifestTest, TasksBecomeTheRecordsTheStationReads) {
  const auto library =
      Read("header_reserved = 7\n" + kSoundTask +
           "[[task]]\n"
           "mode = \"640x480\"\n"
           "palette = [\"blue\", \"default\", 9, \"yellow\"]\n"
           "regions = [{ x = 1, y = 2, width = 3, height = 4, reserved = 0x1234 }]\n"
           "correct = 0\n"
           "texts = [{ x = 600, y = 400, text = \"ab\", flags = 0x0C00 }]\n");
  ASSERT_TRUE(library) << Errors();
  ASSERT_EQ(library->records.size(), 2u);
  // The top-level key header_reserved is checked in byte 1 of the finished library, not in a task
  // record.
  EXPECT_EQ((*ManifestLibraryBytes(*library))[1], 7);

  const program::RecordReading first = program::ReadTaskRecord(library->records[0]);
  ASSERT_EQ(first.fault, program::RecordFault::None);
  const program::TaskRecord& task = first.record;
  EXPECT_EQ(task.GraphicsMode, 1);
  EXPECT_EQ(task.ChoiceCount, 2);
  EXPECT_EQ(task.CorrectChoice, 1);
  EXPECT_EQ(task.Palette[0], 0);  // "default": no entry set
  ASSERT_EQ(task.Images.size(), 1u);
  EXPECT_EQ(task.Images[0].X, 10);
  EXPECT_EQ(task.Images[0].Y, 20);
  const auto raster = DecodeImageBlob({task.Images[0].Blob, task.Images[0].Length});
  ASSERT_TRUE(raster);
  EXPECT_EQ(raster->width, 3);
  // Row by row, red is 4, black 0 and yellow 14, so the second row of the picture follows the
  // first without a gap.
  EXPECT_EQ(raster->indexes, (std::vector<std::uint8_t>{4, 0, 14, 14, 4, 0}));
  EXPECT_EQ(task.Choice(1).X, 200);
  EXPECT_EQ(task.Choice(1).Width, 100);
  ASSERT_EQ(task.TextLines.size(), 1u);
  // The slant has no field of its own: it is a flag bit in the same word as the column.
  EXPECT_EQ(task.TextLines[0].X, 16 | program::SlantFlag);
  EXPECT_EQ(task.TextLines[0].Colour, 14);
  // The text is stored in code page 866, one byte per character, with № as FC. The digit 1 is
  // written \x31 because a plain 1 after \xFC would be read as a further hex digit of that escape.
  EXPECT_EQ(std::string(task.TextLines[0].Text), "\x8E\xE2\xA2\xA5\xE2 \xFC\x31");

  const program::RecordReading second = program::ReadTaskRecord(library->records[1]);
  ASSERT_EQ(second.fault, program::RecordFault::None);
  EXPECT_EQ(second.record.GraphicsMode, 2);
  // The first byte is the number of entries set, here 4. Then come blue as 1, "default" as FF, the
  // number 9 as it stands and yellow as 62; the byte after the last entry stays 0.
  const std::uint8_t palette[6] = {4, 1, 0xFF, 9, 62, 0};
  EXPECT_EQ(std::vector<std::uint8_t>(second.record.Palette, second.record.Palette + 6),
            std::vector<std::uint8_t>(palette, palette + 6));
  // The reserved word is stored low byte first: 0x34 in byte 8 and 0x12 in byte 9. The shift binds
  // tighter than the |, so no brackets are needed.
  EXPECT_EQ(second.record.ChoiceRects[8] | second.record.ChoiceRects[9] << 8, 0x1234);
  // 600 is 0x258 and fits below bit 10, so the flags 0x0C00 share the word without touching the
  // column: together they are 0x0E58.
  EXPECT_EQ(second.record.TextLines[0].X, 600 | 0x0C00);
  EXPECT_EQ(second.record.TextLines[0].Colour, 15);  // the default
}

TEST_F(ManifestTest, PixelsTakeTheNearestColourOfTheTasksOwnPalette) {
  // Near red and near yellow; index 3 shows yellow too and comes first.
  WriteRgb("images/near.png", 2, 1, {0xA00A08, 0xF0F060});
  // The palette sets entries 0 to 3 only, so red is still found at its default index 4, while
  // yellow is now at 3 as well as at 14.
  const auto library = Read(
      "[[task]]\nmode = 0\npalette = [\"black\", \"blue\", \"green\", \"yellow\"]\n"
      "images = [{ file = \"images/near.png\", x = 0, y = 0 }]\n"
      "regions = [{ x = 1, y = 1, width = 5, height = 5 }]\ncorrect = 0\n");
  ASSERT_TRUE(library) << Errors();
  const program::RecordReading reading = program::ReadTaskRecord(library->records[0]);
  const auto raster =
      DecodeImageBlob({reading.record.Images[0].Blob, reading.record.Images[0].Length});
  // F0F060 is equally near to indexes 3 and 14, and the lower one is expected to win.
  EXPECT_EQ(raster->indexes, (std::vector<std::uint8_t>{4, 3}));
}

TEST_F(ManifestTest, APaletteFileOfTheTaskColoursKeepsIndexesThatShowAlike) {
  // Indexes 0 and 1 are both black in this palette.
  std::array<std::int8_t, 16> palette{};
  palette[0] = 0;
  palette[1] = 0;
  const Colours colours = TaskColours(1, 2, palette);
  // If the two colours differed, the test would pass without showing anything about indexes that
  // look alike.
  ASSERT_EQ(colours[0], colours[1]);
  Raster raster{4, 1, {0, 1, 1, 15}};
  ASSERT_TRUE(WriteRasterPng(raster, colours, folder_ / "images/same.png"));
  // The manifest sets the same mode and palette that coloured the file, which is what lets the
  // indexes be kept.
  const auto library = Read(
      "[[task]]\nmode = 1\npalette = [0, 0]\n"
      "images = [{ file = \"images/same.png\", x = 0, y = 0 }]\n"
      "regions = [{ x = 1, y = 1, width = 5, height = 5 }]\ncorrect = 0\n");
  ASSERT_TRUE(library) << Errors();
  const program::RecordReading reading = program::ReadTaskRecord(library->records[0]);
  const auto read_back =
      DecodeImageBlob({reading.record.Images[0].Blob, reading.record.Images[0].Length});
  // Matching by colour alone would turn each 1 into 0, as the first of two equal colours wins, and
  // give 0, 0, 0, 15.
  EXPECT_EQ(read_back->indexes, raster.indexes);
}

TEST(PngColours, ATransparentPixelIsNamed) {
  PngPicture picture;
  picture.width = 2;
  picture.height = 2;
  picture.rgb = {0, 0, 0, 0};
  // All four pixels are black, a colour the palette has, so only the alpha can cause the refusal.
  // The fourth value belongs to column 1 of row 1, and half transparent is already too much.
  picture.alpha = {0xFF, 0xFF, 0xFF, 0x80};
  std::string error;
  EXPECT_FALSE(MapToColours(picture, TaskColours(1, 0, {}), error));
  EXPECT_EQ(error, "(1, 1): a transparent pixel; a task image covers its whole rectangle");
}

// Each case spoils one thing in a manifest, mostly in kSoundTask, and states the line and wording
// expected. A line added to or removed from kSoundTask moves the numbers in the table.
TEST_F(ManifestTest, EveryMistakeIsNamedWithItsLine) {
  // The odd colour is the fifth value: 4 = 1 x 3 + 1, hence pixel (1, 1) in the message.
  WriteRgb("images/odd.png", 3, 2, {kRed, kBlack, kYellow, kYellow, 0x808000, kBlack});
  // Placed at x = 541, its 100 columns end at 641, one more than the screen has.
  WriteRgb("images/wide.png", 100, 1, std::vector<std::uint32_t>(100, kBlack));
  WriteBytes(folder_ / "images/text.png", "no picture");
  // Opening a FIFO for reading normally waits for a writer, so a reader that did not look at the
  // file type first could hang here.
  ASSERT_EQ(::mkfifo((folder_ / "images/fifo.png").c_str(), 0600), 0);
  // This and the absolute path lead to the sound rgb.png, so the refusal must come from the form
  // of the path and not from a missing file.
  const std::string outside = "../" + folder_.filename().string() + "/images/rgb.png";
  const std::string absolute = (folder_ / "images/rgb.png").string();
  // 4 planes x 80 bytes x 210 rows: more than a task record can hold.
  WriteRgb("images/big.png", 640, 210, std::vector<std::uint32_t>(640 * 210, kBlack));
  // Changes the first occurrence only. A pattern that no longer occurs in kSoundTask fails the
  // test here, rather than letting an unchanged, sound manifest run as a case. EXPECT is used
  // because ASSERT cannot stand in a function that returns a value.
  auto replace = [](std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  };
  const std::string regions_line = "regions = [{ x = 5, y = 5, width = 100, height = 40 },\n";
  const std::string text_entry = "colour = 14, slant = true, text = \"Ответ №1\"";
  struct Case {
    std::string manifest;
    // 0 stands for a message about the whole file, which has no line number after the path.
    int line;
    std::string says;
  };
  const Case cases[] = {
      {replace(kSoundTask, "mode = 1", "mode = "), 2, ""},  // not TOML
      // Cyrillic outside quotes, where the parser tests for Unicode blanks.
      {replace(kSoundTask, "mode = 1", "mode = 1 Сколько"), 2, ""},
      {replace(kSoundTask, "mode = 1", "mode = 1\ncolor = 3"), 3, "unknown key \"color\""},
      {replace(kSoundTask, "mode = 1\n", ""), 1, "\"mode\" is missing"},
      {replace(kSoundTask, "mode = 1", "mode = 3"), 2, "\"mode\" must be 0, 1, 2"},
      {replace(kSoundTask, "mode = 1", "mode = 1\npalette = [\"purple\"]"), 3,
       "unknown colour \"purple\""},
      {replace(kSoundTask, "mode = 1", "mode = 1\npalette = [64]"), 3, "no adapter colour"},
      {replace(kSoundTask, "mode = 1", "mode = 1\npalette = [1]\npalette_count = 3"), 4,
       "sets more entries"},
      {replace(kSoundTask, "images/rgb.png", "images/none.png"), 3, "images/none.png"},
      {replace(kSoundTask, "images/rgb.png", outside), 3,
       "\"file\" must name a PNG or JPEG file beside the manifest (no \"..\", no absolute path)"},
      {replace(kSoundTask, "images/rgb.png", absolute), 3, "no absolute path"},
      {replace(kSoundTask, "images/rgb.png", "images/fifo.png"), 3,
       "images/fifo.png: is a device, FIFO or socket"},
      {replace(kSoundTask, "images/rgb.png", "images/text.png"), 3,
       "images/text.png: not a readable PNG file"},
      {replace(kSoundTask, "images/rgb.png", "images/odd.png"), 3,
       "images/odd.png: pixel (1, 1): colour #808000 is far from every colour"},
      {replace(kSoundTask, "x = 10, y = 20", "x = 10, y = 349"), 3,
       "image 0: 3 x 2 at (10, 349) reaches below the last row (349)"},
      {replace(kSoundTask, "images/rgb.png\", x = 10", "images/wide.png\", x = 541"), 3,
       "crosses the right edge"},
      {replace(kSoundTask,
               regions_line + "           { x = 200, y = 5, width = 100, height = 40 }]",
               "regions = []"),
       1, "task 0: a task needs at least one answer region"},
      {replace(kSoundTask, "width = 100, height = 40 },\n", "width = 0, height = 40 },\n"), 4,
       "\"width\" must be a whole number from 1"},
      {replace(kSoundTask, "x = 200, y = 5, width = 100", "x = 600, y = 5, width = 100"), 5,
       "answer region 1: from (600, 5) to (700, 45) leaves the screen"},
      {replace(kSoundTask, regions_line,
               [] {
                 std::string many = "regions = [\n";
                 for (int k = 0; k < 255; ++k) many += "{ x = 1, y = 1, width = 1, height = 1 },\n";
                 return many;
               }()),
       259, "task 0: more than 254 answer regions"},
      {replace(kSoundTask, "correct = 1", "correct = 2"), 6,
       "the correct answer 2 names no region"},
      {replace(kSoundTask, "Ответ №1", "Ответ ✓"), 8, "\"✓\" (character 7) has no code page 866"},
      {replace(kSoundTask, "Ответ №1", "Ответ\\n1"), 8, "no line breaks"},
      {replace(kSoundTask, text_entry, "text = \"" + std::string(80, 'x') + "\""), 8,
       "text line 0: from column 16 reaches column 655, past the right edge"},
      {replace(kSoundTask, "y = 60, colour", "y = 340, colour"), 8, "rows 341 to 354 leave"},
      {replace(kSoundTask, "colour = 14", "colour = 16"), 8, "colour 16 is no colour index"},
      {replace(kSoundTask, "slant = true", "flags = 1"), 8, "\"flags\" may hold only"},
      {replace(kSoundTask, "rgb.png\", x = 10, y = 20", "big.png\", x = 0, y = 0"), 1,
       "task 0: the task takes 67274 bytes, 1739 more than the 65535 a task may hold"},
      {"mode = 1\n", 1, "unknown key \"mode\""},
      {"", 0, "holds no [[task]] tables"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.manifest);
    EXPECT_FALSE(Read(c.manifest));
    // Guards errors_[0] below; a failure here ends the test, so later cases are not tried.
    ASSERT_FALSE(errors_.empty());
    const std::string place =
        (folder_ / "tasks.toml").string() + (c.line > 0 ? ":" + std::to_string(c.line) + ":" : ":");
    // rfind with position 0 matches only at the start, so the first message must begin with this
    // place. The wording below may be in any of the messages.
    EXPECT_EQ(errors_[0].rfind(place, 0), 0u) << Errors();
    EXPECT_NE(Errors().find(c.says), std::string::npos) << Errors();
  }
}

TEST_F(ManifestTest, AllMistakesOfAllTasksAreReportedAtOnce) {
  const std::string second = "[[task]]\nmode = 9\nregions = []\ncorrect = 0\n";
  EXPECT_FALSE(Read(kSoundTask + second + "[[task]]\nmode = 2\n"));
  const std::string errors = Errors();
  EXPECT_NE(errors.find(":11: task 1: \"mode\" must be"), std::string::npos) << errors;
  EXPECT_NE(errors.find(":10: task 1: a task needs at least one answer region"), std::string::npos)
      << errors;
  EXPECT_NE(errors.find(":14: task 2: a task needs at least one answer region"), std::string::npos)
      << errors;
  EXPECT_NE(errors.find(":14: task 2: \"correct\" is missing"), std::string::npos) << errors;
}

// The same colour can have different values by mode: #AA5500 is 20 in mode 1 and 6 in mode 0.
TEST_F(ManifestTest, APaletteColourAsRrggbbIsTheNearestTheModeShows) {
  const struct {
    int mode;
    const char* colour;
    // -2 is refused too, but as an unknown colour: #12345 has only five digits, so it is not taken
    // as RRGGBB at all.
    int value;  // -1: refused
  } cases[] = {
      {1, "#0000AA", 1}, {1, "#ffff55", 62}, {1, "#AA5500", 20}, {1, "#A05008", 20},
      {0, "#AA5500", 6}, {0, "#5555FF", 17}, {2, "#FFFFFF", 63}, {0, "#123456", -1},
      {1, "#12345", -2}, {1, "red", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.colour);
    const auto library =
        Read("[[task]]\nmode = " + std::to_string(c.mode) + "\npalette = [\"" + c.colour +
             "\"]\nregions = [{ x = 1, y = 1, width = 5, height = 5 }]\n"
             "correct = 0\n");
    if (c.value >= 0) {
      ASSERT_TRUE(library) << Errors();
      // Palette[0] holds the number of entries, so the first entry is at 1.
      EXPECT_EQ(program::ReadTaskRecord(library->records[0]).record.Palette[1], c.value);
    } else {
      EXPECT_FALSE(library);
      // #123456 differs from #555555 by 67, 33 and 1, and the root of the summed squares is about
      // 74.7, shown as 74 and above the limit of 48.
      EXPECT_NE(Errors().find(c.value == -1
                                  ? ":3: task 0: palette: entry 0: #123456 is 74 RGB levels from "
                                    "the nearest colour 640x200 shows (#555555, value 16); at "
                                    "most 48 are taken"
                                  : "unknown colour \"#12345\""),
                std::string::npos)
          << Errors();
    }
  }
}

TEST_F(ManifestTest, EachMistakeOfATaskIsNamedInOnePassAndOnlyOnce) {
  // A missing image, a region leaving the screen and a region without its
  // width, whose stand-in width is not named again as leaving the screen.
  const auto library = Read(
      "[[task]]\nmode = 1\n"
      "images = [{ file = \"images/none.png\", x = 10, y = 20 }]\n"
      "regions = [{ x = 600, y = 5, width = 100, height = 40 },\n"
      "           { x = 700, y = 5, height = 40 }]\n"
      "correct = 0\n");
  EXPECT_FALSE(library);
  const std::string errors = Errors();
  EXPECT_NE(errors.find(":3: task 0: image 0: "), std::string::npos) << errors;
  EXPECT_NE(errors.find(":4: task 0: answer region 0: from (600, 5) to (700, 45) leaves the "
                        "screen"),
            std::string::npos)
      << errors;
  EXPECT_NE(errors.find(":5: task 0: region 1: \"width\" is missing"), std::string::npos) << errors;
  // The searches above would pass with extra messages too; only the count shows that no mistake is
  // named twice.
  EXPECT_EQ(errors_.size(), 3u) << errors;
}

TEST_F(ManifestTest, BuildWritesNothingUnlessTheWholeManifestIsSound) {
  const std::filesystem::path library = folder_ / "lib.tsk";
  // A recognisable old content shows whether the failed build touched the file.
  WriteBytes(library, "old library");
  WriteBytes(folder_ / "tasks.toml", kSoundTask + "[[task]]\nmode = 1\n");
  // The program runs with the folder as its working directory, so the bare file names refer to the
  // files written here.
  const kv::testing::ProcessResult bad = kv::testing::RunProgram(
      {KV_KVALTOOL_BINARY, "build", "tasks.toml", "-o", "lib.tsk"}, folder_);
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_NE(bad.output.find("tasks.toml:10: task 1: \"correct\" is missing"), std::string::npos)
      << bad.output;
  EXPECT_NE(bad.output.find("lib.tsk is not written"), std::string::npos) << bad.output;
  EXPECT_EQ(ReadBytes(library), "old library");

  WriteBytes(folder_ / "tasks.toml", kSoundTask);
  const kv::testing::ProcessResult good = kv::testing::RunProgram(
      {KV_KVALTOOL_BINARY, "build", "tasks.toml", "-o", "lib.tsk"}, folder_);
  EXPECT_EQ(good.exit_code, 0) << good.output;
  // The same manifest is read inside the test, and the program must have written exactly those
  // bytes.
  const auto expected = ReadManifest(folder_ / "tasks.toml");
  ASSERT_TRUE(expected);
  const auto bytes = *ManifestLibraryBytes(*expected);
  EXPECT_EQ(ReadBytes(library), std::string(bytes.begin(), bytes.end()));
  // Nothing of the temporary file is left beside it.
  int files = 0;
  // The iterator does not go into subfolders, so images/ counts as one entry whatever it holds.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder_)) ++files;
  EXPECT_EQ(files, 3);  // images/, tasks.toml, lib.tsk
}

TEST_F(ManifestTest, AManifestBeyondWhatTheParserTakesIsAMistakeNotACrash) {
  std::string key = "a";
  // Makes a key of 200001 parts in 400001 bytes. That is far below the size limit, so the limit on
  // dotted parts is what stops it.
  for (int k = 0; k < 200000; ++k) key += ".a";
  EXPECT_FALSE(Read(kSoundTask + key + " = 1\n"));
  // Compares the whole text, so this must be the only message.
  EXPECT_EQ(Errors(), (folder_ / "tasks.toml").string() +
                          ":10: a key of more than 32 dotted parts; the manifest is not read "
                          "further\n");

  // The filler is a valid comment, so the length is the only thing wrong. It alone fills the
  // limit, and the task before it takes the file over.
  EXPECT_FALSE(Read(kSoundTask + "# " + std::string(kManifestMostBytes, 'x') + "\n"));
  EXPECT_NE(Errors().find("tasks.toml: longer than 4194304 bytes"), std::string::npos) << Errors();
}

TEST_F(ManifestTest, CommandLineHelpAndMistakes) {
  for (const char* command : {"build", "extract", "info", "render", "check", "results"}) {
    const kv::testing::ProcessResult help =
        kv::testing::RunProgram({KV_KVALTOOL_BINARY, command, "--help"}, folder_);
    EXPECT_EQ(help.exit_code, 0) << command;
    EXPECT_NE(help.output.find(command), std::string::npos) << help.output;
  }
  // Mistakes on the command line end with 2, while a manifest with mistakes ends the build with 1.
  EXPECT_EQ(kv::testing::RunProgram({KV_KVALTOOL_BINARY}, folder_).exit_code, 2);
  EXPECT_EQ(kv::testing::RunProgram({KV_KVALTOOL_BINARY, "frobnicate"}, folder_).exit_code, 2);
  // The missing -o is the mistake meant here.
  EXPECT_EQ(kv::testing::RunProgram({KV_KVALTOOL_BINARY, "build", "tasks.toml"}, folder_).exit_code,
            2);
}

}  // namespace
}  // namespace kv::tools
