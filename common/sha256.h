// SHA-256 (FIPS 180-4) of a run of bytes, for telling results tables apart
// by their content.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kv::common {

std::array<std::uint8_t, 32> Sha256(std::string_view bytes);

// The digest in 64 lower-case hex digits.
std::string Sha256Hex(std::string_view bytes);

}  // namespace kv::common
