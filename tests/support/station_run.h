// SPDX-License-Identifier: Apache-2.0
// Whole runs of the station and of other programs from a test: a folder
// with a configuration, a small task library and a key script, and the
// kvalitor binary run headless on it with a bounded wait.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kv::testing {

struct ProcessResult {
  int exit_code = -1;  // -1: killed or not started
  bool timed_out = false;
  std::string output;  // standard output and standard error together
};

// In a forked child: output to output_fd (if 0 or more), input from
// /dev/null, the folder and the extra environment, then the program; never
// returns (exit code 126 when the folder is missing, 127 when the program
// cannot start).
[[noreturn]] void ExecChild(const std::string& program, const std::vector<std::string>& argv,
                            const std::filesystem::path& folder,
                            const std::vector<std::pair<std::string, std::string>>& environment,
                            int output_fd);

// Runs the program (looked up in PATH, /usr/sbin and /sbin when it holds
// no slash) with the arguments, in the folder, with the extra environment
// variables, and kills it when it takes longer than the limit.
ProcessResult RunProgram(const std::vector<std::string>& argv,
                         const std::filesystem::path& folder = {},
                         const std::vector<std::pair<std::string, std::string>>& environment = {},
                         std::chrono::seconds limit = std::chrono::seconds(60));

// The full path of a program, or "" when it is nowhere to be found.
std::string FindProgram(const std::string& name);

// A task library of count tasks, each in 640 × 350 with one answer region,
// which is the correct one: Enter always answers right.
void WriteOneRegionLibrary(const std::filesystem::path& path, int count);

struct StationRun {
  int exit_code = -1;
  bool timed_out = false;
  std::string transcript;  // the console, UTF-8
  std::string output;      // the host's own messages
};

// kvalitor --keys=... --transcript=... [extra options] kvalconf in the
// folder, with the key script given as its lines.
StationRun RunStation(const std::filesystem::path& folder, const std::vector<std::string>& keys,
                      const std::vector<std::string>& extra_options = {},
                      const std::vector<std::pair<std::string, std::string>>& environment = {});

// kvalitor --keys=keysNAME.txt --transcript=transcriptNAME.txt [extra
// options] kvalconf, started in the folder in the background in a process
// group of its own, with the key script given as its text and its output
// in outputNAME.txt. The caller waits for it.
pid_t StartStation(const std::filesystem::path& folder, const std::string& name,
                   const std::string& key_script,
                   const std::vector<std::string>& extra_options = {});

// True once the process runs the station (not a test's copy of itself
// before exec) and has the file open, as a station does before it waits
// for the file's lock; false when that has not come within the limit.
bool OpensWithin(pid_t pid, const std::filesystem::path& file, std::chrono::milliseconds limit);

}  // namespace kv::testing
