// SPDX-License-Identifier: Apache-2.0
#include "tools/library/png_palette.h"

#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "common/messages.h"
#include "common/whole_file.h"
#include "machine/frame.h"
#include "machine/machine.h"
#include "platform/graphics_kernel.h"
#include "tools/files/atomic_file.h"

namespace kv::tools {

namespace {

// Pictures larger than any screen of the station are refused before their
// pixels are read.
constexpr png_uint_32 kLargestSide = 4096;

// A machine as it is at power-on: the adapter's DAC at its defaults, which
// the 640 × 480 mode shows palette values through.
const machine::Machine& PowerOnMachine() {
  // Built on the first call and kept until the program ends, so later lookups do not build a
  // machine again. Callers get it const, which keeps the shared instance at its starting state.
  static const std::unique_ptr<machine::Machine> pc = std::make_unique<machine::Machine>();
  return *pc;
}

// The squared distance over blue, green and red, at most 3 * 255 * 255 = 195075. 0x102030 and
// 0x102233 differ by 3 and 2, which gives 13. Callers compare it with a squared tolerance or take
// the root themselves.
std::uint32_t Distance2(std::uint32_t a, std::uint32_t b) {
  std::uint32_t sum = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int d = static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF);
    sum += static_cast<std::uint32_t>(d * d);
  }
  return sum;
}

std::string At(int x, int y) {
  return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

// Always six digits, so 0x55FF becomes "#0055FF". The mask keeps the text to seven characters,
// which with the closing zero fill the buffer exactly.
std::string Hex(std::uint32_t rgb) {
  char text[8] = {};
  std::snprintf(text, sizeof text, "#%06X", rgb & 0xFFFFFF);
  return text;
}

}  // namespace

// Mode 0 has its own list and every other mode shares the second: index 8 is value 16 in mode 0
// and 56 elsewhere.
std::array<std::uint8_t, 16> DefaultPaletteValues(std::int16_t graphics_mode) {
  if (graphics_mode == 0) return {0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23};
  return {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
}

// Starts from the mode's defaults and lets the first palette_count entries replace them. With a
// count of 4 only indexes 0 to 3 can change. A negative entry keeps the default, and others are
// cut to six bits, so 100 becomes 36.
Colours TaskColours(std::int16_t graphics_mode, std::uint8_t palette_count,
                    const std::array<std::int8_t, 16>& palette) {
  std::array<std::uint8_t, 16> values = DefaultPaletteValues(graphics_mode);
  // A count above 16 is capped, as it would run past both arrays.
  const int count = palette_count > 16 ? 16 : palette_count;
  for (int k = 0; k < count; ++k) {
    if (palette[k] >= 0) values[k] = static_cast<std::uint8_t>(palette[k] & 0x3F);
  }
  Colours colours{};
  const machine::VideoMode mode = platform::VideoModeOf(graphics_mode);
  for (int k = 0; k < 16; ++k) {
    colours[k] = machine::PaletteValueToRgb(mode, values[k], PowerOnMachine());
  }
  return colours;
}

// Tries all 64 adapter values, not just the 16 of one palette, and keeps the lowest among equals.
// The distance returned is the root, in units of one channel step, whereas the comparison uses
// squares.
NearestColour NearestPaletteValue(std::int16_t graphics_mode, std::uint32_t rgb) {
  const machine::VideoMode mode = platform::VideoModeOf(graphics_mode);
  NearestColour nearest;
  std::uint32_t best = UINT32_MAX;
  for (int value = 0; value <= 63; ++value) {
    const std::uint32_t shown =
        machine::PaletteValueToRgb(mode, static_cast<std::uint8_t>(value), PowerOnMachine());
    const std::uint32_t distance = Distance2(shown, rgb);
    if (distance < best) {
      best = distance;
      nearest = {static_cast<std::int8_t>(value), shown, std::sqrt(double(distance))};
    }
  }
  return nearest;
}

// Uses libpng's simplified interface: begin reads the header, the format wanted is then set, and
// finish delivers the pixels. Whatever the file holds, rgb and alpha end up with one entry per
// pixel; indexes and palette are filled only for a file with a colour map.
std::optional<PngPicture> ReadPngFile(const std::filesystem::path& path, std::string& error) {
  const std::string name = path.string();
  png_image image;
  // libpng needs the structure zeroed and its version set before the first call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  const auto bytes = common::ReadWholeFile(path, error);
  if (!bytes) return std::nullopt;
  if (!png_image_begin_read_from_memory(&image, bytes->data(), bytes->size())) {
    error = name + ": " + text::TrFormat("not a readable PNG file ({1})", {image.message});
    return std::nullopt;
  }
  if (image.width == 0 || image.height == 0 || image.width > kLargestSide ||
      image.height > kLargestSide) {
    error = name + ": " +
            text::TrFormat("{1} x {2} pixels is no picture for a task",
                           {text::Arg(image.width), text::Arg(image.height)});
    // After a successful begin, libpng holds memory until finish or this call releases it, so
    // leaving early has to free it.
    png_image_free(&image);
    return std::nullopt;
  }
  PngPicture picture;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  const std::size_t pixels = std::size_t{image.width} * image.height;
  // Must be asked before image.format is overwritten below: until then it describes the file,
  // afterwards the output wanted.
  picture.has_palette = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
  if (picture.has_palette) {
    image.format = PNG_FORMAT_RGBA_COLORMAP;
    // Room for the largest colour map, 256 entries of four bytes; colormap_entries tells after the
    // read how many are in use.
    std::vector<std::uint8_t> colormap(4 * 256, 0);
    picture.indexes.assign(pixels, 0);
    if (!png_image_finish_read(&image, nullptr, picture.indexes.data(), 0, colormap.data())) {
      error = name + ": " + text::TrFormat("the PNG could not be read ({1})", {image.message});
      png_image_free(&image);
      return std::nullopt;
    }
    for (png_uint_32 k = 0; k < image.colormap_entries; ++k) {
      const std::uint8_t* c = &colormap[4 * k];
      picture.palette.push_back(std::uint32_t{c[0]} << 16 | std::uint32_t{c[1]} << 8 | c[2]);
    }
    picture.rgb.reserve(pixels);
    picture.alpha.reserve(pixels);
    for (const std::uint8_t index : picture.indexes) {
      // An index past the colour map becomes transparent black instead of reading outside the
      // palette, and MapToColours then refuses that pixel.
      picture.rgb.push_back(index < picture.palette.size() ? picture.palette[index] : 0);
      picture.alpha.push_back(index < picture.palette.size() ? colormap[4 * index + 3] : 0);
    }
    return picture;
  }
  // Greyscale and true colour files alike are converted to 8-bit RGBA; where the file has no
  // transparency, alpha comes out as 255.
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> rgba(4 * pixels, 0);
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
    error = name + ": " + text::TrFormat("the PNG could not be read ({1})", {image.message});
    png_image_free(&image);
    return std::nullopt;
  }
  picture.rgb.reserve(pixels);
  picture.alpha.reserve(pixels);
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* c = &rgba[4 * i];
    picture.rgb.push_back(std::uint32_t{c[0]} << 16 | std::uint32_t{c[1]} << 8 | c[2]);
    picture.alpha.push_back(c[3]);
  }
  return picture;
}

