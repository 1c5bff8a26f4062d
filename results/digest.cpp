// SPDX-License-Identifier: Apache-2.0
#include "results/digest.h"

#include <nettle/sha2.h>

namespace kv::results {

// Runs the bytes through libnettle's SHA-256 in one update and hands back the raw 32-byte digest,
// which Sha256Hex spells out; the context is local, so nothing carries over between calls.
std::array<std::uint8_t, 32> Sha256(std::string_view bytes) {
  static_assert(SHA256_DIGEST_SIZE == 32);
  sha256_ctx context{};
  sha256_init(&context);
  sha256_update(&context, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
  std::array<std::uint8_t, 32> digest{};
  sha256_digest(&context, digest.size(), digest.data());
  return digest;
}

std::string Sha256Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(64);
  for (const std::uint8_t byte : Sha256(bytes)) {
    // High half first: 0x0A gives "0a".
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

}  // namespace kv::results
