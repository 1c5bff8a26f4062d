// SPDX-License-Identifier: Apache-2.0
#include "machine/frame_png.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "common/on_demand_library.h"

namespace kv::machine {

namespace {

// Turns a Frame into an 8-bit RGB PNG in memory and, on request, stores it in a file. WritePng
// first makes sure libpng could be loaded, then takes the bytes from PngBytes and writes them with
// stdio. Both rely on one table of libpng function pointers, filled on first use and kept for the
// run.
#define KV_PNG_TEXT(x) #x
// The extra step lets the argument expand before # quotes it: PNG_LIBPNG_VER_MAJOR becomes its
// number, where KV_PNG_TEXT alone would quote the macro's name.
#define KV_PNG_NUMBER(x) KV_PNG_TEXT(x)
// The soname of the libpng whose header this is built with: libpng16.so.16.
constexpr const char* kLibpng = "libpng" KV_PNG_NUMBER(PNG_LIBPNG_VER_MAJOR)
    KV_PNG_NUMBER(PNG_LIBPNG_VER_MINOR) ".so." KV_PNG_NUMBER(PNG_LIBPNG_VER_SONUM);
#undef KV_PNG_NUMBER
#undef KV_PNG_TEXT

// libpng's functions that writing a picture calls, taken from the library
// when the first picture is written: a run that writes none never loads it.
struct Libpng {
  decltype(&png_create_write_struct) create_write_struct = nullptr;
  decltype(&png_create_info_struct) create_info_struct = nullptr;
  decltype(&png_destroy_write_struct) destroy_write_struct = nullptr;
  decltype(&png_set_longjmp_fn) set_longjmp_fn = nullptr;
  decltype(&png_set_write_fn) set_write_fn = nullptr;
  decltype(&png_get_io_ptr) get_io_ptr = nullptr;
  decltype(&png_set_IHDR) set_IHDR = nullptr;
  decltype(&png_write_info) write_info = nullptr;
  decltype(&png_write_row) write_row = nullptr;
  decltype(&png_write_end) write_end = nullptr;
  std::string why;  // "" when every function was found
};

const Libpng& LoadedLibpng() {
  static const Libpng loaded = [] {
    // Static, so the library object outlives this lambda: the pointers taken from it are called
    // long after.
    static common::OnDemandLibrary library(kLibpng);
    Libpng png;
    bool found = true;
    const auto take = [&](auto& function, const char* name) {
      function =
          library.Find<std::remove_pointer_t<std::remove_reference_t<decltype(function)>>>(name);
      found = found && function != nullptr;
    };
    take(png.create_write_struct, "png_create_write_struct");
    take(png.create_info_struct, "png_create_info_struct");
    take(png.destroy_write_struct, "png_destroy_write_struct");
    take(png.set_longjmp_fn, "png_set_longjmp_fn");
    take(png.set_write_fn, "png_set_write_fn");
    take(png.get_io_ptr, "png_get_io_ptr");
    take(png.set_IHDR, "png_set_IHDR");
    take(png.write_info, "png_write_info");
    take(png.write_row, "png_write_row");
    take(png.write_end, "png_write_end");
    if (!found) png.why = library.why();
    return png;
  }();
  return loaded;
}

// libpng hands over its output piece by piece; the io pointer is the vector PngBytes registered,
// so the pieces join up in order.
void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* bytes = static_cast<std::vector<std::uint8_t>*>(LoadedLibpng().get_io_ptr(png));
  bytes->insert(bytes->end(), data, data + length);
}

// A vector has nothing to flush, but a null callback would make libpng fall back to its own flush,
// which takes the io pointer for a FILE.
void NoFlush(png_structp) {}

}  // namespace

std::optional<std::vector<std::uint8_t>> PngBytes(const Frame& frame) {
  if (frame.width <= 0 || frame.height <= 0 ||
      frame.pixels.size() != static_cast<std::size_t>(frame.width) * frame.height) {
    return std::nullopt;
  }
  const Libpng& lib = LoadedLibpng();
  if (!lib.why.empty()) return std::nullopt;
  png_structp png = lib.create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? lib.create_info_struct(png) : nullptr;
  if (!png || !info) {
    // Serves both failures: with png null the call does nothing, otherwise it frees the struct
    // whose info could not be made.
    lib.destroy_write_struct(&png, nullptr);
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes;
  std::vector<png_byte> row(static_cast<std::size_t>(frame.width) * 3);
  // png_jmpbuf, through the function as loaded.
  if (setjmp(*lib.set_longjmp_fn(png, longjmp, sizeof(jmp_buf)))) {
    // A libpng error in the calls below jumps back to the setjmp, which then returns nonzero and
    // leads here; the bytes gathered so far are dropped.
    lib.destroy_write_struct(&png, &info);
    return std::nullopt;
  }
  lib.set_write_fn(png, &bytes, AppendBytes, NoFlush);
  lib.set_IHDR(png, info, static_cast<png_uint_32>(frame.width),
               static_cast<png_uint_32>(frame.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  lib.write_info(png, info);
  for (int y = 0; y < frame.height; ++y) {
    const std::uint32_t* source = &frame.pixels[static_cast<std::size_t>(y) * frame.width];
    for (int x = 0; x < frame.width; ++x) {
      // Pixels are 0x00RRGGBB and each cast keeps the low 8 bits: 0xAA5500 gives AA, 55, 00.
      row[3 * x + 0] = static_cast<png_byte>(source[x] >> 16);
      row[3 * x + 1] = static_cast<png_byte>(source[x] >> 8);
      row[3 * x + 2] = static_cast<png_byte>(source[x]);
    }
    lib.write_row(png, row.data());
  }
  lib.write_end(png, info);
  lib.destroy_write_struct(&png, &info);
  return bytes;
}

std::string WritePng(const Frame& frame, const std::filesystem::path& path) {
  const std::string name = path.string();
  // Checked before PngBytes, whose nullopt would not tell a library that failed to load from an
  // empty frame.
  if (const std::string& why = LoadedLibpng().why; !why.empty()) {
    return name + ": no PNG can be written: " + why;
  }
  const auto bytes = PngBytes(frame);
  if (!bytes) return name + ": no picture to write";
  std::FILE* file = std::fopen(name.c_str(), "wb");
  if (!file) return name + ": cannot write: " + std::strerror(errno);
  const bool written = std::fwrite(bytes->data(), 1, bytes->size(), file) == bytes->size();
  // fclose comes first in the test so the file is closed even after a short write; buffered data
  // may also fail only here.
  if (std::fclose(file) != 0 || !written) return name + ": the PNG could not be written";
  return {};
}

}  // namespace kv::machine
