// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string_view>

// The version of kvalitor and kvaltool: one number, the project's, set by the
// build (KV_VERSION).
namespace kv::common {

inline constexpr std::string_view kVersion = KV_VERSION;
inline constexpr std::string_view kKvalitorVersionText = "kvalitor " KV_VERSION;
inline constexpr std::string_view kKvaltoolVersionText = "kvaltool " KV_VERSION;

}  // namespace kv::common
