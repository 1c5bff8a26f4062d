// SPDX-License-Identifier: Apache-2.0
#include "machine/host_link.h"

#include <cstdio>
#include <string>

#include "common/cp866.h"

namespace kv::machine {

// Prints a code page 866 note as one UTF-8 line on standard error: trailing newlines are dropped,
// inner line breaks and tabs become spaces.
void HostLink::OperatorNote(std::string_view cp866) {
  std::string line = "kvalitor: " + text::Cp866ToUtf8(cp866);
  while (!line.empty() && line.back() == '\n') line.pop_back();
  for (char& c : line) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  line += '\n';
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace kv::machine
