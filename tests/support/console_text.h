// SPDX-License-Identifier: Apache-2.0
// The console's CP866 bytes as the operator reads them: UTF-8 text with
// each CR LF shown as LF.
#pragma once

#include <string>
#include <string_view>

namespace kv::testing {

std::string ConsoleText(std::string_view cp866);

// What the station shows at start, as ConsoleText gives it: the banner with
// its empty line, the help text after a configuration failure, and the
// first number prompt.
extern const std::string kBanner;
extern const std::string kHelp;
extern const std::string kNumberPrompt;

}  // namespace kv::testing
