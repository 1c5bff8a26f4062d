// SPDX-License-Identifier: Apache-2.0
#include "tools/library/jpeg_decode.h"

// libjpeg's header needs FILE and size_t declared before it.
#include <jpeglib.h>

#include <csetjmp>
#include <cstddef>
#include <cstdio>

namespace kv::tools {

namespace {

// Pictures larger than this are refused before their pixels are read, as
// ReadPngFile does.
constexpr unsigned kLargestSide = 4096;

struct JpegErrors {
  jpeg_error_mgr manager{};
  std::jmp_buf jump{};
  char message[JMSG_LENGTH_MAX] = {};
};

[[noreturn]] void JpegFailed(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->jump, 1);
}

}  // namespace

// The decoder's state lives only here, between setjmp and the last call
// that may jump, so the jump skips no destructor.
JpegDecoded DecodeJpeg(const std::vector<std::uint8_t>& bytes, PngPicture& picture,
                       std::string& why) {
  jpeg_decompress_struct info{};
  JpegErrors errors;
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = JpegFailed;
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_decompress(&info);
    why = errors.message;
    return JpegDecoded::kUnreadable;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  if (info.image_width == 0 || info.image_height == 0 || info.image_width > kLargestSide ||
      info.image_height > kLargestSide) {
    picture.width = static_cast<int>(info.image_width);
    picture.height = static_cast<int>(info.image_height);
    jpeg_destroy_decompress(&info);
    return JpegDecoded::kNoTaskSize;
  }
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  picture.width = static_cast<int>(info.output_width);
  picture.height = static_cast<int>(info.output_height);
  picture.rgb.resize(std::size_t(picture.width) * picture.height);
  picture.alpha.assign(picture.rgb.size(), 255);
  std::vector<JSAMPLE> row(std::size_t(picture.width) * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[1] = {row.data()};
    const std::size_t y = info.output_scanline;
    jpeg_read_scanlines(&info, rows, 1);
    for (int x = 0; x < picture.width; ++x) {
      const JSAMPLE* c = &row[std::size_t(x) * 3];
      picture.rgb[y * picture.width + x] =
          std::uint32_t{c[0]} << 16 | std::uint32_t{c[1]} << 8 | c[2];
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return JpegDecoded::kPicture;
}

}  // namespace kv::tools
