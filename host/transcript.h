// SPDX-License-Identifier: Apache-2.0
// The console transcript: everything the program writes to the console,
// turned from code page 866 into UTF-8 and otherwise byte for byte (CR LF
// stay CR LF).
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace kv::host {

class Transcript {
 public:
  Transcript() = default;
  Transcript(const Transcript&) = delete;
  Transcript& operator=(const Transcript&) = delete;
  ~Transcript() { Close(); }

  // Creates or truncates the file; "" or why it cannot.
  std::string Open(const std::filesystem::path& path);
  // Each piece reaches the disk at once, so a run that is killed keeps
  // what it had written.
  void Write(std::string_view cp866);
  // "" or why the file could not be completed.
  std::string Close();

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
  bool failed_ = false;
};

}  // namespace kv::host
