// SPDX-License-Identifier: Apache-2.0
#include "tools/library/task_facts.h"

#include <cstring>

#include "common/messages.h"
#include "present/planar_text.h"

namespace kv::tools {

namespace {

// Keeps the per-mode screen facts and measures a walked record against them. ContentFaults and
// ContentWarnings append one entry per finding, with its place and index, and DescribeContentFault
// turns such an entry into a sentence. RecordFaultText words the separate structural faults. Both
// palettes and kColourNames share one order, so a single index joins a name to its value in either
// mode.
constexpr std::uint16_t kColumnBits = 0x03FF;
// Pixels a slanted line reaches to the right of its last character cell.
constexpr int kSlantReach = 2;

// Low byte first: the bytes 7F 02 give 0x027F, or 639.
std::uint16_t WordAt(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::string Point(int x, int y) {
  return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

// The 350- and 480-line default palette (rgbRGB) and the 200-line one
// (CGA-style, bit 4 intensity).
constexpr std::int8_t kRgbRgbValues[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
// Parallel to kRgbRgbValues: brown is 6 here and 20 there, and the bright half starts at 16
// instead of 56.
constexpr std::int8_t kCgaValues[16] = {0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23};

const std::int8_t* ValuesOf(std::int16_t graphics_mode) {
  return graphics_mode == 0 ? kCgaValues : kRgbRgbValues;
}

}  // namespace

const std::vector<std::string_view> kColourNames = {
    "black",    "blue",         "green",    "cyan",      "red",        "magenta",
    "brown",    "lightgray",    "darkgray", "lightblue", "lightgreen", "lightcyan",
    "lightred", "lightmagenta", "yellow",   "white"};

int ScreenHeight(std::int16_t graphics_mode) {
  switch (graphics_mode) {
    case 0:
      return 200;
    case 2:
      return 480;
    default:
      return 350;
  }
}

int GlyphRows(std::int16_t graphics_mode) {
  switch (graphics_mode) {
    case 0:
      return 8;
    case 2:
      return 16;
    default:
      return 14;
  }
}

std::string ModeName(std::int16_t graphics_mode) {
  return "640x" + std::to_string(ScreenHeight(graphics_mode));
}

// Compares with the names ModeName builds, so the match is exact and the two cannot drift apart.
std::optional<std::int16_t> ModeOfName(std::string_view name) {
  for (std::int16_t mode = 0; mode <= 2; ++mode) {
    if (name == ModeName(mode)) return mode;
  }
  return std::nullopt;
}

std::optional<std::int8_t> NamedColourValue(std::int16_t graphics_mode, std::string_view name) {
  for (std::size_t k = 0; k < kColourNames.size(); ++k) {
    if (kColourNames[k] == name) return ValuesOf(graphics_mode)[k];
  }
  return std::nullopt;
}

// The values within each table are distinct, so at most one name fits. Value 6 is brown in mode 0
// but has no name in modes 1 and 2.
std::optional<std::string_view> ColourName(std::int16_t graphics_mode, std::int8_t value) {
  for (std::size_t k = 0; k < kColourNames.size(); ++k) {
    if (ValuesOf(graphics_mode)[k] == value) return kColourNames[k];
  }
  return std::nullopt;
}

// Goes on after a finding, so one call reports faults from all parts of the record. The record
// must have been walked first: the code reads four header bytes of each blob and runs strlen on
// each text.
std::vector<ContentFault> ContentFaults(const program::TaskRecord& record) {
  std::vector<ContentFault> faults;
  auto fault = [&faults](FaultPlace place, int index, std::string what) {
    faults.push_back({place, index, std::move(what)});
  };
  const int width = kScreenWidth;
  const int height = ScreenHeight(record.GraphicsMode);

  if (record.CorrectChoice < 0 || record.CorrectChoice >= record.ChoiceCount) {
    fault(FaultPlace::Task, -1,
          text::TrFormat("the correct answer {1} names no region (the task has regions 0 to "
                         "{2}): no answer is ever judged correct",
                         {text::Arg(record.CorrectChoice), text::Arg(record.ChoiceCount - 1)}));
  }
  // Byte 0 is the count and the entries follow it. A count above 16 is cut to 16, the number of
  // colour indexes.
  const int palette_count = record.Palette[0] > 16 ? 16 : record.Palette[0];
  for (int k = 0; k < palette_count; ++k) {
    // Read as signed, so 0xFF is -1 and passes as an entry left at its default, while 0x40 is 64
    // and is reported.
    const auto value = static_cast<std::int8_t>(record.Palette[1 + k]);
    if (value > 63) {
      fault(FaultPlace::Palette, k,
            text::TrFormat("value {1} is no adapter colour (0 to 63)", {text::Arg(value)}));
    }
  }
  for (std::size_t i = 0; i < record.Images.size(); ++i) {
    const program::TaskImage& image = record.Images[i];
    // The header stores the last column and last row, hence the added 1.
    const int w = WordAt(image.Blob) + 1;
    const int h = WordAt(image.Blob + 2) + 1;
    const std::string width_text = text::Arg(w);
    const std::string height_text = text::Arg(h);
    const std::string at = Point(image.X, image.Y);
    // An image gets at most one fault, and the cases where nothing is drawn come before the one
    // that only cuts rows. A 640-pixel image fits at X 0; at X 1 the sum is 641 and it crosses the
    // right edge.
    if (image.X < 0 || image.Y < 0) {
      fault(FaultPlace::Image, static_cast<int>(i),
            text::TrFormat("{1} x {2} at {3} begins left of or above the screen: the station "
                           "draws nothing of it",
                           {width_text, height_text, at}));
    } else if (image.X + w > width) {
      fault(FaultPlace::Image, static_cast<int>(i),
            text::TrFormat("{1} x {2} at {3} crosses the right edge of the screen: the station "
                           "draws nothing of it",
                           {width_text, height_text, at}));
    } else if (image.Y + h > height) {
      fault(FaultPlace::Image, static_cast<int>(i),
            text::TrFormat("{1} x {2} at {3} reaches below the last row ({4}): its lower rows "
                           "are cut",
                           {width_text, height_text, at, text::Arg(height - 1)}));
    }
  }
  for (std::int16_t k = 0; k < record.ChoiceCount; ++k) {
    const program::ChoiceRect rect = record.Choice(k);
    // The frame's far edges lie on X + Width and Y + Height themselves, so the limit is one less
    // than for images: X 600 with Width 39 ends on column 639 and fits, Width 40 does not.
    if (rect.X < 0 || rect.Y < 0 || rect.X + rect.Width > width - 1 ||
        rect.Y + rect.Height > height - 1) {
      fault(FaultPlace::Region, k,
            text::TrFormat(
                "from {1} to {2} leaves the screen: its frame cannot be seen whole",
                {Point(rect.X, rect.Y), Point(rect.X + rect.Width, rect.Y + rect.Height)}));
    }
  }
  const int rows = GlyphRows(record.GraphicsMode);
  for (std::size_t j = 0; j < record.TextLines.size(); ++j) {
    const program::TaskTextLine& line = record.TextLines[j];
    const int index = static_cast<int>(j);
    // The low four bits choose the colour drawn: 18 is reported as drawn in 2.
    if (line.Colour > 15) {
      fault(FaultPlace::TextLine, index,
            text::TrFormat("colour {1} is no colour index (0 to 15); the station draws it in "
                           "colour {2}",
                           {text::Arg(line.Colour), text::Arg(line.Colour & 15)}));
    }
    // The word also carries the slant flag, so 0x1010 is column 16, slanted. A masked column
    // cannot be negative, which is why only the right edge is tested.
    const int column = static_cast<std::uint16_t>(line.X) & kColumnBits;
    const bool slanted = (line.X & program::SlantFlag) != 0;
    const int length = static_cast<int>(std::strlen(line.Text));
    // Eight pixels a character: 80 characters from column 0 give 640 and fit, but slanted they
    // give 642 and are reported as reaching column 641. An empty line has nothing to slant.
    const int right = column + 8 * length + (slanted && length > 0 ? kSlantReach : 0);
    if (right > width) {
      fault(FaultPlace::TextLine, index,
            text::TrFormat("from column {1} reaches column {2}, past the right edge of the "
                           "screen",
                           {text::Arg(column), text::Arg(right - 1)}));
    }
    // Glyphs occupy rows Y + 1 to Y + rows, so Y may be -1. With 14 glyph rows on 350 lines, Y 335
    // ends on row 349 and fits; 336 does not.
    if (line.Y + 1 < 0 || line.Y + rows >= height) {
      fault(
          FaultPlace::TextLine, index,
          text::TrFormat("rows {1} to {2} leave the screen (rows 0 to {3})",
                         {text::Arg(line.Y + 1), text::Arg(line.Y + rows), text::Arg(height - 1)}));
    }
  }
  return faults;
}

std::vector<ContentFault> ContentWarnings(const program::TaskRecord& record) {
  std::vector<ContentFault> warnings;
  if (record.GraphicsMode != 0) return warnings;
  const int palette_count = record.Palette[0] > 16 ? 16 : record.Palette[0];
  for (int k = 0; k < palette_count; ++k) {
    const auto value = static_cast<std::int8_t>(record.Palette[1 + k]);
    // Skips defaults, values ContentFaults already reports, and values that are CGA colours as
    // they stand.
    if (value < 0 || value > 63 || ColourName(0, value)) continue;
    // Keeping bits 0-2 and 4 leaves 0 to 7 or 16 to 23, all of them in kCgaValues, so the
    // ColourName result below can be dereferenced. For example, 56 becomes 16, darkgray.
    const auto shown = static_cast<std::int8_t>((value & 0x07) | (value & 0x10));
    warnings.push_back(
        {FaultPlace::Palette, k,
         text::TrFormat("value {1} shows in 640x200 as {2} ({3}): 200-line modes "
                        "read palette values as CGA colours, 0 to 7 and 16 to 23",
                        {text::Arg(value), *ColourName(0, shown), text::Arg(shown)})});
  }
  return warnings;
}

// The index is left out for a Task fault, which ContentFaults gives index -1.
std::string DescribeContentFault(const ContentFault& fault) {
  const std::string index = std::to_string(fault.index);
  switch (fault.place) {
    case FaultPlace::Task:
      return fault.what;
    case FaultPlace::Palette:
      return text::TrFormat("palette entry {1}: {2}", {index, fault.what});
    case FaultPlace::Image:
      return text::TrFormat("image {1}: {2}", {index, fault.what});
    case FaultPlace::Region:
      return text::TrFormat("answer region {1}: {2}", {index, fault.what});
    case FaultPlace::TextLine:
      return text::TrFormat("text line {1}: {2}", {index, fault.what});
  }
  return fault.what;
}

// The index matters only for faults that lie in one image, region or text line; the other messages
// ignore it.
std::string RecordFaultText(program::RecordFault fault, int index) {
  const std::string at = std::to_string(index);
  switch (fault) {
    case program::RecordFault::None:
      return text::Tr("the record is sound");
    case program::RecordFault::TooShort:
      return text::Tr("the record is shorter than its fixed part of 25 bytes");
    case program::RecordFault::BadChoiceCount:
      return text::Tr("the number of answer regions is not above 0");
    case program::RecordFault::TooManyChoices:
      return text::Tr(
          "more than 254 answer regions: the results tell wrong answers apart only up "
          "to region 253");
    case program::RecordFault::BadGraphicsMode:
      return text::Tr("the graphics mode is not 0, 1 or 2");
    case program::RecordFault::ImagePastEnd:
      return text::TrFormat("image {1} reaches past the end of the record", {at});
    case program::RecordFault::BlobPastEnd:
      return text::TrFormat("image {1}: its pixels reach past the end of the record", {at});
    case program::RecordFault::ChoicesPastEnd:
      return text::Tr("the answer regions reach past the end of the record");
    case program::RecordFault::BadChoiceRect:
      return text::TrFormat("answer region {1} is narrower or lower than 1 pixel", {at});
    case program::RecordFault::TextCountPastEnd:
      return text::Tr("no room for the number of text lines at the end of the record");
    case program::RecordFault::TextLinePastEnd:
      return text::TrFormat("text line {1} reaches past the end of the record", {at});
  }
  return text::Tr("the record is damaged");
}

}  // namespace kv::tools
