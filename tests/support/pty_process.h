// SPDX-License-Identifier: Apache-2.0
// A program on a pseudo-terminal of the test's own: the test is the
// terminal, writing what its keyboard sends and reading (or not reading)
// what the program shows.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kv::testing {

class PtyProcess {
 public:
  // Runs argv[0] (a path) in the folder on a terminal of columns × rows
  // with TERM and the extra environment; error() says why when it could
  // not start.
  PtyProcess(const std::vector<std::string>& argv, const std::filesystem::path& folder, int columns,
             int rows, const std::vector<std::pair<std::string, std::string>>& environment = {});
  ~PtyProcess();  // kills what still runs
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  pid_t pid() const { return pid_; }

  // The bytes in one write, as a terminal sends what arrives together.
  bool Write(const std::string& bytes) const;
  // Whatever the program has shown and the test has not read yet, up to
  // max_bytes, without waiting.
  std::string ReadAvailable(std::size_t max_bytes = 1 << 20) const;
  // Its exit code (128 + N for signal N) once it has ended within the
  // limit; nullopt when it still runs.
  std::optional<int> Wait(std::chrono::milliseconds limit);

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  std::optional<int> exit_code_;
  std::string error_;
};

}  // namespace kv::testing