// Gives each pixel an index, or stops at the first pixel that has none and names its place. rgb
// and alpha must hold an entry for every pixel.
std::optional<Raster> MapToColours(const PngPicture& picture, const Colours& colours,
                                   std::string& error) {
  Raster raster;
  raster.width = static_cast<std::uint16_t>(picture.width);
  raster.height = static_cast<std::uint16_t>(picture.height);
  const std::size_t pixels = std::size_t{raster.width} * raster.height;
  raster.indexes.assign(pixels, 0);

  // If the file's palette equals the first task colours entry for entry, the stored indexes are
  // taken as they are. Should colours 2 and 5 look the same, matching by colour would turn every 5
  // into a 2. A palette shorter than 16 entries may qualify too.
  bool keep_indexes = picture.has_palette && picture.palette.size() <= colours.size();
  for (std::size_t k = 0; keep_indexes && k < picture.palette.size(); ++k) {
    keep_indexes = picture.palette[k] == colours[k];
  }
  for (std::size_t i = 0; i < pixels; ++i) {
    const int x = static_cast<int>(i % raster.width);
    const int y = static_cast<int>(i / raster.width);
    // Tested before the indexes are used, so a transparent palette entry is refused even when its
    // colour matches.
    if (picture.alpha[i] != 0xFF) {
      error = At(x, y) + ": " +
              text::Tr("a transparent pixel; a task image covers its whole rectangle");
      return std::nullopt;
    }
    if (keep_indexes) {
      raster.indexes[i] = picture.indexes[i];
      continue;
    }
    std::uint32_t best = 0xFFFFFFFF;
    std::uint8_t best_index = 0;
    for (std::size_t k = 0; k < colours.size(); ++k) {
      const std::uint32_t d = Distance2(picture.rgb[i], colours[k]);
      if (d < best) {
        best = d;
        best_index = static_cast<std::uint8_t>(k);
      }
    }
    // Both sides are squared; a colour exactly at the tolerance is still accepted.
    if (best > std::uint32_t{kColourTolerance * kColourTolerance}) {
      error = At(x, y) + ": " +
              text::TrFormat(
                  "colour {1} is far from every colour of the task (nearest: colour "
                  "{2}, {3})",
                  {Hex(picture.rgb[i]), text::Arg(best_index), Hex(colours[best_index])});
      return std::nullopt;
    }
    raster.indexes[i] = best_index;
  }
  return raster;
}

// Writes the colour map in the order of the task's colours and the indexes unchanged, which is
// what lets MapToColours recognise the palette and keep the indexes when the file is read back.
// Each index must be below the number of colours.
std::optional<std::vector<std::uint8_t>> RasterPngBytes(const Raster& raster,
                                                        const Colours& colours) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = raster.width;
  image.height = raster.height;
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = static_cast<png_uint_32>(colours.size());
  std::vector<std::uint8_t> colormap;
  for (const std::uint32_t colour : colours) {
    colormap.push_back(static_cast<std::uint8_t>(colour >> 16));
    colormap.push_back(static_cast<std::uint8_t>(colour >> 8));
    colormap.push_back(static_cast<std::uint8_t>(colour));
  }
  png_alloc_size_t size = 0;
  // A libpng macro that takes image and size themselves and passes on their addresses. It encodes
  // once without a buffer just to learn the size, and the call below encodes again into the
  // buffer.
  if (!png_image_write_get_memory_size(image, size, 0, raster.indexes.data(), 0, colormap.data())) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes(size);
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, raster.indexes.data(), 0,
                                 colormap.data())) {
    return std::nullopt;
  }
  // The second call sets size to the bytes really written, so the buffer is cut to match.
  bytes.resize(size);
  return bytes;
}

// The PNG is complete in memory before the path is touched, so a failed encoding leaves a file
// already there as it was.
common::Outcome<void> WriteRasterPng(const Raster& raster, const Colours& colours,
                                     const std::filesystem::path& path) {
  const auto bytes = RasterPngBytes(raster, colours);
  if (!bytes) return common::Diagnostic{path.string(), 0, text::Tr("the PNG could not be made")};
  return WriteFileAtomically(path, common::AsText(*bytes));
}

}  // namespace kv::tools
