// SPDX-License-Identifier: Apache-2.0
#include "host/terminal/terminal_image.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kv::host {
namespace {

// A picture whose colours change in every direction, with a last band of
// fewer than six rows and long runs.
TerminalImage Sample(int width, int height) {
  // Pixels are pushed row by row from the top, so pixel (x, y) ends up at index y * width + x, the
  // order in which both tests read them back.
  TerminalImage image;
  image.width = width;
  image.height = height;
  image.palette = {0x000000, 0xFFFFFF, 0xAA5500, 0x5555FF};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The left half changes colour every three columns and shifts by one each row, which gives
      // short runs of all four indices. The right half is one run per row of index 0 or 1. At
      // width 37 the halves are 18 and 19 columns; at width 1 the left half is empty, so the
      // single pixel gets index 0.
      image.pixels.push_back(static_cast<std::uint8_t>(x < width / 2 ? (x / 3 + y) % 4 : y % 2));
    }
  }
  return image;
}

// Reads a Sixel string back as a VT340 would draw it: the size from the
// raster attributes, the colour registers, and each pixel's register.
struct Decoded {
  int width = 0, height = 0;
  std::vector<std::uint32_t> registers = std::vector<std::uint32_t>(256, 0xFFFFFFFF);
  std::vector<int> pixels;  // -1: not set
  std::string error;
};

// Walks the string once with the cursor "at" and stops at the first thing it can't accept, leaving
// the reason in error. The comma in the early returns sets error first and then yields d itself.
Decoded DecodeSixel(const std::string& s) {
  Decoded d;
  // Searching backwards from position 0 makes this a prefix test. The length test comes before
  // substr, so s.size() - 2 can't wrap round on a short string.
  if (s.rfind("\x1BP", 0) != 0 || s.size() < 4 || s.substr(s.size() - 2) != "\x1B\\") {
    d.error = "not a device control string";
    return d;
  }
  std::size_t at = s.find('q');
  if (at == std::string::npos) return d.error = "no q", d;
  ++at;
  // Reads digits from the cursor and leaves it on the first other byte. A missing number reads as
  // 0.
  auto number = [&]() {
    int value = 0;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') value = value * 10 + (s[at++] - '0');
    return value;
  };
  int colour = 0, x = 0, band = 0;
  // The last two bytes are the terminator, so they are kept out of the loop that would read them
  // as picture data.
  while (at < s.size() - 2) {
    const char c = s[at];
    if (c == '"') {
      ++at;
      // The first two raster attributes describe the pixel's shape and are skipped; width and
      // height follow.
      number(), ++at, number(), ++at;
      d.width = number();
      ++at;
      d.height = number();
      d.pixels.assign(static_cast<std::size_t>(d.width) * d.height, -1);
    } else if (c == '#') {
      ++at;
      // A number alone selects a register. With a semicolon behind it, the same command also
      // defines the register, and it stays selected.
      colour = number();
      if (at < s.size() && s[at] == ';') {
        ++at;
        if (number() != 2) return d.error = "not RGB", d;
        ++at;
        const int r = number();
        ++at;
        const int g = number();
        ++at;
        const int b = number();
        // The three parts are stored as the percentages that were sent, 0 to 100, and not scaled
        // to 255. The expected values in the test are packed the same way.
        d.registers[colour] = static_cast<std::uint32_t>(r << 16 | g << 8 | b);
      }
    } else if (c == '$') {
      // Back to the left edge of the same band, so that another colour can be laid over the same
      // six rows.
      x = 0, ++at;
    } else if (c == '-') {
      x = 0, ++band, ++at;
    } else {
      int count = 1;
      if (c == '!') {
        ++at;
        count = number();
      }
      // Six bits from '?' upwards, the lowest being the top row: 'B' - '?' is 3, which sets the
      // first two rows of the band.
      const int bits = s[at++] - '?';
      if (bits < 0 || bits > 63) return d.error = "bad sixel", d;
      for (int i = 0; i < count; ++i, ++x) {
        for (int r = 0; r < 6; ++r) {
          const int y = band * 6 + r;
          // A clear bit leaves the pixel as it was, which lets several colour passes share a band.
          // It is also skipped before the bounds test, so the unused rows of a short last band are
          // accepted as long as their bits are clear.
          if (!(bits >> r & 1)) continue;
          if (x >= d.width || y >= d.height) return d.error = "pixel outside the raster", d;
          d.pixels[static_cast<std::size_t>(y) * d.width + x] = colour;
        }
      }
    }
  }
  return d;
}

