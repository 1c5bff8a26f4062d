// SPDX-License-Identifier: Apache-2.0
#include "tools/library/picture_colours.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "common/messages.h"
#include "common/whole_file.h"
#include "tools/library/jpeg_decode.h"

namespace kv::tools {

namespace {

// Reads pictures, shrinks them and turns them into rasters of colour indexes. A caller can take a
// picture from ReadPictureFile, ask SizeWithin for a size that fits, pass that to ScaleDown and
// give the result to ReduceToColours; the functions share no state and do not call one another.
// Colours are worked on as floating channels, so that means, blends and diffused errors are not
// rounded at each step. Exact matching is left to MapToColours, while the nearest and dither
// choices are made here.
struct Rgb {
  double r = 0, g = 0, b = 0;
};

// Takes the channels from 0xRRGGBB and ignores the top byte: 0xFF8000 gives 255, 128, 0.
Rgb Split(std::uint32_t rgb) {
  return {double(rgb >> 16 & 0xFF), double(rgb >> 8 & 0xFF), double(rgb & 0xFF)};
}

// The colour index nearest to a colour, the lowest among equals.
std::uint8_t Nearest(const Rgb& c, const Colours& colours) {
  std::uint8_t best = 0;
  double best_distance = 1e300;
  for (std::uint8_t k = 0; k < 16; ++k) {
    const Rgb p = Split(colours[k]);
    const double d =
        (p.r - c.r) * (p.r - c.r) + (p.g - c.g) * (p.g - c.g) + (p.b - c.b) * (p.b - c.b);
    // Strictly less, so a later index showing the same colour does not replace an earlier one.
    if (d < best_distance) {
      best_distance = d;
      best = k;
    }
  }
  return best;
}

}  // namespace

// Names match only in lower case and in full; anything else, the empty name included, gives
// nullopt.
std::optional<ColourChoice> ColourChoiceNamed(std::string_view name) {
  if (name == "exact") return ColourChoice::kExact;
  if (name == "nearest") return ColourChoice::kNearest;
  if (name == "dither") return ColourChoice::kDither;
  return std::nullopt;
}

// The content decides and not the file name, so a PNG named .jpg is still read as a PNG. Whatever
// does not start with FF D8 FF goes to ReadPngFile, which reads the file itself and words its own
// errors.
std::optional<PngPicture> ReadPictureFile(const std::filesystem::path& path, std::string& error) {
  std::string read_error;
  const auto bytes = common::ReadWholeFile(path, read_error);
  if (!bytes) {
    error = read_error;
    return std::nullopt;
  }
  const bool jpeg =
      bytes->size() >= 3 && (*bytes)[0] == 0xFF && (*bytes)[1] == 0xD8 && (*bytes)[2] == 0xFF;
  if (!jpeg) return ReadPngFile(path, error);
  PngPicture picture;
  std::string why;
  // For kNoTaskSize the message takes the size from picture, so the decoder has to fill in width
  // and height even when it refuses the picture.
  switch (DecodeJpeg(*bytes, picture, why)) {
    case JpegDecoded::kPicture:
      return picture;
    case JpegDecoded::kNoTaskSize:
      error = path.string() + ": " +
              text::TrFormat("{1} x {2} pixels is no picture for a task",
                             {text::Arg(picture.width), text::Arg(picture.height)});
      break;
    case JpegDecoded::kUnreadable:
      error = path.string() + ": " + text::TrFormat("not a readable JPEG file ({1})", {why});
      break;
    case JpegDecoded::kNoDecoder:
      error = path.string() + ": " + why;
      break;
  }
  return std::nullopt;
}

// 1000 x 500 within 640 x 350: 1000 * 350 is at least 500 * 640, so the width decides and the
// result is 640 x 320. 500 x 1000 in the same box is bound by its height and becomes 175 x 350.
std::pair<int, int> SizeWithin(const PngPicture& picture, int width, int height) {
  if (picture.width <= width && picture.height <= height) return {picture.width, picture.height};
  // Raised only after the test for fitting, so a box of zero or less still gives a size of at
  // least 1. The products are taken in 64 bits, as two ints can overflow.
  width = std::max(width, 1);
  height = std::max(height, 1);
  // The tighter side decides; the other follows the proportions, rounded down.
  if (std::int64_t{picture.width} * height >= std::int64_t{picture.height} * width) {
    return {width, std::max(1, int(std::int64_t{picture.height} * width / picture.width))};
  }
  return {std::max(1, int(std::int64_t{picture.width} * height / picture.height)), height};
}

// Sizes are clamped to the picture's, so it never enlarges; the picture must be at least 1 x 1 for
// the clamp to be valid. Only rgb and alpha are filled, since a mean colour has no palette index.
PngPicture ScaleDown(const PngPicture& picture, int width, int height) {
  width = std::clamp(width, 1, picture.width);
  height = std::clamp(height, 1, picture.height);
  PngPicture scaled;
  scaled.width = width;
  scaled.height = height;
  scaled.rgb.resize(std::size_t(width) * height);
  scaled.alpha.resize(scaled.rgb.size());
  // Each target pixel covers a box of source pixels, weighted by how much
  // of each it covers.
  const double sx = double(picture.width) / width;
  const double sy = double(picture.height) / height;
  for (int y = 0; y < height; ++y) {
    const double top = y * sy;
    const double bottom = (y + 1) * sy;
    for (int x = 0; x < width; ++x) {
      const double left = x * sx;
      const double right = (x + 1) * sx;
      double r = 0, g = 0, b = 0, a = 0, weight = 0;
      // From 5 columns to 2 each box is 2.5 wide: the first takes columns 0 and 1 whole and half
      // of column 2, the second the other half and columns 3 and 4. The min keeps a rounded-up
      // edge inside the picture.
      for (int v = int(top); v < std::min(picture.height, int(std::ceil(bottom))); ++v) {
        const double wy = std::min(bottom, v + 1.0) - std::max(top, double(v));
        for (int u = int(left); u < std::min(picture.width, int(std::ceil(right))); ++u) {
          const double w = wy * (std::min(right, u + 1.0) - std::max(left, double(u)));
          if (w <= 0) continue;
          const std::size_t at = std::size_t(v) * picture.width + u;
          const double alpha = picture.alpha.empty() ? 255.0 : picture.alpha[at];
          const Rgb c = Split(picture.rgb[at]);
          // Colours weighted by their opacity, so a transparent pixel adds
          // no colour.
          r += c.r * alpha * w;
          g += c.g * alpha * w;
          b += c.b * alpha * w;
          a += alpha * w;
          weight += w;
        }
      }
      const std::size_t out = std::size_t(y) * width + x;
      // Divides by the summed opacity, not the area: an opaque red pixel and a transparent one in
      // equal parts stay full red, with alpha 128. If all are transparent, a is 0 and the colour
      // is black rather than a division by zero.
      const auto channel = [&](double sum) {
        return a > 0 ? std::uint32_t(std::clamp(std::lround(sum / a), 0L, 255L)) : 0u;
      };
      scaled.rgb[out] = channel(r) << 16 | channel(g) << 8 | channel(b);
      scaled.alpha[out] =
          std::uint8_t(weight > 0 ? std::clamp(std::lround(a / weight), 0L, 255L) : 0);
    }
  }
  return scaled;
}

// Only the exact choice can fail and set error; the other two always find some colour. Width and
// height must fit in 16 bits.
std::optional<Raster> ReduceToColours(const PngPicture& picture, const Colours& colours,
                                      ColourChoice choice, std::string& error) {
  if (choice == ColourChoice::kExact) return MapToColours(picture, colours, error);
  Raster raster;
  raster.width = static_cast<std::uint16_t>(picture.width);
  raster.height = static_cast<std::uint16_t>(picture.height);
  raster.indexes.resize(std::size_t(picture.width) * picture.height);
  const Rgb background = Split(colours[0]);
  // The picture over the background, as floating colours that the error
  // diffusion may push past 0..255.
  std::vector<Rgb> pixels(raster.indexes.size());
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    // Alpha 0 leaves pure background, alpha 255 the picture's own colour; an empty alpha list
    // counts as opaque.
    const double alpha = (picture.alpha.empty() ? 255.0 : picture.alpha[i]) / 255.0;
    const Rgb c = Split(picture.rgb[i]);
    pixels[i] = {c.r * alpha + background.r * (1 - alpha), c.g * alpha + background.g * (1 - alpha),
                 c.b * alpha + background.b * (1 - alpha)};
  }
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const std::size_t i = std::size_t(y) * picture.width + x;
      Rgb c = pixels[i];
      // Diffused error can push a channel to 270, say; it is cut to 255 before matching, so the
      // excess 15 is dropped and not passed on.
      c = {std::clamp(c.r, 0.0, 255.0), std::clamp(c.g, 0.0, 255.0), std::clamp(c.b, 0.0, 255.0)};
      const std::uint8_t index = Nearest(c, colours);
      raster.indexes[i] = index;
      if (choice != ColourChoice::kDither) continue;
      const Rgb shown = Split(colours[index]);
      const Rgb e{c.r - shown.r, c.g - shown.g, c.b - shown.b};
      // Adds to pixels the scan has yet to reach, to the right and in the row below, so each pixel
      // is matched after all its shares have arrived. Shares past the edge are lost; ny needs no
      // lower test because dy is 0 or 1.
      const auto spread = [&](int dx, int dy, double share) {
        const int nx = x + dx;
        const int ny = y + dy;
        if (nx < 0 || nx >= picture.width || ny >= picture.height) return;
        Rgb& n = pixels[std::size_t(ny) * picture.width + nx];
        n.r += e.r * share;
        n.g += e.g * share;
        n.b += e.b * share;
      };
      // The shares add up to 16/16: an error of 16 hands on 7, 3, 5 and 1.
      spread(1, 0, 7.0 / 16);
      spread(-1, 1, 3.0 / 16);
      spread(0, 1, 5.0 / 16);
      spread(1, 1, 1.0 / 16);
    }
  }
  return raster;
}

}  // namespace kv::tools
