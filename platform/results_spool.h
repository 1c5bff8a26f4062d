// SPDX-License-Identifier: Apache-2.0
// Results tables that their output did not take (an Output that cannot be
// opened, a full disk, a device or printer that is not there, a run ended
// while another station held the file) are kept as results files of their
// own, one table each, in the station's format: CP866, the table as a
// results file holds it, its end mark included. The host names the
// folders, tried in order (the spool folder beside the configuration,
// then the host's state folder); a folder is made when missing.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::platform {

void SetResultsSpoolFolders(std::vector<std::filesystem::path> folders);

// The table, whole, in a new file results-YYYYMMDD-HHMMSS-PID.res (the
// host's local time; -N before the extension when that name is taken) of
// the first folder that takes it: its host path, or nullopt when none did.
// The file appears only whole and on the disk.
std::optional<std::filesystem::path> SpoolResultsTable(std::string_view table);

// A host's UTF-8 text (a path, a reason) for the screen: CP866, '?' for a
// character it has no byte for and for a control.
std::string ScreenText(std::string_view utf8);

void ResetResultsSpool();

}  // namespace kv::platform
