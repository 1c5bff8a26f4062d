// SPDX-License-Identifier: Apache-2.0
// A TOML parse error of the manifest reader in the operator's language:
// toml++ describes it in English as "Error while parsing SCOPE: REASON";
// the scopes and the reasons a teacher meets are said through the
// catalogue, anything else stays as the parser says it.
#pragma once

#include <string>
#include <string_view>

namespace kv::tools {

std::string TomlErrorText(std::string_view description);

}  // namespace kv::tools
