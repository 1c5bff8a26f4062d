// SPDX-License-Identifier: Apache-2.0
// --folder=DIR: the folder the station starts in, its current folder and
// default drive. Host paths of the other options keep meaning what they
// meant where the command was given.
#pragma once

#include <string>

#include "host/options.h"

namespace kv::host {

struct EnteredFolder {
  std::string error;     // "" or why the folder cannot be entered
  bool missing = false;  // no such folder: the current folder stays
};

// Makes the options' host paths absolute, then enters the start folder.
EnteredFolder EnterStartFolder(HostOptions& options);

// Whether a station started in --folder would find no configuration: no
// configuration named on its command line, and no KVALCONF in the folder
// or beside the program. The DOS drives must be set.
bool StartFolderLacksConfiguration(const HostOptions& options, const EnteredFolder& entered,
                                   const std::string& program_path);

// On the bound machine's text screen, in Russian: the folder has no
// configuration (or is not there), and the commands that make one.
// press_key: the screen waits for a key, and says so.
void ShowHowToMakeTheStationFolder(const HostOptions& options, const EnteredFolder& entered,
                                   bool press_key);

}  // namespace kv::host