TEST(TerminalImageTest, SixelSetsEveryPixelToItsColourRegister) {
  // 20 rows make three full bands and one of two rows, 6 rows fill exactly one band, and 1x1 is
  // the smallest picture.
  for (const auto& [width, height] : {std::pair{37, 20}, std::pair{8, 6}, std::pair{1, 1}}) {
    const TerminalImage image = Sample(width, height);
    std::string out;
    AppendSixel(image, out);
    const Decoded decoded = DecodeSixel(out);
    ASSERT_EQ(decoded.error, "") << width << "x" << height;
    ASSERT_EQ(decoded.width, width);
    ASSERT_EQ(decoded.height, height);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
      // Pixels start as -1 in the decoder, so one that no colour pass sets fails here too.
      ASSERT_EQ(decoded.pixels[i], image.pixels[i])
          << "pixel " << i << " of " << width << "x" << height;
    }
    // Colours in percent: 0xAA5500 is 67 %, 33 %, 0 %.
    EXPECT_EQ(decoded.registers[2], static_cast<std::uint32_t>(67 << 16 | 33 << 8 | 0));
    // The 1x1 picture uses index 0 alone, yet registers 1 and 2 are expected there as well: the
    // whole palette has to be defined, used or not.
    EXPECT_EQ(decoded.registers[1], static_cast<std::uint32_t>(100 << 16 | 100 << 8 | 100));
    // No band feed after the last band: the cursor stays on the picture.
    EXPECT_NE(out.substr(out.size() - 3, 1), "-");
  }
}

std::vector<std::uint8_t> DecodeBase64(const std::string& text) {
  std::vector<std::uint8_t> bytes;
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    int v = -1;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    if (c >= '0' && c <= '9') v = c - '0' + 52;
    if (c == '+') v = 62;
    if (c == '/') v = 63;
    // Characters outside the alphabet, the padding '=' among them, are skipped.
    if (v < 0) continue;
    bits = bits << 6 | static_cast<std::uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      // At most 12 bits wait at a time, and the cast drops the older ones above the byte. "QQ=="
      // gives 16 << 6 | 16 = 1040, then 1040 >> 4 = 65; the four bits left over are discarded.
      bytes.push_back(static_cast<std::uint8_t>(bits >> count));
    }
  }
  return bytes;
}

TEST(TerminalImageTest, KittyChunksCarryTheDeflatedRgbPixelsUnderOneId) {
  // Noise that does not deflate to one chunk.
  TerminalImage image = Sample(200, 100);
  image.palette = {0x000000, 0xFFFFFF, 0xAA5500, 0x5555FF};
  std::uint32_t seed = 12345;
  for (std::uint8_t& pixel : image.pixels) {
    // A fixed seed gives the same noise on each run. Two random bits for each of 20,000 pixels are
    // about 5,000 bytes, more than one chunk of 4096 Base64 characters can hold.
    seed = seed * 1103515245 + 12345;
    pixel = static_cast<std::uint8_t>(seed >> 16 & 3);
  }
  std::string out;
  AppendKitty(image, 77, out);
  std::vector<std::string> chunks;
  for (std::size_t at = 0; at < out.size();) {
    // Each chunk has to start right where the one before it ended, so stray bytes between chunks
    // fail here.
    ASSERT_EQ(out.compare(at, 3, "\x1B_G"), 0) << at;
    const std::size_t end = out.find("\x1B\\", at);
    ASSERT_NE(end, std::string::npos);
    chunks.push_back(out.substr(at + 3, end - at - 3));
    at = end + 2;
  }
  ASSERT_GE(chunks.size(), 2u);
  EXPECT_EQ(chunks[0].substr(0, chunks[0].find(';')),
            "a=T,f=24,s=200,v=100,i=77,o=z,p=1,C=1,q=2,m=1");
  for (std::size_t i = 1; i < chunks.size(); ++i) {
    EXPECT_EQ(chunks[i].substr(0, chunks[i].find(';')), i + 1 < chunks.size() ? "m=1" : "m=0");
  }
  std::string payload;
  for (const std::string& chunk : chunks) {
    const std::string data = chunk.substr(chunk.find(';') + 1);
    EXPECT_LE(data.size(), 4096u);
    // The chunks are pieces of one Base64 text and one zlib stream, so they are joined before
    // anything is decoded.
    payload += data;
  }
  const std::vector<std::uint8_t> packed = DecodeBase64(payload);
  // One byte of room more than needed lets a stream that is one byte too long unpack and then fail
  // the size check.
  std::vector<std::uint8_t> rgb(image.pixels.size() * 3 + 1);
  uLongf size = static_cast<uLongf>(rgb.size());
  ASSERT_EQ(uncompress(rgb.data(), &size, packed.data(), static_cast<uLong>(packed.size())), Z_OK);
  ASSERT_EQ(size, image.pixels.size() * 3);
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    const std::uint32_t colour = image.palette[image.pixels[i]];
    ASSERT_EQ(static_cast<std::uint32_t>(rgb[3 * i] << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2]),
              colour)
        << "pixel " << i;
  }
}

}  // namespace
}  // namespace kv::host
