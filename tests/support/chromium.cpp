// SPDX-License-Identifier: Apache-2.0
#include "tests/support/chromium.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "tests/support/machine_fixture.h"
#include "tests/support/station_run.h"

namespace kv::testing {

namespace {

// The value of "key":"..." in one line of the network log.
std::string Field(const std::string& line, const std::string& key) {
  // The opening quote of the value is part of the marker, so only string values match; a number or
  // an object under the key gives "".
  const std::string marker = "\"" + key + "\":\"";
  const std::size_t at = line.find(marker);
  if (at == std::string::npos) return "";
  const std::size_t start = at + marker.size();
  // For the key url and the line "url":"data:x" the marker is 7 long, the closing quote is at 13
  // and the value is the 6 characters between. Without a closing quote, find gives npos and substr
  // takes the rest of the line.
  return line.substr(start, line.find('"', start) - start);
}

}  // namespace

std::string ChromiumBinary() {
  for (const char* name : {"chromium", "chromium-browser"}) {
    if (std::string path = FindProgram(name); !path.empty()) return path;
  }
  return "";
}

BrowserRun OpenInChromium(const std::filesystem::path& page,
                          const std::filesystem::path& screenshot, const std::filesystem::path& pdf,
                          int width, int height) {
  // One temporary folder serves as HOME and holds the profile and the network log, so no state
  // passes from one run to the next; the log must be read before remove_all below.
  const std::filesystem::path profile = MakeTempFolder();
  const std::filesystem::path net_log = profile / "net-log.json";
  std::vector<std::string> argv = {
      ChromiumBinary(),
      "--headless",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--hide-scrollbars",
      "--user-data-dir=" + (profile / "profile").string(),
      "--log-net-log=" + net_log.string(),
      "--window-size=" + std::to_string(width) + "," + std::to_string(height)};
  // The sandbox needs user namespaces that root in a container lacks.
  if (geteuid() == 0) argv.push_back("--no-sandbox");
  if (!screenshot.empty()) argv.push_back("--screenshot=" + screenshot.string());
  if (!pdf.empty())
    argv.insert(argv.end(), {"--no-pdf-header-footer", "--print-to-pdf=" + pdf.string()});
  argv.push_back("file://" + page.string());
  const ProcessResult process =
      RunProgram(argv, profile, {{"HOME", profile.string()}}, std::chrono::seconds(90));
  BrowserRun run{process.exit_code, process.output, {}};
  // A request of the page carries the page's file:// origin in its
  // network isolation key; the browser's own have none.
  std::ifstream log(net_log);
  std::string line;
  // Both fields must stand in the same line for a request to count. A log that cannot be opened
  // leaves page_requests empty.
  while (std::getline(log, line)) {
    if (Field(line, "network_isolation_key").find("file://") == std::string::npos) continue;
    const std::string url = Field(line, "url");
    if (!url.empty() && !url.starts_with("file:") && !url.starts_with("data:"))
      run.page_requests.push_back(url);
  }
  std::filesystem::remove_all(profile);
  return run;
}

}  // namespace kv::testing
