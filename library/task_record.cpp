// SPDX-License-Identifier: Apache-2.0
#include "library/task_record.h"

#include <cstdio>

#include "common/cp866.h"

namespace kv::program {

using namespace kv::literals;

namespace {

// Decodes a record's little-endian bytes into a TaskRecord, or into the first fault met with the
// index of its entry, and words that fault for the operator. ReadTaskRecord moves one cursor
// through the fixed part, images, answer regions and text, checking the bytes left before it uses
// them. Palette, blobs, regions and text are not copied, so the caller's bytes must outlive the
// record.
std::int16_t Int16At(const std::uint8_t* p) {
  return static_cast<std::int16_t>(p[0] | (p[1] << 8));
}
std::uint16_t Uint16At(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Starts from a fresh reading, so a failed walk hands back an empty record and none of the parts
// read before the fault.
RecordReading Fault(RecordFault fault, int index) {
  RecordReading reading;
  reading.fault = fault;
  reading.fault_index = index;
  return reading;
}

}  // namespace

// The header stores the last column and last row, hence the + 1: words 9 and 4 mean 10 × 5 pixels,
// 2 bytes a row, 4 + 4 * 2 * 5 = 44 bytes. The largest size, 65536 × 65536, gives 2^31 + 4 and
// still fits. The 4 header bytes must be readable.
std::uint32_t ImageBlobBytes(const std::uint8_t* blob) {
  const std::uint32_t width = std::uint32_t{Uint16At(blob)} + 1;
  const std::uint32_t height = std::uint32_t{Uint16At(blob + 2)} + 1;
  return kBlobHeaderBytes + 4 * ((width + 7) / 8) * height;
}

// The index is not checked: it must lie in 0 to ChoiceCount - 1. Regions stand 10 bytes apart but
// only 8 are decoded, so region 2 is read from bytes 20 to 27.
ChoiceRect TaskRecord::Choice(std::int16_t index) const {
  const std::uint8_t* p = ChoiceRects + index * kChoiceRectBytes;
  ChoiceRect rect;
  rect.Width = Int16At(p);
  rect.Height = Int16At(p + 2);
  rect.X = Int16At(p + 4);
  rect.Y = Int16At(p + 6);
  return rect;
}

RecordReading ReadTaskRecord(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* base = bytes.data();
  // Sizes are 32-bit so that no sum of counts and lengths wraps around.
  const std::uint32_t size = static_cast<std::uint32_t>(bytes.size());
  // Must come first: the reads up to base + 24 rely on it. It also starts the cursor at or below
  // size, and later steps keep it there, so size - cursor never wraps below 0.
  if (size < kRecordFixedBytes) return Fault(RecordFault::TooShort, -1);

  RecordReading reading;
  TaskRecord& record = reading.record;
  record.ChoiceCount = Int16At(base);
  record.CorrectChoice = Int16At(base + 2);
  record.GraphicsMode = Int16At(base + 4);
  record.Palette = base + 6;
  // A negative count must be stopped here, since the region size below is worked out unsigned.
  if (record.ChoiceCount <= 0) return Fault(RecordFault::BadChoiceCount, -1);
  if (record.ChoiceCount > kMostChoices) return Fault(RecordFault::TooManyChoices, -1);
  if (record.GraphicsMode < 0 || record.GraphicsMode > 2) {
    return Fault(RecordFault::BadGraphicsMode, -1);
  }

  const std::int16_t image_count = Int16At(base + 23);
  std::uint32_t cursor = kRecordFixedBytes;
  // A count of 0 or less runs no pass, and the walk goes straight on to the answer regions.
  for (int i = 0; i < image_count; ++i) {
    if (size - cursor < kImageHeaderBytes) return Fault(RecordFault::ImagePastEnd, i);
    TaskImage image;
    image.X = Int16At(base + cursor);
    image.Y = Int16At(base + cursor + 2);
    image.Length = Uint16At(base + cursor + 6);
    cursor += kImageHeaderBytes;
    if (size - cursor < image.Length) return Fault(RecordFault::ImagePastEnd, i);
    image.Blob = base + cursor;
    // Drawn by its own size, which may reach beyond Length into the entries
    // behind it, but not beyond the record.
    if (size - cursor < kBlobHeaderBytes || size - cursor < ImageBlobBytes(image.Blob)) {
      return Fault(RecordFault::BlobPastEnd, i);
    }
    cursor += image.Length;
    record.Images.push_back(image);
  }

  const std::uint32_t choice_bytes = std::uint32_t(record.ChoiceCount) * kChoiceRectBytes;
  if (size - cursor < choice_bytes) return Fault(RecordFault::ChoicesPastEnd, -1);
  // Set before the loop below, because Choice reads through this pointer.
  record.ChoiceRects = base + cursor;
  cursor += choice_bytes;
  for (std::int16_t k = 0; k < record.ChoiceCount; ++k) {
    const ChoiceRect rect = record.Choice(k);
    if (rect.Width < 1 || rect.Height < 1) return Fault(RecordFault::BadChoiceRect, k);
  }

  if (size - cursor < 2) return Fault(RecordFault::TextCountPastEnd, -1);
  const std::int16_t line_count = Int16At(base + cursor);
  cursor += 2;
  for (int i = 0; i < line_count; ++i) {
    if (size - cursor < kTextHeaderBytes) return Fault(RecordFault::TextLinePastEnd, i);
    TaskTextLine line;
    line.X = Int16At(base + cursor);
    line.Y = Int16At(base + cursor + 2);
    line.Colour = base[cursor + 4];
    cursor += kTextHeaderBytes;
    line.Text = reinterpret_cast<const char*>(base + cursor);
    while (cursor < size && base[cursor] != 0) ++cursor;
    // Reaching the end means no NUL was found, and Text would run on past the record. A NUL right
    // behind the header is accepted as an empty line.
    if (cursor == size) return Fault(RecordFault::TextLinePastEnd, i);
    ++cursor;  // the NUL
    record.TextLines.push_back(line);
  }
  // Bytes left behind the last text line are not looked at and are no fault.
  return reading;
}

std::string DescribeRecordFault(RecordFault fault, int fault_index) {
  // Images, regions and lines are counted from 1, as the operator counts
  // them in a task.
  const int ordinal = fault_index + 1;
  // Stays unset for the faults that return at once; those that break out carry a %d for the
  // ordinal, so fault_index 0 is shown as 1.
  std::string_view format;
  switch (fault) {
    case RecordFault::None:
      return std::string("запись в порядке"_cp866);
    case RecordFault::TooShort:
      return std::string("запись короче 25 байт своей постоянной части"_cp866);
    case RecordFault::BadChoiceCount:
      return std::string("число вариантов ответа должно быть больше 0"_cp866);
    case RecordFault::TooManyChoices:
      return std::string("число вариантов ответа должно быть не больше 254"_cp866);
    case RecordFault::BadGraphicsMode:
      return std::string("графический режим должен быть 0, 1 или 2"_cp866);
    case RecordFault::ChoicesPastEnd:
      return std::string("области ответа выходят за конец записи"_cp866);
    case RecordFault::TextCountPastEnd:
      return std::string("нет места для числа строк текста"_cp866);
    case RecordFault::ImagePastEnd:
      format = "изображение №%d выходит за конец записи"_cp866;
      break;
    case RecordFault::BlobPastEnd:
      format = "изображение №%d: его точки выходят за конец записи"_cp866;
      break;
    case RecordFault::BadChoiceRect:
      format = "область ответа №%d: ширина и высота должны быть не меньше 1 точки"_cp866;
      break;
    case RecordFault::TextLinePastEnd:
      format = "строка текста №%d выходит за конец записи"_cp866;
      break;
  }
  char text[128] = {};
  std::snprintf(text, sizeof text, format.data(), ordinal);
  return text;
}

}  // namespace kv::program
