// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/machine_fixture.h"
#include "tests/support/station_files.h"
#include "tests/support/station_run.h"
#include "tools/library/library_file_writer.h"
#include "tools/library/library_reader.h"
#include "tools/library/manifest.h"
#include "tools/library/manifest_writer.h"
#include "tools/library/task_record_encoder.h"

namespace kv::tools {
namespace {

using kv::testing::RunProgram;
using kv::testing::files::ReadBytes;
using kv::testing::files::WriteBytes;

// Gives each test a folder of its own in which the tool runs, so the relative file names of one
// test never meet those of another.
class RoundTripTest : public ::testing::Test {
 protected:
  RoundTripTest() : folder_(kv::testing::MakeTempFolder()) {}
  ~RoundTripTest() override { std::filesystem::remove_all(folder_); }

  // extract and build again with the tool itself; the rebuilt bytes.
  std::string ExtractAndBuild(const std::string& library_bytes) {
    // No --force is given to extract, which refuses to write over its own files. A test may
    // therefore call this only while the folder "manifest" holds none of them.
    WriteBytes(folder_ / "old.tsk", library_bytes);
    const auto extract =
        RunProgram({KV_KVALTOOL_BINARY, "extract", "old.tsk", "-o", "manifest"}, folder_);
    // ASSERT needs a function that returns void, so a failure here is recorded and the rebuilt
    // bytes are compared all the same.
    EXPECT_EQ(extract.exit_code, 0) << extract.output;
    const auto build =
        RunProgram({KV_KVALTOOL_BINARY, "build", "manifest/tasks.toml", "-o", "new.tsk"}, folder_);
    EXPECT_EQ(build.exit_code, 0) << build.output << ReadBytes(folder_ / "manifest/tasks.toml");
    return ReadBytes(folder_ / "new.tsk");
  }

