// SPDX-License-Identifier: Apache-2.0
// kvaltool monitor: the teacher's live page over a lab's stations.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/escaped_text.h"
#include "common/messages.h"
#include "tools/commands/command.h"
#include "tools/monitor/lab_monitor.h"

namespace kv::tools {

namespace {

// Turns the folders and the listening address of the command line into the options of the lab
// monitor and runs it. RunMonitor splits the address from the port and has ParsedPort check the
// port; a wrong one is reported as a usage error before the monitor starts.
struct Options {
  std::vector<std::string> folders;
  std::string listen = "127.0.0.1:0";
};

// A port number 0 to 65535, digits only.
std::optional<std::uint16_t> ParsedPort(const std::string& text) {
  // Five digits at most keep std::stoi from overflowing: 99999 gets through here and is refused by
  // the range check below.
  if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), ::isdigit)) {
    return std::nullopt;
  }
  const int port = std::stoi(text);
  if (port > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(port);
}

}  // namespace

void DeclareMonitor(CLI::App& command) {
  Options& options = Given<Options>() = {};
  command.add_option("folders", options.folders, text::Tr("the shared folders of the stations"))
      ->required();
  command.add_option("--listen", options.listen,
                     text::Tr("ADDRESS:PORT to listen on (default 127.0.0.1 and a free port)"));
}

void RunMonitor(DiagnosticSink& sink) {
  const Options& options = Given<Options>();
  const std::string& listen = options.listen;
  // The last colon is the one before the port, as an IPv6 address has colons of its own:
  // "[::1]:8080" splits into "[::1]" and "8080".
  const std::size_t colon = listen.rfind(':');
  const auto port =
      colon == std::string::npos ? std::nullopt : ParsedPort(listen.substr(colon + 1));
  if (!port) {
    return sink.Usage(
        text::TrFormat("--listen {1} is not ADDRESS:PORT", {common::EscapeControls(listen)}));
  }
  LabMonitorOptions lab;
  lab.address = listen.substr(0, colon);
  // The brackets only set an IPv6 address off from its port, so "[::1]" becomes "::1".
  if (lab.address.size() >= 2 && lab.address.front() == '[') {
    lab.address = lab.address.substr(1, lab.address.size() - 2);
  }
  lab.port = *port;
  lab.folders.assign(options.folders.begin(), options.folders.end());
  if (const common::Outcome<void> ran = RunLabMonitor(lab); !ran) sink.Fail(ran.diagnostics());
}

}  // namespace kv::tools
