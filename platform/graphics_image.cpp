// SPDX-License-Identifier: Apache-2.0
// Images in the kernel's blob format: a uint16 last column, a uint16 last
// row, then per pixel row four strips (planes 3, 2, 1, 0) of ceil(w / 8)
// bytes, the leftmost pixel in bit 7, bits past the right edge 0.
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "platform/graphics_kernel.h"
#include "platform/graphics_state.h"

namespace kv::platform {

namespace {

constexpr int kHeaderBytes = 4;
constexpr int kRowBytes = machine::kBytesPerRow;

std::uint16_t ReadWord(const std::uint8_t* at) {
  return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

void WriteWord(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

// Eight pixels of one plane row from screen column x on; columns off the
// screen read as 0.
std::uint8_t ReadEight(const std::uint8_t* row, int x) {
  if (x >= 0 && x + 7 < graphics::kScreenWidth) {
    const int b = x / 8;
    const int s = x % 8;
    if (s == 0) return row[b];
    return static_cast<std::uint8_t>((row[b] << s) | (row[b + 1] >> (8 - s)));
  }
  std::uint8_t value = 0;
  for (int j = 0; j < 8; ++j) {
    const int column = x + j;
    if (column < 0 || column >= graphics::kScreenWidth) continue;
    if (row[column / 8] & (0x80 >> (column % 8))) value |= static_cast<std::uint8_t>(0x80 >> j);
  }
  return value;
}

// One screen byte under the write operation, changed only where mask is set.
template <int kOperation>
std::uint8_t Combine(std::uint8_t screen, std::uint8_t image, std::uint8_t mask) {
  std::uint8_t value = image;
  if constexpr (kOperation == 1) value = screen ^ image;
  if constexpr (kOperation == 2) value = screen | image;
  if constexpr (kOperation == 3) value = screen & image;
  if constexpr (kOperation == 4) value = static_cast<std::uint8_t>(~image);
  return static_cast<std::uint8_t>((screen & ~mask) | (value & mask));
}

// Eight screen bytes under the write operation.
template <int kOperation>
std::uint64_t CombineWord(std::uint64_t screen, std::uint64_t image) {
  if constexpr (kOperation == 1) return screen ^ image;
  if constexpr (kOperation == 2) return screen | image;
  if constexpr (kOperation == 3) return screen & image;
  if constexpr (kOperation == 4) return ~image;
  return image;
}

// Whole bytes, eight at a time: the operations are bitwise, so byte order
// does not matter.
template <int kOperation>
void CombineWhole(std::uint8_t* dst, const std::uint8_t* src, int count) {
  if constexpr (kOperation == 0) {
    std::memcpy(dst, src, static_cast<std::size_t>(count));
  } else {
    int k = 0;
    for (; k + 8 <= count; k += 8) {
      std::uint64_t screen = 0;
      std::uint64_t image = 0;
      std::memcpy(&screen, dst + k, 8);
      std::memcpy(&image, src + k, 8);
      screen = CombineWord<kOperation>(screen, image);
      std::memcpy(dst + k, &screen, 8);
    }
    for (; k < count; ++k) dst[k] = Combine<kOperation>(dst[k], src[k], 0xFF);
  }
}

// Writes bytes [0, count) of an image row already lined up with the screen
// bytes at dst; only the first and last bytes are partly masked.
template <int kOperation>
void WriteRow(std::uint8_t* dst, const std::uint8_t* src, int count, std::uint8_t first_mask,
              std::uint8_t last_mask) {
  if (count == 1) {
    dst[0] = Combine<kOperation>(dst[0], src[0], first_mask & last_mask);
    return;
  }
  dst[0] = Combine<kOperation>(dst[0], src[0], first_mask);
  CombineWhole<kOperation>(dst + 1, src + 1, count - 2);
  dst[count - 1] = Combine<kOperation>(dst[count - 1], src[count - 1], last_mask);
}

std::uint64_t LoadBigEndian(const std::uint8_t* at) {
  std::uint64_t value = 0;
  std::memcpy(&value, at, 8);
  if constexpr (std::endian::native == std::endian::little) value = __builtin_bswap64(value);
  return value;
}

void StoreBigEndian(std::uint8_t* at, std::uint64_t value) {
  if constexpr (std::endian::native == std::endian::little) value = __builtin_bswap64(value);
  std::memcpy(at, &value, 8);
}

// A row strip moved right by shift (1 to 7) bits onto count screen bytes:
// screen byte k takes the 16-bit window of strip bytes k - 1 and k shifted
// right (bytes outside the strip are 0). Pixels run from bit 7 of byte 0
// on, so eight bytes read as one big-endian number shift as a whole.
template <int kOperation>
void WriteShiftedRow(std::uint8_t* dst, const std::uint8_t* src, int bytes, int count, int shift,
                     std::uint8_t first_mask, std::uint8_t last_mask) {
  const auto window = [&](int k) {
    const int high = k >= 1 ? src[k - 1] : 0;
    const int low = k < bytes ? src[k] : 0;
    return static_cast<std::uint8_t>(((high << 8) | low) >> shift);
  };
  if (count == 1) {
    dst[0] = Combine<kOperation>(dst[0], window(0), first_mask & last_mask);
    return;
  }
  dst[0] = Combine<kOperation>(dst[0], window(0), first_mask);
  int k = 1;
  // Bytes k .. k + 7 need strip bytes k - 1 .. k + 7, all inside the strip
  // while k + 7 stays before the last screen byte.
  for (; k + 8 <= count - 1; k += 8) {
    const std::uint64_t image = (LoadBigEndian(src + k - 1) << (8 - shift)) | (src[k + 7] >> shift);
    StoreBigEndian(dst + k, CombineWord<kOperation>(LoadBigEndian(dst + k), image));
  }
  for (; k < count - 1; ++k) dst[k] = Combine<kOperation>(dst[k], window(k), 0xFF);
  dst[count - 1] = Combine<kOperation>(dst[count - 1], window(count - 1), last_mask);
}

template <int kOperation>
void PutRows(int x, int y, int width, int rows, const std::uint8_t* pixels) {
  machine::EgaAdapter& ega = graphics::Adapter();
  const int strip = (width + 7) / 8;
  const int first_byte = x / 8;
  const int last_byte = (x + width - 1) / 8;
  const int count = last_byte - first_byte + 1;
  const int shift = x % 8;
  const auto first_mask = static_cast<std::uint8_t>(0xFF >> shift);
  const auto last_mask = static_cast<std::uint8_t>(0xFF << (7 - (x + width - 1) % 8));
  for (int r = 0; r < rows; ++r) {
    const int row_start = (y + r) * kRowBytes;
    const std::uint8_t* image_row = pixels + static_cast<std::size_t>(r) * 4 * strip;
    for (int plane = 0; plane < 4; ++plane) {
      const std::uint8_t* src = image_row + (3 - plane) * strip;
      std::uint8_t* dst = ega.planes[plane].data() + row_start + first_byte;
      if (shift == 0) {
        WriteRow<kOperation>(dst, src, count, first_mask, last_mask);
      } else {
        WriteShiftedRow<kOperation>(dst, src, strip, count, shift, first_mask, last_mask);
      }
    }
    ega.MarkRowDirty(static_cast<std::uint16_t>(row_start));
  }
}

}  // namespace

std::uint16_t ImageSize(std::int16_t left, std::int16_t top, std::int16_t right,
                        std::int16_t bottom) {
  const std::int32_t width = std::abs(std::int32_t{right} - left) + 1;
  const std::int32_t height = std::abs(std::int32_t{bottom} - top) + 1;
  // Up to 8192 × 65536 × 4 + 6: beyond 32 bits, so in 64.
  const std::int64_t bytes = 6 + std::int64_t{4} * ((width + 7) / 8) * height;
  // Too large for one blob: the largest 16-bit size, which no block holds.
  return bytes > 0xFFFF ? std::uint16_t{0xFFFF} : static_cast<std::uint16_t>(bytes);
}

void GetImage(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom,
              void* blob) {
  if (blob == nullptr) return;
  const bool drawable = graphics::RequireGraphics();
  const int x0 = std::min(left, right);
  const int y0 = std::min(top, bottom);
  const int width = std::abs(int{right} - left) + 1;
  const int height = std::abs(int{bottom} - top) + 1;
  const int strip = (width + 7) / 8;
  const auto last_mask = static_cast<std::uint8_t>(0xFF << (7 - (width - 1) % 8));
  auto* out = static_cast<std::uint8_t*>(blob);
  WriteWord(out, static_cast<std::uint16_t>(width - 1));
  WriteWord(out + 2, static_cast<std::uint16_t>(height - 1));
  std::uint8_t* pixels = out + kHeaderBytes;
  const machine::EgaAdapter& ega = graphics::Adapter();
  const int screen_height = graphics::ScreenHeight();
  for (int r = 0; r < height; ++r) {
    const int y = y0 + r;
    std::uint8_t* image_row = pixels + static_cast<std::size_t>(r) * 4 * strip;
    if (!drawable || y < 0 || y >= screen_height) {
      std::memset(image_row, 0, static_cast<std::size_t>(4) * strip);
      continue;
    }
    for (int plane = 0; plane < 4; ++plane) {
      const std::uint8_t* row = ega.planes[plane].data() + y * kRowBytes;
      std::uint8_t* dst = image_row + (3 - plane) * strip;
      for (int k = 0; k < strip; ++k) dst[k] = ReadEight(row, x0 + 8 * k);
      dst[strip - 1] &= last_mask;
    }
  }
}

void PutImage(std::int16_t x, std::int16_t y, const void* blob, std::int16_t operation) {
  if (blob == nullptr || !graphics::RequireGraphics()) return;
  if (operation < 0 || operation > 4) {
    graphics::State().result = graphics::kGrError;
    return;
  }
  const auto* in = static_cast<const std::uint8_t*>(blob);
  const int width = ReadWord(in) + 1;
  const int height = ReadWord(in + 2) + 1;
  // The image is drawn whole or not at all, except at the bottom edge.
  if (x < 0 || y < 0 || x + width - 1 >= graphics::kScreenWidth) return;
  const int rows = std::min(height, graphics::ScreenHeight() - y);
  if (rows <= 0) return;
  const std::uint8_t* pixels = in + kHeaderBytes;
  switch (operation) {
    case 0:
      PutRows<0>(x, y, width, rows, pixels);
      break;
    case 1:
      PutRows<1>(x, y, width, rows, pixels);
      break;
    case 2:
      PutRows<2>(x, y, width, rows, pixels);
      break;
    case 3:
      PutRows<3>(x, y, width, rows, pixels);
      break;
    default:
      PutRows<4>(x, y, width, rows, pixels);
      break;
  }
}

}  // namespace kv::platform
