// SPDX-License-Identifier: Apache-2.0
// Base64 of RFC 4648 (the standard alphabet, `=` padding), as data: URLs
// and the kitty graphics protocol take it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kv::common {

// Appends the base64 of `count` bytes at `bytes` to `out`.
void AppendBase64(std::string& out, const std::uint8_t* bytes, std::size_t count);

std::string Base64(std::span<const std::uint8_t> bytes);

}  // namespace kv::common
