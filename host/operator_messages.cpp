// SPDX-License-Identifier: Apache-2.0
#include "host/operator_messages.h"

#include <unistd.h>

#include <string>

#include "common/write_all.h"

namespace kv::host {

void TellOperator(std::string_view utf8) {
  std::string line;
  line.reserve(utf8.size() + 11);
  line.append("kvalitor: ").append(utf8).push_back('\n');
  WriteStandardError(line);
}

// What the descriptor does not take is lost, as it would be from a stream.
void WriteStandardError(std::string_view utf8) {
  common::WriteAll(STDERR_FILENO, utf8);
}

void WriteStandardOutput(std::string_view utf8) {
  common::WriteAll(STDOUT_FILENO, utf8);
}

}  // namespace kv::host
