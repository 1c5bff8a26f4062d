// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <string_view>

namespace kv::text {

// UTF-8 text as a JSON string, quotes included: control bytes escaped, and
// so `<`, `>` and `&`, so the string may stand inside a page's script.
std::string JsonString(std::string_view text);

}  // namespace kv::text
