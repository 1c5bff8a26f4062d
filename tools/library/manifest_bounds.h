// SPDX-License-Identifier: Apache-2.0
// The limits a manifest is held to before the TOML parser sees it: the
// parser descends once per part of a dotted key and per nested table or
// array, so a key of many thousand parts would exhaust its stack. The
// limits lie far beyond what a task library needs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv::tools {

inline constexpr std::uint64_t kManifestMostBytes = 4 << 20;  // 4 MiB
inline constexpr int kManifestMostKeyParts = 32;              // a.b.c has 3
inline constexpr int kManifestMostNesting = 32;               // [ and { open at once

struct ManifestBoundsFault {
  int line = 0;  // from 1
  std::string what;
};

// The first place where the text goes beyond the key parts or the nesting
// allowed; nullopt when it stays within them. Strings and comments are
// skipped as TOML writes them, so dots and brackets inside a text count
// for nothing.
std::optional<ManifestBoundsFault> ManifestBeyondBounds(std::string_view text);

}  // namespace kv::tools
