// SPDX-License-Identifier: Apache-2.0
// Bytes written to a descriptor whole.
#pragma once

#include <string_view>

namespace kv::common {

// Writes every byte, going on after a signal; false on an error (errno
// says which) or when the descriptor takes nothing.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace kv::common
