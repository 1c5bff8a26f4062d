// SPDX-License-Identifier: Apache-2.0
// One task as the library stores it and as it sits in its block after
// loading: mode, palette, images, answer regions and text lines, read front
// to back. The reader never reads outside the record's bytes; a record
// whose counts or lengths reach past its end, whose ChoiceCount is 0 or
// less or above 254, whose GraphicsMode is outside 0-2 or whose answer
// region is narrower or lower than 1 pixel is damaged.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kv::program {

inline constexpr std::uint16_t kPaletteBytes = 17;
inline constexpr std::uint16_t kChoiceRectBytes = 10;
// Sizes of the record's parts, for 32-bit cursor arithmetic.
// ChoiceCount, CorrectChoice, GraphicsMode, Palette and ImageCount.
inline constexpr std::uint32_t kRecordFixedBytes = 25;
inline constexpr std::uint32_t kImageHeaderBytes = 8;  // X, Y, reserved, Length
inline constexpr std::uint32_t kBlobHeaderBytes = 4;   // LastColumn, LastRow
inline constexpr std::uint32_t kTextHeaderBytes = 6;   // X, Y, Colour, reserved
// A task's outcome byte holds the index of a wrong region beside the codes
// 0xFE (time out) and 0xFF (correct): indexes 0 to 253.
inline constexpr std::int16_t kMostChoices = 254;

struct TaskImage {
  std::int16_t X = 0;
  std::int16_t Y = 0;
  std::uint16_t Length = 0;
  const std::uint8_t* Blob = nullptr;  // Length bytes: an ImageBlob
};

struct ChoiceRect {
  std::int16_t Width = 0;
  std::int16_t Height = 0;
  std::int16_t X = 0;
  std::int16_t Y = 0;
};

struct TaskTextLine {
  std::int16_t X = 0;  // bits 0-9 column, bit 12 SlantFlag, the rest unread
  std::int16_t Y = 0;
  std::uint8_t Colour = 0;
  const char* Text = nullptr;  // NUL-terminated, inside the record
};

// A walked record; pointers point into the record's bytes.
struct TaskRecord {
  std::int16_t ChoiceCount = 0;
  std::int16_t CorrectChoice = 0;
  std::int16_t GraphicsMode = 0;
  const std::uint8_t* Palette = nullptr;  // 17 bytes
  std::vector<TaskImage> Images;
  const std::uint8_t* ChoiceRects = nullptr;  // ChoiceCount × 10 bytes
  std::vector<TaskTextLine> TextLines;

  ChoiceRect Choice(std::int16_t index) const;
};

enum class RecordFault : std::uint8_t {
  None,
  TooShort,          // the fixed part does not fit
  BadChoiceCount,    // ChoiceCount 0 or less
  TooManyChoices,    // ChoiceCount above kMostChoices
  BadGraphicsMode,   // outside 0-2
  ImagePastEnd,      // an image entry or its Length reaches past the end
  BlobPastEnd,       // an image's blob, by its own size, reaches past the end
  ChoicesPastEnd,    // the answer regions reach past the end
  BadChoiceRect,     // a region narrower or lower than 1 pixel
  TextCountPastEnd,  // no room for TextLineCount
  TextLinePastEnd,   // a text line's header or text reaches past the end
};

// Walks the record; RecordFault::None and the walked record, or the fault
// and the index of the image, region or line it was found in (-1 for the
// fixed part).
struct RecordReading {
  RecordFault fault = RecordFault::None;
  int fault_index = -1;
  TaskRecord record;
};
RecordReading ReadTaskRecord(std::span<const std::uint8_t> bytes);

// The bytes an image blob takes by its own size: the 4-byte header and four
// plane strips of ceil(width / 8) bytes per row. Drawing reads that many;
// the record steps on by the entry's Length, which may be more or less.
std::uint32_t ImageBlobBytes(const std::uint8_t* blob);

// The fault in Russian, CP866, for the operator: names what is wrong.
std::string DescribeRecordFault(RecordFault fault, int fault_index);

}  // namespace kv::program
