// The standard output, checked: a full disk or a closed pipe behind
// `kvaltool ... > FILE` must not pass for a complete output.
#pragma once

#include <string>

namespace kv::tools {

// Flushes and closes the standard output (std::cout and stdout); "" when
// every byte written to it reached its file, else why not.
std::string FinishStandardOutput();

}  // namespace kv::tools
