// SPDX-License-Identifier: Apache-2.0
// What the station's start-up tells the operator, on the standard error,
// about the files its configuration names: a file the station will not
// open (reached through a symbolic link out of its drive, a configuration
// outside every drive) and an output where no table is kept (a DOS
// device). The program's own reader finds the names, on a machine of its
// own, so the run itself starts as if nothing had looked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/options.h"

namespace kv::host {

// The files a configuration names, in code page 866, as the program has
// them after reading it; "" for what it did not read.
struct ConfiguredNames {
  std::string library;
  std::string persons;
  std::string output;
};

// Reads the configuration that the program's command line names, on the
// bound machine, as the program does at its start; without walk_records
// the library's records are not walked, which can only name more files
// (those read behind the library's check), never fewer or others.
using ConfigurationReader = ConfiguredNames (*)(std::int16_t argc, char** argv, bool walk_records);

// One line (UTF-8, without "kvalitor: ") for each such file. The arguments
// are the program's (the program's path first); the drives as the options
// give them.
std::vector<std::string> ConfiguredFileWarnings(const HostOptions& options,
                                                const std::vector<std::string>& arguments,
                                                ConfigurationReader reader);

}  // namespace kv::host
