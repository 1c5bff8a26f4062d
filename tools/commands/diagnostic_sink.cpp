// SPDX-License-Identifier: Apache-2.0
#include "tools/commands/diagnostic_sink.h"

#include <iostream>

namespace kv::tools {

// Formats diagnostics for the standard error and keeps the one exit status a command leaves. The
// Fail and Usage calls speak first and then pass their status to EndWith, which ranks it against
// the one already held.
std::string DiagnosticSink::Line(const common::Diagnostic& diagnostic) const {
  if (!diagnostic.file.empty() && diagnostic.line > 0) return common::Text(diagnostic);
  return "kvaltool" + (command_.empty() ? "" : " " + command_) + ": " + common::Text(diagnostic);
}

void DiagnosticSink::Say(const common::Diagnostic& diagnostic) const {
  std::cerr << Line(diagnostic) << "\n";
}

void DiagnosticSink::Say(const common::Diagnostics& diagnostics) const {
  for (const common::Diagnostic& diagnostic : diagnostics) Say(diagnostic);
}

void DiagnosticSink::Fail(const common::Diagnostics& diagnostics) {
  Say(diagnostics);
  EndWith(kFailure);
}

void DiagnosticSink::FailAsLines(const common::Diagnostics& diagnostics) {
  for (const common::Diagnostic& diagnostic : diagnostics) {
    std::cerr << common::Text(diagnostic) << "\n";
  }
  EndWith(kFailure);
}

void DiagnosticSink::Usage(std::string what) {
  Say(std::move(what));
  EndWith(kUsage);
}

void DiagnosticSink::EndWith(int status) {
  if (status_ == kUsage) return;
  // Order does not matter between a failure and a passed-through status: 10 then kFailure gives
  // kFailure, and kFailure then 10 keeps it. Between two passed-through statuses the first stays.
  if (status_ == kSuccess || status == kFailure || status == kUsage) status_ = status;
}

}  // namespace kv::tools
