// SPDX-License-Identifier: Apache-2.0
// A page opened in headless Chromium from a file, as a teacher's browser
// opens it: printed to PDF or photographed, with the requests the page
// made taken from the browser's network log.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kv::testing {

struct BrowserRun {
  int exit_code = -1;
  std::string output;
  // URLs the page asked for other than file: and data: ones; the
  // browser's own background requests are not the page's.
  std::vector<std::string> page_requests;
};

// The Chromium binary, or "" when it is not installed.
std::string ChromiumBinary();

// Opens the page (an absolute path) with a fresh profile in a folder of
// its own and writes `screenshot` (PNG, width × height) or `pdf`, whichever
// is given.
BrowserRun OpenInChromium(const std::filesystem::path& page,
                          const std::filesystem::path& screenshot, const std::filesystem::path& pdf,
                          int width = 1200, int height = 2400);

}  // namespace kv::testing
