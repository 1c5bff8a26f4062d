// SPDX-License-Identifier: Apache-2.0
// PNG pictures of task images: the 16 colours a task shows in its mode,
// a PNG mapped onto them, and a colour-index raster written back as a PNG
// whose palette is those colours.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/outcome.h"
#include "tools/library/task_record_encoder.h"

namespace kv::tools {

using Colours = std::array<std::uint32_t, 16>;  // 0x00RRGGBB per colour index

// The palette value of each colour index after graphics initialisation in
// the mode (0, 1 or 2).
std::array<std::uint8_t, 16> DefaultPaletteValues(std::int16_t graphics_mode);

// What the monitor shows for each colour index of a task: the mode's
// default palette with the task's palette record applied (min(count, 16)
// entries, a negative one left at its default).
Colours TaskColours(std::int16_t graphics_mode, std::uint8_t palette_count,
                    const std::array<std::int8_t, 16>& palette);

// The adapter colour value (0-63) that the mode shows nearest to a colour,
// the lowest value among equals, with the colour shown and its distance in
// RGB levels.
struct NearestColour {
  std::int8_t value = 0;
  std::uint32_t rgb = 0;  // 0x00RRGGBB
  double distance = 0;
};
NearestColour NearestPaletteValue(std::int16_t graphics_mode, std::uint32_t rgb);

// A PNG as the file holds it: the colour of each pixel, and for a PNG with
// a palette also each pixel's palette index and the palette.
struct PngPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;  // 0x00RRGGBB, row by row
  std::vector<std::uint8_t> alpha;
  bool has_palette = false;
  std::vector<std::uint8_t> indexes;
  std::vector<std::uint32_t> palette;
};

// The picture, or "" and why not in `error` (naming the file).
std::optional<PngPicture> ReadPngFile(const std::filesystem::path& path, std::string& error);

// Largest distance (Euclidean, in 8-bit RGB levels) between a pixel and
// the task colour it is taken for.
inline constexpr int kColourTolerance = 48;

// Each pixel as the nearest of the colours (the lowest index among equals).
// A PNG whose palette begins with exactly these colours keeps its indexes,
// so a picture written by WriteRasterPng reads back unchanged even where
// two indexes show the same colour. nullopt and the first offending pixel
// in `error` ("(x, y): ...") when a pixel is transparent or farther than
// the tolerance from every colour.
std::optional<Raster> MapToColours(const PngPicture& picture, const Colours& colours,
                                   std::string& error);

// The raster as a PNG file's bytes with the 16 colours as its palette.
std::optional<std::vector<std::uint8_t>> RasterPngBytes(const Raster& raster,
                                                        const Colours& colours);

// That PNG written to the path as WriteFileAtomically writes; done or why
// not.
common::Outcome<void> WriteRasterPng(const Raster& raster, const Colours& colours,
                                     const std::filesystem::path& path);

}  // namespace kv::tools
