// SPDX-License-Identifier: Apache-2.0
// Pictures in any colours made into task images: a PNG or JPEG file read,
// scaled down to fit, and reduced to the 16 colours a task shows.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tools/library/png_palette.h"
#include "tools/library/task_record_encoder.h"

namespace kv::tools {

// How a picture's colours become the task's: "exact" refuses a pixel
// farther than kColourTolerance from every colour (what a manifest without
// `format = 2` gets), "nearest" takes the nearest colour, "dither" diffuses
// each pixel's error onto its neighbours (Floyd-Steinberg).
enum class ColourChoice { kExact, kNearest, kDither };
std::optional<ColourChoice> ColourChoiceNamed(std::string_view name);

// A PNG or a JPEG (told by its first bytes), or nullopt and why in `error`
// (naming the file).
std::optional<PngPicture> ReadPictureFile(const std::filesystem::path& path, std::string& error);

// The picture made smaller, each new pixel the mean of the pixels it
// covers (transparency too); width and height at least 1 and at most the
// picture's.
PngPicture ScaleDown(const PngPicture& picture, int width, int height);

// The largest size of the picture's proportions within width × height (the
// picture's own when it fits already).
std::pair<int, int> SizeWithin(const PngPicture& picture, int width, int height);

// The raster of the picture in the colours. A transparent pixel is the
// background, colour index 0 (nearest and dither lay a half transparent
// pixel over it); exact refuses it as MapToColours does.
std::optional<Raster> ReduceToColours(const PngPicture& picture, const Colours& colours,
                                      ColourChoice choice, std::string& error);

}  // namespace kv::tools
