#include "host/snapshot.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "common/cp866.h"
#include "machine/machine.h"
#include "machine/memory.h"

namespace kv::host {

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const {
    if (file) std::fclose(file);
  }
};

}  // namespace

std::string WritePng(const machine::Frame& frame, const std::filesystem::path& path) {
  const std::string name = path.string();
  if (frame.width <= 0 || frame.height <= 0 ||
      frame.pixels.size() != static_cast<std::size_t>(frame.width) * frame.height) {
    return name + ": no picture to write";
  }
  std::FILE* file = std::fopen(name.c_str(), "wb");
  if (!file) return name + ": cannot write: " + std::strerror(errno);

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, nullptr);
    std::fclose(file);
    return name + ": out of memory for the PNG";
  }
  std::vector<png_byte> row(static_cast<std::size_t>(frame.width) * 3);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return name + ": the PNG could not be written";
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(frame.width),
               static_cast<png_uint_32>(frame.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < frame.height; ++y) {
    const std::uint32_t* source = &frame.pixels[static_cast<std::size_t>(y) * frame.width];
    for (int x = 0; x < frame.width; ++x) {
      row[3 * x + 0] = static_cast<png_byte>(source[x] >> 16);
      row[3 * x + 1] = static_cast<png_byte>(source[x] >> 8);
      row[3 * x + 2] = static_cast<png_byte>(source[x]);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  if (std::fclose(file) != 0) return name + ": the PNG could not be written";
  return {};
}

std::string TextScreenUtf8(const machine::Machine& machine) {
  std::string text;
  for (int row = 0; row < machine::kTextRows; ++row) {
    std::string line;
    for (int column = 0; column < machine::kTextColumns; ++column) {
      const std::uint32_t cell =
          machine::kTextScreen +
          2 * static_cast<std::uint32_t>(row * machine::kTextColumns + column);
      const std::uint8_t byte = machine.memory.bytes[cell];
      kv::text::AppendUtf8(line, byte == 0 ? U' ' : kv::text::Cp866GlyphUnicode(byte));
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line;
    text += '\n';
  }
  return text;
}

std::string TakeSnapshot(const machine::Machine& machine, const std::filesystem::path& folder,
                         std::string_view name) {
  const std::filesystem::path base = folder / std::string(name);
  std::string error = WritePng(machine::RenderFrame(machine), base.string() + ".png");
  if (!error.empty()) return error;
  if (machine.video.Mode() != machine::VideoMode::Text80x25) return {};
  const std::string text_path = base.string() + ".txt";
  std::ofstream text(text_path, std::ios::binary | std::ios::trunc);
  text << TextScreenUtf8(machine);
  text.close();
  if (!text) return text_path + ": cannot write";
  return {};
}

}  // namespace kv::host
