// SPDX-License-Identifier: Apache-2.0
// Task records and image blobs from plain descriptions, byte for byte in
// the layout the station reads, and image blobs back to colour indexes.
// Reading a record back is program::ReadTaskRecord.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kv::tools {

struct ImageDescription {
  std::int16_t x = 0;
  std::int16_t y = 0;
  std::vector<std::uint8_t> blob;  // an image blob (EncodeImageBlob)
  std::uint16_t extra_length = 0;  // zero bytes stored behind the blob, counted in its Length
  std::uint16_t reserved = 0;      // the entry's unread word
};

struct RegionDescription {
  std::int16_t width = 0;
  std::int16_t height = 0;
  std::int16_t x = 0;
  std::int16_t y = 0;
  std::uint16_t reserved = 0;  // the region's unread word
};

struct TextLineDescription {
  std::int16_t x_word = 0;  // column in bits 0-9, 0x1000 slanted
  std::int16_t y = 0;
  std::uint8_t colour = 0;
  std::string text;           // CP866, no NUL
  std::uint8_t reserved = 0;  // the unread byte behind the colour
};

// One task; ChoiceCount is the number of regions.
struct TaskDescription {
  std::int16_t graphics_mode = 0;
  std::int16_t correct_choice = 0;
  std::uint8_t palette_count = 0;
  std::array<std::int8_t, 16> palette{};
  std::vector<ImageDescription> images;
  std::vector<RegionDescription> regions;
  std::vector<TextLineDescription> lines;
};

// The record's size in bytes (32-bit: a record must stay below 65536).
std::uint32_t EncodedRecordBytes(const TaskDescription& task);

// The record's bytes; nullopt when it cannot be stored: 65536 bytes or
// more, an image's Length above 65535, more than 32767 images, regions or
// lines, or a NUL inside a text.
std::optional<std::vector<std::uint8_t>> EncodeTaskRecord(const TaskDescription& task);

// A colour-index raster, row by row from the top, one index 0-15 a pixel.
struct Raster {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::vector<std::uint8_t> indexes;
};

// The image blob of a raster: last column, last row, then per row the
// plane 3, 2, 1, 0 strips. nullopt for an empty raster, one whose index
// count is not width × height, or an index above 15.
std::optional<std::vector<std::uint8_t>> EncodeImageBlob(const Raster& raster);

// The raster of a blob's header and pixel rows; nullopt when the bytes are
// fewer than the header says.
std::optional<Raster> DecodeImageBlob(std::span<const std::uint8_t> blob);

}  // namespace kv::tools
