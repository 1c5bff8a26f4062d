// SPDX-License-Identifier: Apache-2.0
#include "common/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace kv::common {

// Repeats the write until nothing is left, since one call may take only part of the bytes; empty
// input succeeds without a call.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (put == 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

}  // namespace kv::common
