// SPDX-License-Identifier: Apache-2.0
#include "tests/support/png_image.h"

#include <png.h>

#include <cstdio>
#include <sstream>

namespace kv::testing {

// Reads a PNG into packed RGB values with libpng's simplified interface, and describes in words
// how two such pictures differ. An empty description means equal, so a test can compare it with ""
// and show the text on failure.
std::optional<RgbImage> ReadPng(const std::filesystem::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.string().c_str())) return std::nullopt;
  image.format = PNG_FORMAT_RGB;
  // The buffer size depends on the format, so PNG_FORMAT_RGB must be set before this: 3 bytes a
  // pixel, rows without padding.
  std::vector<png_byte> bytes(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  RgbImage result;
  result.width = static_cast<int>(image.width);
  result.height = static_cast<int>(image.height);
  result.pixels.resize(static_cast<std::size_t>(result.width) * result.height);
  for (std::size_t i = 0; i < result.pixels.size(); ++i) {
    // The bytes 12, 34, 56 (hex) become 0x123456.
    result.pixels[i] = (std::uint32_t{bytes[3 * i]} << 16) |
                       (std::uint32_t{bytes[3 * i + 1]} << 8) | bytes[3 * i + 2];
  }
  return result;
}

std::string ComparePictures(const RgbImage& expected, const RgbImage& actual) {
  std::ostringstream out;
  if (expected.width != actual.width || expected.height != actual.height) {
    out << "size " << actual.width << " x " << actual.height << ", expected " << expected.width
        << " x " << expected.height;
    // Sizes must agree before the loops below, as At does not check its bounds.
    return out.str();
  }
  long differing = 0;
  int first_x = -1, first_y = -1;
  for (int y = 0; y < expected.height; ++y) {
    for (int x = 0; x < expected.width; ++x) {
      if (expected.At(x, y) == actual.At(x, y)) continue;
      // The count is tested before it grows, so only the first difference, row by row from the
      // top, sets the position.
      if (differing++ == 0) {
        first_x = x;
        first_y = y;
      }
    }
  }
  if (differing == 0) return {};
  char colours[64];
  std::snprintf(colours, sizeof colours, "%06X, expected %06X", actual.At(first_x, first_y),
                expected.At(first_x, first_y));
  out << differing << " pixels differ; the first at (" << first_x << ", " << first_y << ") is "
      << colours;
  return out.str();
}

}  // namespace kv::testing
