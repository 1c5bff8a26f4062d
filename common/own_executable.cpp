// SPDX-License-Identifier: Apache-2.0
#include "common/own_executable.h"

#include <system_error>

namespace kv::common {

const std::filesystem::path& OwnExecutable() {
  static const std::filesystem::path self = [] {
    std::error_code error;
    std::filesystem::path link = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : link;
  }();
  return self;
}

}  // namespace kv::common
