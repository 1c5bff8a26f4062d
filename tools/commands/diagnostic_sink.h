// SPDX-License-Identifier: Apache-2.0
// Where every diagnostic of a kvaltool command goes: the standard error,
// behind the command's name, and the exit status it leaves.
#pragma once

#include <string>

#include "common/exit_status.h"
#include "common/outcome.h"

namespace kv::tools {

inline constexpr int kSuccess = common::kExitSuccess;
inline constexpr int kFailure = common::kExitFailure;  // the command failed or found faults
inline constexpr int kUsage = common::kExitUsage;      // a wrong command line

class DiagnosticSink {
 public:
  // The command's words, "persons import"; "" before one is known.
  void Name(std::string command) { command_ = std::move(command); }

  // A diagnostic as one line: "FILE:LINE: what" for a line of a file,
  // else "kvaltool COMMAND: what" with "FILE: " before `what` when it is
  // about a whole file.
  std::string Line(const common::Diagnostic& diagnostic) const;

  // Said; the status stays.
  void Say(const common::Diagnostic& diagnostic) const;
  void Say(const common::Diagnostics& diagnostics) const;
  void Say(std::string what) const { Say(common::Said(std::move(what))); }

  // Said, and the command has failed.
  void Fail(const common::Diagnostics& diagnostics);
  void Fail(const common::Diagnostic& diagnostic) { Fail(common::Diagnostics{diagnostic}); }
  void Fail(std::string what) { Fail(common::Said(std::move(what))); }
  // Said as lines of their own (common::Text), for what has always been
  // said without the command's name; the command has failed.
  void FailAsLines(const common::Diagnostics& diagnostics);
  // Failed, and the output has said why.
  void Failed() { EndWith(kFailure); }
  // Said, and the command line was wrong.
  void Usage(std::string what);

  // Ends with `status`: a wrong command line stays, a failure replaces
  // any other status, and any other status (the station's own 0, 1, 10
  // passed through) replaces only success.
  void EndWith(int status);
  int status() const { return status_; }

 private:
  std::string command_;
  int status_ = kSuccess;
};

}  // namespace kv::tools
