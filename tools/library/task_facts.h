// SPDX-License-Identifier: Apache-2.0
// What a task looks like on the station's screen: the size of each mode's
// screen, its glyph rows, the names of the adapter colours, and the
// faults of a walked record that the station shows other than meant.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/task_record.h"

namespace kv::tools {

inline constexpr int kScreenWidth = 640;

// 200, 350 or 480 rows; 350 for a mode outside 0-2.
int ScreenHeight(std::int16_t graphics_mode);
// Rows per glyph of the adapter's character table: 8, 14 or 16.
int GlyphRows(std::int16_t graphics_mode);
// "640x200", "640x350", "640x480".
std::string ModeName(std::int16_t graphics_mode);
// The mode of a name as ModeName gives it.
std::optional<std::int16_t> ModeOfName(std::string_view name);

// The sixteen colour names, in the order of the default palette.
extern const std::vector<std::string_view> kColourNames;
// The palette value of a colour name in the mode (its default palette
// value: rgbRGB in 350 and 480 lines, CGA-style in 200 lines).
std::optional<std::int8_t> NamedColourValue(std::int16_t graphics_mode, std::string_view name);
// The name of a palette value in the mode, if it has one.
std::optional<std::string_view> ColourName(std::int16_t graphics_mode, std::int8_t value);

// Where in the task a fault is.
enum class FaultPlace : std::uint8_t { Task, Palette, Image, Region, TextLine };

struct ContentFault {
  FaultPlace place = FaultPlace::Task;
  int index = -1;  // palette entry, image, region or line, from 0
  std::string what;
};

// The faults of a sound record that make the station show it other than
// its author meant: a correct answer that names no region, palette values
// that are no adapter colour, images, regions and text lines that leave
// the screen, text colours above 15, more regions than the results can
// tell apart.
std::vector<ContentFault> ContentFaults(const program::TaskRecord& record);

// What a sound record shows other than its numbers suggest, though the
// author may mean it: a palette value that a 200-line mode shows as another
// of its sixteen colours (it reads palette values as CGA colours, bits 0-2
// and the intensity bit 4).
std::vector<ContentFault> ContentWarnings(const program::TaskRecord& record);

// "image 2: ..." etc.; the task's own faults as they stand.
std::string DescribeContentFault(const ContentFault& fault);

// A record fault in words, with the image, region or line it is in.
std::string RecordFaultText(program::RecordFault fault, int index);

}  // namespace kv::tools
