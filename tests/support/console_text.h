// The console's CP866 bytes as the operator reads them: UTF-8 text with
// each CR LF shown as LF.
#pragma once

#include <string>
#include <string_view>

namespace kv::testing {

std::string ConsoleText(std::string_view cp866);

}  // namespace kv::testing
