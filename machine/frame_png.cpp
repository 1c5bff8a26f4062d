/*
 * Encodes a frame as an RGB PNG in memory, then writes the finished bytes to disk. PngBytes checks
 * the frame's size and drives libpng, which hands its output to AppendBytes; WritePng opens the
 * file only after encoding has succeeded, so a failed encoding leaves an existing file untouched.
 */
#include "machine/frame_png.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace kv::machine {

namespace {

// The io pointer is the vector given to png_set_write_fn; each call adds to its end.
void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* bytes = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  bytes->insert(bytes->end(), data, data + length);
}

void NoFlush(png_structp) {}

}  // namespace

std::optional<std::vector<std::uint8_t>> PngBytes(const Frame& frame) {
  if (frame.width <= 0 || frame.height <= 0 ||
      frame.pixels.size() != static_cast<std::size_t>(frame.width) * frame.height) {
    return std::nullopt;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, nullptr);
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes;
  std::vector<png_byte> row(static_cast<std::size_t>(frame.width) * 3);
  // A libpng error after this point jumps back here with a nonzero value. Both vectors are
  // declared above it, so they outlive the jump and the return frees them.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return std::nullopt;
  }
  png_set_write_fn(png, &bytes, AppendBytes, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(frame.width),
               static_cast<png_uint_32>(frame.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < frame.height; ++y) {
    const std::uint32_t* source = &frame.pixels[static_cast<std::size_t>(y) * frame.width];
    for (int x = 0; x < frame.width; ++x) {
      // 0x00AA5500 becomes the bytes AA, 55, 00; the casts drop the higher bits.
      row[3 * x + 0] = static_cast<png_byte>(source[x] >> 16);
      row[3 * x + 1] = static_cast<png_byte>(source[x] >> 8);
      row[3 * x + 2] = static_cast<png_byte>(source[x]);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return bytes;
}

std::string WritePng(const Frame& frame, const std::filesystem::path& path) {
  const std::string name = path.string();
  const auto bytes = PngBytes(frame);
  if (!bytes) return name + ": no picture to write";
  std::FILE* file = std::fopen(name.c_str(), "wb");
  if (!file) return name + ": cannot write: " + std::strerror(errno);
  const bool written = std::fwrite(bytes->data(), 1, bytes->size(), file) == bytes->size();
  // fclose is tested first so that the file is closed even after a short write; it also flushes,
  // so its failure counts too.
  if (std::fclose(file) != 0 || !written) return name + ": the PNG could not be written";
  return {};
}

}  // namespace kv::machine
