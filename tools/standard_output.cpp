#include "tools/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "common/messages.h"

namespace kv::tools {

std::string FinishStandardOutput() {
  errno = 0;
  std::cout.flush();
  bool failed = !std::cout.good();
  int reason = errno;
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    failed = true;
    if (errno != 0) reason = errno;
  }
  // Closing reports what the last write could not (a file on NFS); no
  // output comes after this.
  if (std::fclose(stdout) != 0 && !failed) {
    failed = true;
    reason = errno;
  }
  if (!failed) return "";
  return text::TrFormat("the standard output cannot be written: {1}",
                        {reason != 0 ? std::strerror(reason) : text::Tr("a write failed")});
}

}  // namespace kv::tools
