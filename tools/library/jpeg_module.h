// SPDX-License-Identifier: Apache-2.0
// The JPEG decoder as a module, kvaltool-jpeg.so, so that kvaltool loads
// libjpeg only when a manifest's picture is a JPEG. kvaltool links
// jpeg_on_demand.cpp, which gives DecodeJpeg by loading the module; the
// module holds the real one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/module_loader.h"
#include "tools/library/jpeg_decode.h"

namespace kv::tools {

inline constexpr const char* kJpegModule = "kvaltool-jpeg.so";
inline constexpr const char* kJpegModuleEntry = "kv_tools_jpeg_module";

struct JpegModule {
  common::ModuleStamp stamp;
  JpegDecoded (*decode_jpeg)(const std::vector<std::uint8_t>& bytes, PngPicture& picture,
                             std::string& why);
};

}  // namespace kv::tools