  std::filesystem::path folder_;
};

// Turns encoded bytes into the string type that the file helpers read and write, so that both
// sides can be compared directly.
std::string Bytes(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// The index runs on across the rows. At width 17 each row therefore starts one colour later than
// the row above, at width 8 the second row starts with colour 8, and at width 640 all rows are
// alike.
Raster Stripes(std::uint16_t width, std::uint16_t height) {
  Raster raster{width, height, {}};
  for (int i = 0; i < width * height; ++i)
    raster.indexes.push_back(static_cast<std::uint8_t>(i % 16));
  return raster;
}

TEST_F(RoundTripTest, EveryStoredByteComesBack) {
  // Mode 1 with a palette of 5 entries: two show black, one keeps its
  // default, one has no colour name; the image uses both blacks.
  TaskDescription odd;
  odd.graphics_mode = 1;
  odd.correct_choice = 2;
  odd.palette_count = 5;
  // Only the first five entries count, but the record stores all sixteen. The 33 and the 7 behind
  // them check that the unused ones come back too.
  odd.palette = {0, 0, -1, 9, -128, 33, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7};
  ImageDescription image;
  image.x = 3;
  image.y = 4;
  image.blob = *EncodeImageBlob(Raster{5, 2, {0, 1, 1, 0, 15, 1, 0, 3, 9, 1}});
  image.blob.insert(image.blob.end(), {0xDE, 0xAD});  // bytes behind the pixels
  // Neither this value nor the 0xFFFF and 0x55 in the region and the line below may be dropped or
  // set to zero on the way through the manifest.
  image.reserved = 0xBEEF;
  odd.images.push_back(image);
  ImageDescription padded;
  padded.x = 100;
  padded.y = 50;
  padded.blob = *EncodeImageBlob(Stripes(17, 3));
  padded.extra_length = 2;  // as the kernel's image size counts
  odd.images.push_back(padded);
  odd.regions = {{10, 20, 30, 40, 0}, {5, 6, 7, 8, 0xFFFF}, {1, 1, 1, 1, 0}};
  // The text has what a manifest string cannot hold as it is: quotes, a backslash, control bytes
  // and bytes above 0x7F. The second line has an empty text, which must not make the line vanish.
  odd.lines = {{static_cast<std::int16_t>(0x1000 | 0x0C00 | 12), 30, 4,
                "\"quoted\" \\ \x01\x1F\x7F \x80\xAF\xB3\xCD\xF8\xFF", 0x55},
               {0, 100, 15, "", 0}};

  // The smallest task here: one region, and neither images nor text lines.
  TaskDescription plain;
  plain.graphics_mode = 0;
  plain.regions = {{50, 20, 10, 10, 0}};

  TaskDescription vga;
  vga.graphics_mode = 2;
  vga.palette_count = 16;
  // The entries run from 63 down to 48, so each of the sixteen colours has a value of its own and
  // a swap of two would show.
  for (int k = 0; k < 16; ++k) vga.palette[k] = static_cast<std::int8_t>(63 - k);
  vga.images.push_back({0, 0, *EncodeImageBlob(Stripes(640, 2)), 0, 0});
  vga.regions = {{100, 100, 0, 0, 0}, {100, 100, 200, 200, 0}};
  vga.correct_choice = 1;
  vga.lines = {{0, 460, 14, "Верно", 0}};

  std::vector<RecordBytes> records;
  for (const TaskDescription* task : {&odd, &plain, &vga})
    records.push_back(*EncodeTaskRecord(*task));
  std::vector<std::uint8_t> library = *LibraryFileBytes(records);
  library[1] = 0x5A;  // the header's unread byte
  // The whole file is compared, so the header and the directory must come back as well as the
  // records.
  EXPECT_EQ(ExtractAndBuild(Bytes(library)), Bytes(library));
}

TEST_F(RoundTripTest, TheExampleLibraryComesBackByteForByte) {
  // This side is built in the test's own process, while the other goes through the tool's extract
  // and build.
  const auto example = ReadManifest(std::filesystem::path(KV_SOURCE_DIR) / "examples/tasks.toml");
  ASSERT_TRUE(example) << example.diagnostics().front().what;
  const std::string bytes = Bytes(*ManifestLibraryBytes(*example));
  EXPECT_EQ(ExtractAndBuild(bytes), bytes);
}

TEST_F(RoundTripTest, ExtractWritesNoImageOverWithoutLeaveAndNeverThroughALink) {
  // NOLINTBEGIN(bugprone-suspicious-missing-comma): a path in the source folder
  ASSERT_EQ(RunProgram({KV_KVALTOOL_BINARY, "build", KV_SOURCE_DIR "/examples/tasks.toml", "-o",
                        "example.tsk"},
                       folder_)
                .exit_code,
            0);
  // NOLINTEND(bugprone-suspicious-missing-comma)
  const std::vector<std::string> extract = {KV_KVALTOOL_BINARY, "extract", "example.tsk", "-o",
                                            "manifest"};
  ASSERT_EQ(RunProgram(extract, folder_).exit_code, 0);
  const std::string manifest = ReadBytes(folder_ / "manifest/tasks.toml");
  // With the manifest gone only the images are in the way, so the refusal below must come from
  // looking at them too.
  std::filesystem::remove(folder_ / "manifest/tasks.toml");
  const std::filesystem::path image = folder_ / "manifest/images/task000_image0.png";
  std::filesystem::remove(image);
  WriteBytes(folder_ / "precious", "keep");
  // The link takes the place of an image that extract wants to write. Writing through it would
  // destroy the file it points to.
  std::filesystem::create_symlink(folder_ / "precious", image);

  const auto again = RunProgram(extract, folder_);
  EXPECT_EQ(again.exit_code, 1);
  // The first is named, the others counted.
  EXPECT_NE(again.output.find("manifest/images/task000_image0.png and "), std::string::npos)
      << again.output;
  EXPECT_NE(again.output.find(" other files exist already; give --force"), std::string::npos);
  // All files are checked before the first is written, so a refused extract leaves no half of a
  // manifest behind.
  EXPECT_FALSE(std::filesystem::exists(folder_ / "manifest/tasks.toml")) << "nothing written";

  std::vector<std::string> forced = extract;
  forced.push_back("--force");
  EXPECT_EQ(RunProgram(forced, folder_).exit_code, 0);
  EXPECT_EQ(ReadBytes(folder_ / "manifest/tasks.toml"), manifest);
  // Asks about the path itself, without following a link, so this holds only if the link was
  // replaced by a file.
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(image)));
  EXPECT_EQ(ReadBytes(folder_ / "precious"), "keep");
}

TEST_F(RoundTripTest, ALibraryOutOfLayoutKeepsItsTasksAndSaysWhatIsNotKept) {
  // One task, A, behind two stray bytes and an old record that no
  // directory entry names any more.
  TaskDescription task;
  task.regions = {{50, 20, 10, 10, 0}};
  task.lines = {{8, 8, 1, "A", 0}};
  const RecordBytes a = *EncodeTaskRecord(task);
  task.lines[0].text = "old";
  const RecordBytes old = *EncodeTaskRecord(task);
  // The header is four bytes, with the number of tasks in its third and fourth, low byte first.
  // The two 0xEE are the stray bytes, so the old record starts at byte 6.
  std::vector<std::uint8_t> file = {0, 0, 1, 0, 0xEE, 0xEE};
  file.insert(file.end(), old.begin(), old.end());
  const auto a_at = static_cast<std::uint32_t>(file.size());
  file.insert(file.end(), a.begin(), a.end());
  const auto end = static_cast<std::uint32_t>(file.size());
  // The directory stands at the end and has one entry more than there are tasks: the start of A,
  // then the end of the last record. Each is four bytes, low byte first.
  for (const std::uint32_t offset : {a_at, end}) {
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<std::uint8_t>(offset >> (8 * i)));
  }
  WriteBytes(folder_ / "old.tsk", Bytes(file));
  const auto extract =
      RunProgram({KV_KVALTOOL_BINARY, "extract", "old.tsk", "-o", "manifest"}, folder_);
  EXPECT_EQ(extract.exit_code, 0) << extract.output;
  // Losing the old record and the stray bytes is worth a message but is no failure, so the exit
  // code stays 0.
  EXPECT_NE(extract.output.find("do not stand one behind the other"), std::string::npos)
      << extract.output;
  const auto build =
      RunProgram({KV_KVALTOOL_BINARY, "build", "manifest/tasks.toml", "-o", "new.tsk"}, folder_);
  ASSERT_EQ(build.exit_code, 0) << build.output;
  // The new file is what a library of A alone looks like: header, record and directory with
  // nothing between them.
  EXPECT_EQ(ReadBytes(folder_ / "new.tsk"), Bytes(*LibraryFileBytes(std::vector<RecordBytes>{a})));

