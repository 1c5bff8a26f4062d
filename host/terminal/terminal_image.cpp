// SPDX-License-Identifier: Apache-2.0
#include "host/terminal/terminal_image.h"

#include <zlib.h>

#include <algorithm>
#include <type_traits>

#include "common/base64.h"
#include "common/on_demand_library.h"
#include "host/terminal/ansi_sequences.h"

namespace kv::host {

namespace {

constexpr int kBand = 6;  // pixel rows of one sixel
constexpr std::size_t kKittyChunk = 4096;

// A run of one sixel character: repeated with `!` once that is shorter.
void AppendRun(std::string& out, char sixel, unsigned count) {
  if (count > 3) {
    out += '!';
    ansi::AppendNumber(out, count);
    out += sixel;
  } else {
    out.append(count, sixel);
  }
}

// Sixel colour components are percentages.
unsigned Percent(std::uint32_t component) {
  // Adding 127 rounds to the nearest percent: 170 gives 17127 / 255 = 67, where plain division
  // would give 66.
  return (component * 100 + 127) / 255;
}

// zlib's functions, taken from the library the first time a picture is
// packed: only kitty pictures need it, so no other run loads it.
struct Zlib {
  decltype(&deflateInit2_) init2 = nullptr;
  decltype(&deflateEnd) end = nullptr;
  decltype(&deflateReset) reset = nullptr;
  decltype(&deflateBound) bound = nullptr;
  decltype(&::deflate) pack = nullptr;
  bool found = false;
};

const Zlib& LoadedZlib() {
  static const Zlib loaded = [] {
    static common::OnDemandLibrary library("libz.so.1");  // zlib's soname since 1995
    Zlib zlib;
    zlib.init2 = library.Find<std::remove_pointer_t<decltype(zlib.init2)>>("deflateInit2_");
    zlib.end = library.Find<std::remove_pointer_t<decltype(zlib.end)>>("deflateEnd");
    zlib.reset = library.Find<std::remove_pointer_t<decltype(zlib.reset)>>("deflateReset");
    zlib.bound = library.Find<std::remove_pointer_t<decltype(zlib.bound)>>("deflateBound");
    zlib.pack = library.Find<std::remove_pointer_t<decltype(zlib.pack)>>("deflate");
    zlib.found = zlib.init2 && zlib.end && zlib.reset && zlib.bound && zlib.pack;
    return zlib;
  }();
  return loaded;
}

// zlib's stream format, kept for the whole run: a small window and hash
// table, which runs of a few colours need, make each tile's compression
// cheap to start (a fresh stream of the default size clears 256 KiB).
class Deflater {
 public:
  Deflater() : zlib_(LoadedZlib()) {
    ready_ = zlib_.found && zlib_.init2(&stream_, 1, Z_DEFLATED, 9, 1, Z_DEFAULT_STRATEGY,
                                        ZLIB_VERSION, static_cast<int>(sizeof(z_stream))) == Z_OK;
  }
  ~Deflater() {
    if (ready_) zlib_.end(&stream_);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  bool Deflate(const std::vector<std::uint8_t>& bytes, std::vector<std::uint8_t>& packed) {
    if (!ready_ || zlib_.reset(&stream_) != Z_OK) return false;
    packed.resize(zlib_.bound(&stream_, static_cast<uLong>(bytes.size())));
    stream_.next_in = const_cast<Bytef*>(bytes.data());
    stream_.avail_in = static_cast<uInt>(bytes.size());
    stream_.next_out = packed.data();
    stream_.avail_out = static_cast<uInt>(packed.size());
    if (zlib_.pack(&stream_, Z_FINISH) != Z_STREAM_END) return false;
    packed.resize(packed.size() - stream_.avail_out);
    return true;
  }

 private:
  const Zlib& zlib_;
  z_stream stream_{};
  bool ready_ = false;
};

bool Deflate(const std::vector<std::uint8_t>& bytes, std::vector<std::uint8_t>& packed) {
  static Deflater deflater;
  return deflater.Deflate(bytes, packed);
}

}  // namespace

void AppendSixel(const TerminalImage& image, std::string& out) {
  // Aspect 1:1, background left alone; the raster attributes give the size.
  out += ansi::kDcs;
  out += "9;1;0q\"1;1;";
  ansi::AppendNumber(out, static_cast<unsigned>(image.width));
  out += ';';
  ansi::AppendNumber(out, static_cast<unsigned>(image.height));
  for (std::size_t c = 0; c < image.palette.size(); ++c) {
    const std::uint32_t rgb = image.palette[c];
    out += '#';
    ansi::AppendNumber(out, static_cast<unsigned>(c));
    out += ";2;";
    ansi::AppendNumber(out, Percent(rgb >> 16 & 0xFF));
    out += ';';
    ansi::AppendNumber(out, Percent(rgb >> 8 & 0xFF));
    out += ';';
    ansi::AppendNumber(out, Percent(rgb & 0xFF));
  }
  const std::size_t colours = image.palette.size();
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(image.width) * colours);
  std::vector<int> last_x(colours);
  for (int top = 0; top < image.height; top += kBand) {
    std::fill(bits.begin(), bits.end(), 0);
    std::fill(last_x.begin(), last_x.end(), -1);
    const int rows = std::min(kBand, image.height - top);
    for (int r = 0; r < rows; ++r) {
      const std::uint8_t* row =
          image.pixels.data() + static_cast<std::size_t>(top + r) * image.width;
      for (int x = 0; x < image.width; ++x) {
        const std::size_t c = row[x];
        bits[c * image.width + x] |= static_cast<std::uint8_t>(1 << r);
        last_x[c] = std::max(last_x[c], x);
      }
    }
    bool first_colour = true;
    for (std::size_t c = 0; c < colours; ++c) {
      if (last_x[c] < 0) continue;
      if (!first_colour) out += '$';  // back to the band's start
      first_colour = false;
      out += '#';
      ansi::AppendNumber(out, static_cast<unsigned>(c));
      const std::uint8_t* line = bits.data() + c * image.width;
      char run_char = static_cast<char>('?' + line[0]);
      unsigned run = 0;
      for (int x = 0; x <= last_x[c]; ++x) {
        const char sixel = static_cast<char>('?' + line[x]);
        if (sixel != run_char) {
          AppendRun(out, run_char, run);
          run_char = sixel;
          run = 0;
        }
        ++run;
      }
      AppendRun(out, run_char, run);
    }
    if (top + kBand < image.height) out += '-';
  }
  out += ansi::kSt;
}

void AppendKitty(const TerminalImage& image, std::uint32_t id, std::string& out) {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(image.pixels.size() * 3);
  for (const std::uint8_t index : image.pixels) {
    const std::uint32_t colour = image.palette[index];
    rgb.push_back(static_cast<std::uint8_t>(colour >> 16));
    rgb.push_back(static_cast<std::uint8_t>(colour >> 8));
    rgb.push_back(static_cast<std::uint8_t>(colour));
  }
  // The few colours of a PC picture deflate to a small part of their size,
  // which the terminal then has less to read.
  std::vector<std::uint8_t> packed;
  const bool deflated = Deflate(rgb, packed);
  const std::size_t packed_size = packed.size();
  const std::vector<std::uint8_t>& payload = deflated ? packed : rgb;
  const std::size_t payload_size = deflated ? packed_size : rgb.size();
  // Base64 chunks of 4096 characters are 3072 bytes.
  constexpr std::size_t kBytesPerChunk = kKittyChunk / 4 * 3;
  std::size_t at = 0;
  do {
    const std::size_t count = std::min(kBytesPerChunk, payload_size - at);
    const bool more = at + count < payload_size;
    out += ansi::kApc;
    out += 'G';
    if (at == 0) {
      out += "a=T,f=24,s=";
      ansi::AppendNumber(out, static_cast<unsigned>(image.width));
      out += ",v=";
      ansi::AppendNumber(out, static_cast<unsigned>(image.height));
      out += ",i=";
      ansi::AppendNumber(out, id);
      out += deflated ? ",o=z" : "";
      out += ",p=1,C=1,q=2,";
    }
    out += more ? "m=1;" : "m=0;";
    common::AppendBase64(out, payload.data() + at, count);
    out += ansi::kSt;
    at += count;
  } while (at < payload_size);
}

void AppendKittyDeleteAll(std::string& out) {
  out += ansi::kApc;
  out += "Ga=d,d=A,q=2";
  out += ansi::kSt;
}

}  // namespace kv::host
