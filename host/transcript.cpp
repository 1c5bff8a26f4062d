// SPDX-License-Identifier: Apache-2.0
#include "host/transcript.h"

#include <cerrno>
#include <cstring>

#include "common/cp866.h"

namespace kv::host {

std::string Transcript::Open(const std::filesystem::path& path) {
  Close();
  path_ = path.string();
  failed_ = false;
  file_ = std::fopen(path_.c_str(), "wb");
  if (!file_) return path_ + ": cannot write the transcript: " + std::strerror(errno);
  return {};
}

void Transcript::Write(std::string_view cp866) {
  // Without an open file the text is dropped silently.
  if (!file_ || cp866.empty()) return;
  const std::string utf8 = kv::text::Cp866ToUtf8(cp866);
  if (std::fwrite(utf8.data(), 1, utf8.size(), file_) != utf8.size() || std::fflush(file_) != 0) {
    // Only remembered here; Close reports it, even if later writes succeed.
    failed_ = true;
  }
}

std::string Transcript::Close() {
  if (!file_) return {};
  const bool closed = std::fclose(file_) == 0;
  // Cleared even when fclose fails, as the stream may not be used again. A second Close, such as
  // the destructor's, then does nothing.
  file_ = nullptr;
  if (!closed || failed_) return path_ + ": the transcript could not be written completely";
  return {};
}

}  // namespace kv::host
