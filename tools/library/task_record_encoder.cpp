// SPDX-License-Identifier: Apache-2.0
#include "tools/library/task_record_encoder.h"

#include <limits>

#include "library/task_record.h"

namespace kv::tools {

namespace {

using program::kImageHeaderBytes;
using program::kTextHeaderBytes;
// Builds task records and image blobs, and turns blobs back into rasters. EncodeTaskRecord refuses
// counts, lengths and texts that cannot be stored before it writes a byte, then appends the fields
// in record order. It copies image blobs unchanged, so they must already be in the form
// EncodeImageBlob produces. EncodeImageBlob and DecodeImageBlob share one strip layout and have to
// change together.
constexpr std::uint32_t kFixedPartBytes = program::kRecordFixedBytes;
constexpr std::uint32_t kRegionBytes = program::kChoiceRectBytes;
constexpr std::uint32_t kMaxRecordBytes = 0xFFFF;
// The counts are stored as signed words, so 32767 is the highest.
constexpr std::size_t kMaxCount = std::numeric_limits<std::int16_t>::max();

void PutWord(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}
void PutInt16(std::vector<std::uint8_t>& out, std::int16_t value) {
  PutWord(out, static_cast<std::uint16_t>(value));
}
std::uint16_t WordAt(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// Rounds up to whole bytes: 8 pixels take 1 byte, 9 take 2.
std::uint32_t StripBytes(std::uint32_t width) {
  return (width + 7) / 8;
}

}  // namespace

// Must add up exactly the fields EncodeTaskRecord writes, since its size limit rests on this sum.
// The 2 is the count of text lines, the 1 each text's closing NUL.
std::uint32_t EncodedRecordBytes(const TaskDescription& task) {
  std::uint32_t bytes = kFixedPartBytes;
  for (const ImageDescription& image : task.images) {
    bytes += kImageHeaderBytes + static_cast<std::uint32_t>(image.blob.size()) + image.extra_length;
  }
  bytes += static_cast<std::uint32_t>(task.regions.size()) * kRegionBytes + 2;
  for (const TextLineDescription& line : task.lines) {
    bytes += kTextHeaderBytes + static_cast<std::uint32_t>(line.text.size()) + 1;
  }
  return bytes;
}

std::optional<std::vector<std::uint8_t>> EncodeTaskRecord(const TaskDescription& task) {
  if (task.images.size() > kMaxCount || task.regions.size() > kMaxCount ||
      task.lines.size() > kMaxCount) {
    return std::nullopt;
  }
  for (const ImageDescription& image : task.images) {
    if (image.blob.size() + image.extra_length > 0xFFFF) return std::nullopt;
  }
  for (const TextLineDescription& line : task.lines) {
    // A NUL inside would end the text early, and the next line would be read from the wrong place.
    if (line.text.find('\0') != std::string::npos) return std::nullopt;
  }
  const std::uint32_t size = EncodedRecordBytes(task);
  if (size > kMaxRecordBytes) return std::nullopt;

  std::vector<std::uint8_t> out;
  out.reserve(size);
  PutInt16(out, static_cast<std::int16_t>(task.regions.size()));
  PutInt16(out, task.correct_choice);
  PutInt16(out, task.graphics_mode);
  out.push_back(task.palette_count);
  for (const std::int8_t colour : task.palette) out.push_back(static_cast<std::uint8_t>(colour));
  PutInt16(out, static_cast<std::int16_t>(task.images.size()));
  for (const ImageDescription& image : task.images) {
    PutInt16(out, image.x);
    PutInt16(out, image.y);
    PutWord(out, image.reserved);
    // Length covers the padding too: a blob of 100 bytes with extra_length 4 stores 104.
    PutWord(out, static_cast<std::uint16_t>(image.blob.size() + image.extra_length));
    out.insert(out.end(), image.blob.begin(), image.blob.end());
    out.insert(out.end(), image.extra_length, 0);
  }
  for (const RegionDescription& region : task.regions) {
    PutInt16(out, region.width);
    PutInt16(out, region.height);
    PutInt16(out, region.x);
    PutInt16(out, region.y);
    PutWord(out, region.reserved);
  }
  PutInt16(out, static_cast<std::int16_t>(task.lines.size()));
  for (const TextLineDescription& line : task.lines) {
    PutInt16(out, line.x_word);
    PutInt16(out, line.y);
    out.push_back(line.colour);
    out.push_back(line.reserved);
    out.insert(out.end(), line.text.begin(), line.text.end());
    out.push_back(0);
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> EncodeImageBlob(const Raster& raster) {
  if (raster.width == 0 || raster.height == 0) return std::nullopt;
  const std::size_t pixels = std::size_t{raster.width} * raster.height;
  if (raster.indexes.size() != pixels) return std::nullopt;
  for (const std::uint8_t index : raster.indexes) {
    if (index > 15) return std::nullopt;
  }
  const std::uint32_t strip = StripBytes(raster.width);
  std::vector<std::uint8_t> out;
  out.reserve(4 + 4 * strip * raster.height);
  // Sizes are stored less one, so a zero size, refused above, would wrap to 65535.
  PutWord(out, static_cast<std::uint16_t>(raster.width - 1));
  PutWord(out, static_cast<std::uint16_t>(raster.height - 1));
  for (std::size_t row = 0; row < raster.height; ++row) {
    const std::uint8_t* indexes = raster.indexes.data() + row * raster.width;
    for (int plane = 3; plane >= 0; --plane) {
      const std::size_t strip_start = out.size();
      out.resize(strip_start + strip, 0);
      for (std::size_t x = 0; x < raster.width; ++x) {
        if ((indexes[x] >> plane) & 1) {
          // The leftmost pixel is the top bit: x 10 sets 0x20 in the strip's second byte.
          out[strip_start + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
      }
    }
  }
  return out;
}

std::optional<Raster> DecodeImageBlob(std::span<const std::uint8_t> blob) {
  if (blob.size() < 4) return std::nullopt;
  const std::uint32_t width = std::uint32_t{WordAt(blob, 0)} + 1;
  const std::uint32_t height = std::uint32_t{WordAt(blob, 2)} + 1;
  // A header of 0xFFFF + 1 does not fit a raster's 16-bit size.
  if (width > 0xFFFF || height > 0xFFFF) return std::nullopt;
  const std::uint32_t strip = StripBytes(width);
  // Counts the whole rows present, each of four strips. At width 16 a strip is 2 bytes, so 79
  // bytes behind the header hold 9 rows and a height of 10 is refused. Surplus bytes are ignored,
  // so padding behind the pixels does no harm.
  if ((blob.size() - 4) / 4 / strip < height) return std::nullopt;
  Raster raster;
  raster.width = static_cast<std::uint16_t>(width);
  raster.height = static_cast<std::uint16_t>(height);
  raster.indexes.assign(std::size_t{width} * height, 0);
  for (std::size_t row = 0; row < height; ++row) {
    for (int plane = 3; plane >= 0; --plane) {
      // Plane 3 comes first in a row: with 2-byte strips, row 1 plane 2 starts at 4 + (4 + 1) * 2
      // = 14.
      const std::size_t strip_start = 4 + (row * 4 + (3 - plane)) * strip;
      for (std::size_t x = 0; x < width; ++x) {
        if (blob[strip_start + x / 8] & (0x80 >> (x % 8))) {
          // Each plane adds its own bit to an index that began at 0, so the result stays within 0
          // to 15.
          raster.indexes[row * width + x] |= static_cast<std::uint8_t>(1 << plane);
        }
      }
    }
  }
  return raster;
}

}  // namespace kv::tools
