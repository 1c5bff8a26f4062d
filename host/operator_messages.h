// SPDX-License-Identifier: Apache-2.0
// The station's words to its operator on the standard error, and its help
// and version on the standard output, written straight to the descriptors:
// a start-up with nothing to say sets up no C++ streams.
#pragma once

#include <string_view>

namespace kv::host {

// One line, "kvalitor: " before it and a line end after, written in one
// piece so that the lines of stations sharing a log do not mix.
void TellOperator(std::string_view utf8);

void WriteStandardError(std::string_view utf8);
void WriteStandardOutput(std::string_view utf8);

}  // namespace kv::host
