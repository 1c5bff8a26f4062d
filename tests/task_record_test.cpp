// SPDX-License-Identifier: Apache-2.0
#include "library/task_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/cp866.h"
#include "tools/library/task_record_encoder.h"

namespace kv::program {
namespace {

using namespace kv::literals;
using Bytes = std::vector<std::uint8_t>;

// A record written out by hand: mode 1, correct region 0, palette of two
// entries, one 1 × 1 image of colour 3 whose Length counts 2 bytes more than
// the blob, one region, one slanted text line "A".
const Bytes kHandRecord = {
    0x01, 0x00, 0x00, 0x00, 0x01, 0x00,  // ChoiceCount, Correct, Mode
    0x02, 0x01, 0xFF, 0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0,  // palette
    0x01, 0x00,                                                                       // ImageCount
    0x03, 0x00, 0x04, 0x00, 0x00, 0x00, 0x0A, 0x00,              // X 3, Y 4, Length 10
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x80, 0x00, 0x00,  // blob and 2 spare bytes
    0x14, 0x00, 0x0A, 0x00, 0x05, 0x00, 0x06, 0x00, 0x00, 0x00,  // region 20 × 10 at (5, 6)
    0x01, 0x00,                                                  // TextLineCount
    0x05, 0x10, 0x07, 0x00, 0x0E, 0x00, 'A',  0x00,              // X 0x1005, Y 7, colour 14
};

// The sound record that the damage table starts from. It encodes to 136 bytes, and the offsets
// kImage1 to kEnd are worked out from it, so a change to a text, an image size or the number of
// regions must be carried over to them.
tools::TaskDescription SampleTask() {
  tools::TaskDescription task;
  task.graphics_mode = 2;
  task.correct_choice = 1;
  task.palette_count = 16;
  task.regions = {{30, 20, 100, 50}, {40, 25, 200, 60}, {50, 30, 300, 70}};
  // Nine columns need two bytes per row in each of the four planes, so the first blob is 4 + 4 × 2
  // × 2 = 20 bytes. The second is 8 bytes and is followed by 7 spare ones.
  task.images = {
      {10, 20, *tools::EncodeImageBlob({9, 2, std::vector<std::uint8_t>(18, 5)}), 0},
      {-5, 400, *tools::EncodeImageBlob({1, 1, {15}}), 7},
  };
  task.lines = {
      {0x0005, 30, 14, std::string("Вопрос"_cp866)},
      {0x1005, 40, 12, ""},
      {0x0C05, 50, 10, "x"},
  };
  return task;
}

// Only for tasks the encoder accepts: a refusal returns an empty result, which must not be
// dereferenced.
Bytes Encode(const tools::TaskDescription& task) {
  return *tools::EncodeTaskRecord(task);
}

// Stores a word low byte first, so 0xFFFE becomes FE FF and is read back as -2 where the field is
// signed. The caller must keep at + 1 inside the vector, as the index is not checked.
void PutWordAt(Bytes& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<std::uint8_t>(value);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

TEST(TaskRecordTest, WalksAHandWrittenRecord) {
  const RecordReading reading = ReadTaskRecord(kHandRecord);
  ASSERT_EQ(reading.fault, RecordFault::None);
  const TaskRecord& r = reading.record;
  EXPECT_EQ(r.ChoiceCount, 1);
  EXPECT_EQ(r.CorrectChoice, 0);
  EXPECT_EQ(r.GraphicsMode, 1);
  // Comparing addresses, not contents, shows that the record points into the bytes it was read
  // from. Those bytes must therefore outlive the record.
  EXPECT_EQ(r.Palette, kHandRecord.data() + 6);
  ASSERT_EQ(r.Images.size(), 1u);
  EXPECT_EQ(r.Images[0].X, 3);
  EXPECT_EQ(r.Images[0].Y, 4);
  EXPECT_EQ(r.Images[0].Length, 10);
  // Three words, 17 palette bytes and ImageCount take 25 bytes, and the image's own X, Y and
  // Length words with two more bytes take 8.
  EXPECT_EQ(r.Images[0].Blob, kHandRecord.data() + 33);
  // The regions begin Length bytes after the blob's start, not behind the
  // blob's own 8 bytes.
  EXPECT_EQ(r.ChoiceRects, kHandRecord.data() + 43);
  const ChoiceRect rect = r.Choice(0);
  EXPECT_EQ(rect.Width, 20);
  EXPECT_EQ(rect.Height, 10);
  EXPECT_EQ(rect.X, 5);
  EXPECT_EQ(rect.Y, 6);
  ASSERT_EQ(r.TextLines.size(), 1u);
  EXPECT_EQ(r.TextLines[0].X, 0x1005);
  EXPECT_EQ(r.TextLines[0].Y, 7);
  EXPECT_EQ(r.TextLines[0].Colour, 14);
  EXPECT_STREQ(r.TextLines[0].Text, "A");
}

// The opposite direction to the walk above: the same values must encode to exactly the
// hand-written bytes. The 8-byte blob with 2 spare bytes gives Length 10, and the spare bytes are
// written as zeros.
TEST(TaskRecordTest, EncoderWritesTheRecordLayout) {
  tools::TaskDescription task;
  task.graphics_mode = 1;
  task.palette_count = 2;
  task.palette = {1, -1};
  task.images = {{3, 4, *tools::EncodeImageBlob({1, 1, {3}}), 2}};
  task.regions = {{20, 10, 5, 6}};
  task.lines = {{0x1005, 7, 14, "A"}};
  EXPECT_EQ(tools::EncodedRecordBytes(task), kHandRecord.size());
  EXPECT_EQ(Encode(task), kHandRecord);
}

TEST(TaskRecordTest, NoImagesAndNoLines) {
  tools::TaskDescription task;
  task.regions = {{10, 10, 0, 0}, {10, 10, 20, 0}};
  Bytes bytes = Encode(task);
  // Counts of 0 or less both mean none.
  for (const std::uint16_t count :
       {std::uint16_t{0}, std::uint16_t{0xFFFF}, std::uint16_t{0x8000}}) {
    // ImageCount lies at 6 + 17 = 23. With no images the two regions fill 25 to 44, which puts
    // TextLineCount at 45.
    PutWordAt(bytes, 23, count);
    PutWordAt(bytes, 45, count);
    const RecordReading reading = ReadTaskRecord(bytes);
    ASSERT_EQ(reading.fault, RecordFault::None) << count;
    EXPECT_TRUE(reading.record.Images.empty());
    EXPECT_TRUE(reading.record.TextLines.empty());
    EXPECT_EQ(reading.record.ChoiceRects, bytes.data() + 25);
    EXPECT_EQ(reading.record.Choice(1).X, 20);
  }
  EXPECT_EQ(bytes.size(), 25u + 2 * 10 + 2);
}

TEST(TaskRecordTest, WalksImagesRegionsAndLinesInOrder) {
  // Kept in a named variable because the record's pointers lead into it.
  const Bytes bytes = Encode(SampleTask());
  const RecordReading reading = ReadTaskRecord(bytes);
  ASSERT_EQ(reading.fault, RecordFault::None);
  const TaskRecord& r = reading.record;
  EXPECT_EQ(r.GraphicsMode, 2);
  EXPECT_EQ(r.CorrectChoice, 1);
  ASSERT_EQ(r.Images.size(), 2u);
  EXPECT_EQ(r.Images[0].Blob, bytes.data() + 33);
  EXPECT_EQ(r.Images[0].Length, 4 + 4 * 2 * 2);
  EXPECT_EQ(r.Images[1].X, -5);
  EXPECT_EQ(r.Images[1].Y, 400);
  EXPECT_EQ(r.Images[1].Length, 8 + 7);
  // The second blob follows the first one's Length bytes and the 8-byte header of its own entry.
  EXPECT_EQ(r.Images[1].Blob, r.Images[0].Blob + r.Images[0].Length + 8);
  EXPECT_EQ(r.ChoiceRects, r.Images[1].Blob + r.Images[1].Length);
  EXPECT_EQ(r.Choice(2).Width, 50);
  EXPECT_EQ(r.Choice(2).Y, 70);
  ASSERT_EQ(r.TextLines.size(), 3u);
  EXPECT_EQ(std::string(r.TextLines[0].Text), "Вопрос"_cp866);
  // An empty text is a NUL at once: its entry takes 7 bytes.
  EXPECT_STREQ(r.TextLines[1].Text, "");
  // One byte for the NUL of the empty text, then the X, Y and colour words of the next line.
  EXPECT_EQ(r.TextLines[2].Text, r.TextLines[1].Text + 1 + 6);
  // The X word reaches the renderer whole: slant and unread bits included.
  EXPECT_EQ(r.TextLines[1].X, 0x1005);
  EXPECT_EQ(r.TextLines[2].X, 0x0C05);
  EXPECT_EQ(r.TextLines[2].Colour, 10);
  // The text x and its NUL are the last two bytes, so the walk ends exactly at the end of the
  // record.
  EXPECT_EQ(r.TextLines[2].Text + 2, reinterpret_cast<const char*>(bytes.data() + bytes.size()));
}

TEST(TaskRecordTest, ALengthShorterThanItsBlobStepsOnByLengthWhileTheBlobStaysWhole) {
  // The 1 × 1 image of the hand-written record with Length 4: its four
  // bytes of pixels are the first four of the region behind it.
  Bytes bytes = kHandRecord;
  // Length is the fourth word of the image entry that begins at 25.
  PutWordAt(bytes, 25 + 6, 4);
  // Removes the blob's last four bytes and the two spare ones, so the region moves up to 33 + 4 =
  // 37, where Length 4 now leads.
  bytes.erase(bytes.begin() + 37, bytes.begin() + 43);
  const RecordReading reading = ReadTaskRecord(bytes);
  ASSERT_EQ(reading.fault, RecordFault::None);
  const TaskRecord& r = reading.record;
  EXPECT_EQ(r.ChoiceRects, r.Images[0].Blob + 4);
  // The blob's size comes from its own header, 4 + 4 × 1 × 1, and does not depend on Length.
  EXPECT_EQ(ImageBlobBytes(r.Images[0].Blob), 8u);
  EXPECT_EQ(r.Choice(0).Width, 20);
  EXPECT_STREQ(r.TextLines[0].Text, "A");
}

TEST(TaskRecordTest, The254RegionsTheOutcomeTellsApartAreSound) {
  tools::TaskDescription task = SampleTask();
  // This is the upper limit; the damage table shows that 255 regions are refused.
  task.regions.assign(254, {10, 10, 0, 0});
  EXPECT_EQ(ReadTaskRecord(Encode(task)).fault, RecordFault::None);
}

TEST(TaskRecordTest, BytesBehindTheLastLineAreNotRead) {
  Bytes bytes = Encode(SampleTask());
  // TextLineCount decides where the walk stops, so these bytes are never taken for a fourth line.
  bytes.insert(bytes.end(), {0xFF, 0xFF, 0xFF});
  EXPECT_EQ(ReadTaskRecord(bytes).fault, RecordFault::None);
}

TEST(TaskRecordTest, ShapesOffTheScreenAreSound) {
  // Positions are not checked, only counts, sizes and extents. A region of 1 × 1 is the smallest
  // that passes.
  tools::TaskDescription task = SampleTask();
  task.images[0].x = 32000;
  task.regions[0] = {1, 1, -300, 9000};
  task.lines[0].y = -100;
  EXPECT_EQ(ReadTaskRecord(Encode(task)).fault, RecordFault::None);
}

// One way to damage the sample record and the answer expected from the reader. The damage is a
// plain function pointer, so the lambdas in the table cannot capture anything.
struct DamagedCase {
  const char* name;
  void (*damage)(Bytes&);
  RecordFault fault;
  // The image, region or line at fault, counted from 0, or -1 when the fault belongs to no single
  // one.
  int index;
};

// Offsets in the sample record: images at 25 (entry 0, blob 33, 20 bytes)
// and 53 (entry 1, blob 61, 15 bytes), regions at 76, TextLineCount at 106,
// lines at 108 (6 + 6 + 1 bytes), 121 (7 bytes) and 128 (8 bytes), end 136.
constexpr std::size_t kImage1 = 53;
constexpr std::size_t kRegions = 76;
constexpr std::size_t kTextCount = 106;
constexpr std::size_t kEnd = 136;

const DamagedCase kDamaged[] = {
    {"empty", [](Bytes& b) { b.clear(); }, RecordFault::TooShort, -1},
    {"fixed part cut", [](Bytes& b) { b.resize(24); }, RecordFault::TooShort, -1},
    {"no regions", [](Bytes& b) { PutWordAt(b, 0, 0); }, RecordFault::BadChoiceCount, -1},
    {"negative regions", [](Bytes& b) { PutWordAt(b, 0, 0xFFFE); }, RecordFault::BadChoiceCount,
     -1},
    {"mode 3", [](Bytes& b) { PutWordAt(b, 4, 3); }, RecordFault::BadGraphicsMode, -1},
    {"mode -1", [](Bytes& b) { PutWordAt(b, 4, 0xFFFF); }, RecordFault::BadGraphicsMode, -1},
    {"image header cut", [](Bytes& b) { b.resize(30); }, RecordFault::ImagePastEnd, 0},
    {"image length past end", [](Bytes& b) { PutWordAt(b, kImage1 + 6, 0xFFFF); },
     RecordFault::ImagePastEnd, 1},
    {"blob header of 65536 columns", [](Bytes& b) { PutWordAt(b, 33, 0xFFFF); },
     RecordFault::BlobPastEnd, 0},
    {"last blob's rows past end", [](Bytes& b) { PutWordAt(b, kImage1 + 8 + 2, 20); },
     RecordFault::BlobPastEnd, 1},
    {"regions past end", [](Bytes& b) { PutWordAt(b, 0, 7); }, RecordFault::ChoicesPastEnd, -1},
    {"255 regions", [](Bytes& b) { PutWordAt(b, 0, 255); }, RecordFault::TooManyChoices, -1},
    {"most regions", [](Bytes& b) { PutWordAt(b, 0, 0x7FFF); }, RecordFault::TooManyChoices, -1},
    {"region width 0", [](Bytes& b) { PutWordAt(b, kRegions + 10, 0); }, RecordFault::BadChoiceRect,
     1},
    {"region height -1", [](Bytes& b) { PutWordAt(b, kRegions + 20 + 2, 0xFFFF); },
     RecordFault::BadChoiceRect, 2},
    {"no line count", [](Bytes& b) { b.resize(kTextCount + 1); }, RecordFault::TextCountPastEnd,
     -1},
    {"line header cut", [](Bytes& b) { b.resize(kTextCount + 2 + 5); },
     RecordFault::TextLinePastEnd, 0},
    {"last text without NUL", [](Bytes& b) { b.resize(kEnd - 1); }, RecordFault::TextLinePastEnd,
     2},
    {"more lines than bytes", [](Bytes& b) { PutWordAt(b, kTextCount, 4); },
     RecordFault::TextLinePastEnd, 3},
};

TEST(TaskRecordTest, DamagedRecordsAreRefusedWithTheirReason) {
  const Bytes sound = Encode(SampleTask());
  // Guards the offsets above: if the sample changes size, the test stops here instead of damaging
  // the wrong fields.
  ASSERT_EQ(sound.size(), kEnd);
  for (const DamagedCase& c : kDamaged) {
    // A fresh copy for each case keeps one damage from reaching the next.
    Bytes bytes = sound;
    c.damage(bytes);
    // The reader gets exactly the record's bytes, so a read past them is
    // caught by the sanitizer builds as well.
    const RecordReading reading = ReadTaskRecord(bytes);
    EXPECT_EQ(reading.fault, c.fault) << c.name;
    EXPECT_EQ(reading.fault_index, c.index) << c.name;
  }
}

TEST(TaskRecordTest, EveryFaultHasItsOwnRussianText) {
  // Every fault the damage table expects is listed; None is left out because it describes no
  // damage. A new fault has to be added here by hand to be covered.
  const RecordFault faults[] = {RecordFault::TooShort,         RecordFault::BadChoiceCount,
                                RecordFault::TooManyChoices,   RecordFault::BadGraphicsMode,
                                RecordFault::ImagePastEnd,     RecordFault::BlobPastEnd,
                                RecordFault::ChoicesPastEnd,   RecordFault::BadChoiceRect,
                                RecordFault::TextCountPastEnd, RecordFault::TextLinePastEnd};
  std::vector<std::string> texts;
  for (const RecordFault fault : faults) {
    const std::string text = DescribeRecordFault(fault, 1);
    EXPECT_FALSE(text.empty());
    // The description must stay on one line.
    EXPECT_EQ(text.find('\n'), std::string::npos);
    // Each text is compared with those before it, which covers every pair once.
    for (const std::string& other : texts) EXPECT_NE(text, other);
    texts.push_back(text);
  }
  EXPECT_EQ(DescribeRecordFault(RecordFault::BadChoiceCount, -1),
            "число вариантов ответа должно быть больше 0"_cp866);
  // Images, regions and lines are counted from 1 for the operator.
  EXPECT_EQ(DescribeRecordFault(RecordFault::BadChoiceRect, 1),
            "область ответа №2: ширина и высота должны быть не меньше 1 точки"_cp866);
}

TEST(ImageBlobTest, PlanesInOrderThreeToZeroLeftmostInBit7) {
  // Plane 3 collects the pixels whose index has bit 8 set. These are pixels 0 and 4, giving 0x88,
  // while pixel 8 with index 5 adds nothing to the second byte. Plane 2 has pixels 1, 4 and 8,
  // giving 0x48 and 0x80.
  const tools::Raster raster{9, 1, {8, 4, 2, 1, 15, 0, 0, 0, 5}};
  const Bytes expected = {0x08, 0x00, 0x00, 0x00,  // last column 8, last row 0
                          0x88, 0x00, 0x48, 0x80, 0x28, 0x00, 0x18, 0x80};
  EXPECT_EQ(*tools::EncodeImageBlob(raster), expected);
  // Decoding must give back the nine indexes without the seven padding bits of the second byte.
  const auto decoded = tools::DecodeImageBlob(expected);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 9);
  EXPECT_EQ(decoded->height, 1);
  EXPECT_EQ(decoded->indexes, raster.indexes);
}

TEST(ImageBlobTest, RefusesWhatIsNoImage) {
  EXPECT_FALSE(tools::EncodeImageBlob({0, 1, {}}));
  // Two pixels are announced but only one index is given.
  EXPECT_FALSE(tools::EncodeImageBlob({2, 1, {1}}));
  // Four planes hold the indexes 0 to 15.
  EXPECT_FALSE(tools::EncodeImageBlob({1, 1, {16}}));
  // The header means 8 × 2 pixels, which takes 4 + 4 × 2 = 12 bytes, and 11 are given.
  EXPECT_FALSE(tools::DecodeImageBlob(Bytes{0x07, 0x00, 0x01, 0x00, 0, 0, 0, 0, 0, 0, 0}));
  // A last column of 0xFFFF means 65536 columns, with no pixel bytes behind the header.
  EXPECT_FALSE(tools::DecodeImageBlob(Bytes{0xFF, 0xFF, 0x00, 0x00}));
}

TEST(TaskRecordEncoderTest, RefusesRecordsThatCannotBeStored) {
  tools::TaskDescription task = SampleTask();
  // A NUL inside the text would end it early for a reader, and the next line would be looked for
  // in the wrong place.
  task.lines[0].text.push_back('\0');
  EXPECT_FALSE(tools::EncodeTaskRecord(task));

  task = SampleTask();
  // The 20 bytes of the blob and 65535 spare ones do not fit in the 16-bit Length.
  task.images[0].extra_length = 0xFFFF;
  EXPECT_FALSE(tools::EncodeTaskRecord(task));

  // 65535 bytes is the largest record; one byte more does not fit.
  task = SampleTask();
  // The spare bytes are cleared before measuring, or they would be counted twice. The base is 136
  // - 7 = 129 bytes, which leaves 65406 to add.
  task.images[1].extra_length = 0;
  const std::uint32_t base = tools::EncodedRecordBytes(task);
  task.images[1].extra_length = static_cast<std::uint16_t>(0xFFFF - base);
  ASSERT_TRUE(tools::EncodeTaskRecord(task));
  EXPECT_EQ(tools::EncodeTaskRecord(task)->size(), 0xFFFFu);
  EXPECT_EQ(ReadTaskRecord(*tools::EncodeTaskRecord(task)).fault, RecordFault::None);
  // One more character makes the record 65536 bytes long.
  task.lines[2].text += "y";
  EXPECT_FALSE(tools::EncodeTaskRecord(task));
}

}  // namespace
}  // namespace kv::program
