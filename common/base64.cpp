// SPDX-License-Identifier: Apache-2.0
#include "common/base64.h"

namespace kv::common {

// Packs each three bytes into a 24-bit number and appends its four 6-bit digits, highest first,
// behind whatever out already holds; Base64 runs this on an empty string.
void AppendBase64(std::string& out, const std::uint8_t* bytes, std::size_t count) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  out.reserve(out.size() + (count + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= count; i += 3) {
    const std::uint32_t v =
        std::uint32_t{bytes[i]} << 16 | std::uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
    out += kDigits[v >> 18 & 63];
    out += kDigits[v >> 12 & 63];
    out += kDigits[v >> 6 & 63];
    out += kDigits[v & 63];
  }
  // One or two bytes are left and the missing low bits count as zero: 4D alone gives TQ==, 4D 61
  // gives TWE=.
  if (i < count) {
    const bool two = i + 1 < count;
    const std::uint32_t v =
        std::uint32_t{bytes[i]} << 16 | (two ? std::uint32_t{bytes[i + 1]} << 8 : 0);
    out += kDigits[v >> 18 & 63];
    out += kDigits[v >> 12 & 63];
    out += two ? kDigits[v >> 6 & 63] : '=';
    out += '=';
  }
}

std::string Base64(std::span<const std::uint8_t> bytes) {
  std::string out;
  AppendBase64(out, bytes.data(), bytes.size());
  return out;
}

}  // namespace kv::common
