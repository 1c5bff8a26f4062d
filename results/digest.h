// SPDX-License-Identifier: Apache-2.0
// SHA-256 of a run of bytes, for telling results tables and libraries
// apart by their content (libnettle's).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kv::results {

std::array<std::uint8_t, 32> Sha256(std::string_view bytes);

// The digest in 64 lower-case hex digits.
std::string Sha256Hex(std::string_view bytes);

}  // namespace kv::results
