// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string_view>

namespace kv::text {

// The text without the spaces and tabs before and after it.
constexpr std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace kv::text
