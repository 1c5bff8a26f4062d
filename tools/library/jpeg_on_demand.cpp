// SPDX-License-Identifier: Apache-2.0
// DecodeJpeg for kvaltool: loads kvaltool-jpeg.so on its first call.
#include "tools/library/jpeg_decode.h"
#include "tools/library/jpeg_module.h"

namespace kv::tools {

JpegDecoded DecodeJpeg(const std::vector<std::uint8_t>& bytes, PngPicture& picture,
                       std::string& why) {
  const JpegModule* jpeg = common::LoadModuleTable<JpegModule>(kJpegModule, kJpegModuleEntry, why);
  return jpeg ? jpeg->decode_jpeg(bytes, picture, why) : JpegDecoded::kNoDecoder;
}

}  // namespace kv::tools
