// SPDX-License-Identifier: Apache-2.0
// PNG pictures for tests: read a file into RGB pixels and compare two
// pictures, for snapshots and golden images.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kv::testing {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, row by row

  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Any PNG (palette, grey, alpha and 16-bit are reduced to 8-bit RGB, alpha
// dropped); nullopt when the file is missing or not a sound PNG.
std::optional<RgbImage> ReadPng(const std::filesystem::path& path);

// "" when the pictures are equal; else what differs: the sizes, or how
// many pixels and the first of them with both colours.
std::string ComparePictures(const RgbImage& expected, const RgbImage& actual);

}  // namespace kv::testing
