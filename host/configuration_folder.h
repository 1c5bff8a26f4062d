// SPDX-License-Identifier: Apache-2.0
// The station's DOS drives, and where its configuration file is, for the
// files the host keeps beside it (screenshots, the printer's spool folder).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "host/options.h"

namespace kv::host {

// The bound machine's DOS drives as the options give them: the current
// folder, each --drive folder and the folder of the program's path.
void SetDrives(const HostOptions& options, const std::string& program_path);

// The folder of the configuration file the program uses: the one on its
// command line (a DOS path, as the program reads it), else KVALCONF in the
// current folder, else beside the program. The DOS drives must be set.
std::filesystem::path ConfigurationFolder(const std::optional<std::string>& argument);

// The host's own folder for results tables that the station's folder does
// not take: $XDG_STATE_HOME/kvalitor/spool, by default
// ~/.local/state/kvalitor/spool; empty without a home.
std::filesystem::path StateSpoolFolder();

}  // namespace kv::host