  // A second extract does not write over the manifest unless told so.
  const auto again =
      RunProgram({KV_KVALTOOL_BINARY, "extract", "old.tsk", "-o", "manifest"}, folder_);
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_NE(again.output.find("--force"), std::string::npos) << again.output;
  EXPECT_EQ(
      RunProgram({KV_KVALTOOL_BINARY, "extract", "old.tsk", "-o", "manifest", "--force"}, folder_)
          .exit_code,
      0);
}

TEST_F(RoundTripTest, BytesTheStationNeverReadsAreNamedAsLost) {
  TaskDescription task;
  task.regions = {{50, 20, 10, 10, 0}};
  RecordBytes record = *EncodeTaskRecord(task);
  // These bytes are added before the library is put together, so the directory counts them as part
  // of the record although no field of the task covers them.
  record.insert(record.end(), {9, 9, 9});
  WriteBytes(folder_ / "old.tsk", Bytes(*LibraryFileBytes(std::vector<RecordBytes>{record})));
  const auto extract =
      RunProgram({KV_KVALTOOL_BINARY, "extract", "old.tsk", "-o", "manifest"}, folder_);
  EXPECT_EQ(extract.exit_code, 0);
  EXPECT_NE(extract.output.find("task 0: 3 bytes behind its last text line"), std::string::npos)
      << extract.output;
}

TEST_F(RoundTripTest, AnImageLengthShortOfItsPixelsIsRebuiltWholeAndDrawsTheSame) {
  // An 8 x 2 image whose Length of 4 leaves its 8 bytes of pixels to the
  // answer region behind it.
  TaskDescription task;
  task.graphics_mode = 1;
  task.regions = {{40, 20, 10, 0, 0}};
  task.images = {{0, 0, *EncodeImageBlob(Stripes(8, 2)), 0, 0}};
  RecordBytes record = *EncodeTaskRecord(task);
  // This is the low byte of the image's Length, which falls from 12 to 4. The 4 bytes left are the
  // image's width and height.
  record[31] = 4;
  // Takes out the 8 bytes of pixels at 37 to 44, so that the region's bytes follow the image
  // header directly and are read as pixels.
  record.erase(record.begin() + 37, record.begin() + 45);
  const std::string old_library = Bytes(*LibraryFileBytes(std::vector<RecordBytes>{record}));
  WriteBytes(folder_ / "old.tsk", old_library);
  // The output goes to "notes" because ExtractAndBuild below needs "manifest" for itself and would
  // be refused if the files were there.
  const auto extract =
      RunProgram({KV_KVALTOOL_BINARY, "extract", "old.tsk", "-o", "notes"}, folder_);
  EXPECT_EQ(extract.exit_code, 0) << extract.output;
  EXPECT_NE(extract.output.find("task 0: image 0: its Length of 4 bytes is shorter than its 12"),
            std::string::npos)
      << extract.output;

  const std::string rebuilt = ExtractAndBuild(old_library);
  // The rebuilt image carries its own copy of the 8 pixel bytes it used to share with the region.
  EXPECT_EQ(rebuilt.size(), old_library.size() + 8);
  WriteBytes(folder_ / "new.tsk", rebuilt);
  // Each library is rendered into a folder of its own, named after it, so that the two pictures
  // called task000.png can be compared.
  for (const char* library : {"old.tsk", "new.tsk"}) {
    const auto render = RunProgram(
        {KV_KVALTOOL_BINARY, "render", library, "-o", std::string(library) + ".png"}, folder_);
    ASSERT_EQ(render.exit_code, 0) << render.output;
  }
  EXPECT_EQ(ReadBytes(folder_ / "old.tsk.png" / "task000.png"),
            ReadBytes(folder_ / "new.tsk.png" / "task000.png"));
  // Two empty results would be equal as well, so the comparison above counts only if there is a
  // picture.
  EXPECT_FALSE(ReadBytes(folder_ / "old.tsk.png" / "task000.png").empty());
}

}  // namespace
}  // namespace kv::tools
