// SPDX-License-Identifier: Apache-2.0
// A JPEG file's pixels (libjpeg), for pictures made into task images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/library/png_palette.h"

namespace kv::tools {

enum class JpegDecoded : std::uint8_t {
  kPicture,     // `picture` holds it, opaque
  kNoTaskSize,  // no side, or a side over 4096: `picture` holds only its width and height
  kUnreadable,  // libjpeg's reason in `why`
  kNoDecoder,   // the decoder cannot be loaded: why in `why`
};

JpegDecoded DecodeJpeg(const std::vector<std::uint8_t>& bytes, PngPicture& picture,
                       std::string& why);

}  // namespace kv::tools
