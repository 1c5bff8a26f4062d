// SPDX-License-Identifier: Apache-2.0
// The operators' guide (docs/guide.ru.md) run as it stands: every command
// of its console blocks, in order, in one shell in a fresh folder, under a
// Russian locale, each with the exit code and the output lines the guide
// shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/machine_fixture.h"
#include "tests/support/station_files.h"
#include "tests/support/station_run.h"

namespace kv {
namespace {

using kv::testing::files::ReadBytes;
using kv::testing::files::WriteBytes;

// One command of the guide with what the reader is promised: the exit code stays 0 unless the line
// carries a note, and output stays empty when the guide shows nothing under the command.
struct GuideCommand {
  int line = 0;  // in the guide
  std::string command;
  int exit_code = 0;
  std::vector<std::string> output;  // lines the guide shows under it
};

// "$ command   # код выхода N" lines of ```console blocks and the lines
// under each.
std::vector<GuideCommand> GuideCommands(const std::string& guide) {
  // The note is itself a shell comment, so it can stay in the command text that the shell runs.
  constexpr std::string_view kExitNote = "# код выхода ";
  std::vector<GuideCommand> commands;
  std::istringstream lines(guide);
  std::string line;
  bool in_console = false;
  for (int number = 1; std::getline(lines, line); ++number) {
    if (line.rfind("```", 0) == 0) {
      // A fence inside an open block closes it, whatever its text. Outside one, only an exact
      // "```console" opens a block, so the closing fence of a block in another language leaves the
      // flag false.
      in_console = !in_console && line == "```console";
      continue;
    }
    if (!in_console) continue;
    if (line.rfind("$ ", 0) == 0) {
      GuideCommand command;
      command.line = number;
      command.command = line.substr(2);
      const std::size_t note = command.command.find(kExitNote);
      if (note != std::string::npos) {
        // stoi stops at the first character that is no digit, so words after the number do no
        // harm.
        command.exit_code = std::stoi(command.command.substr(note + kExitNote.size()));
      }
      commands.push_back(command);
    } else if (!commands.empty() && !line.empty()) {
      // Shown lines belong to the latest command; a line before the first command has no owner and
      // is dropped.
      commands.back().output.push_back(line);
    }
  }
  return commands;
}

TEST(Guide, EveryCommandRunsAsTheGuideShows) {
  const std::vector<GuideCommand> commands =
      GuideCommands(ReadBytes(std::filesystem::path(KV_SOURCE_DIR) / "docs" / "guide.ru.md"));
  ASSERT_GT(commands.size(), 20u);
  const std::filesystem::path folder = kv::testing::MakeTempFolder();
  std::string script = "export PATH='" + std::string(KV_BUILD_DIR) +
                       "/tools:" + std::string(KV_BUILD_DIR) + "/host':\"$PATH\"\n";
  for (std::size_t k = 0; k < commands.size(); ++k) {
    script += "printf '\\n@@@ " + std::to_string(k) + "\\n'\n" + commands[k].command +
              "\nprintf '\\n@@@ " + std::to_string(k) + " exit %d\\n' $?\n";
  }
  WriteBytes(folder / "guide.sh", script);
  const auto run = kv::testing::RunProgram(
      {"bash", (folder / "guide.sh").string()}, folder,
      {{"LANG", "ru_RU.UTF-8"}, {"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANGUAGE", ""}},
      std::chrono::seconds(120));
  ASSERT_FALSE(run.timed_out) << run.output;
  for (std::size_t k = 0; k < commands.size(); ++k) {
    const GuideCommand& command = commands[k];
    SCOPED_TRACE("guide.ru.md:" + std::to_string(command.line) + ": " + command.command);
    const std::string begin = "\n@@@ " + std::to_string(k) + "\n";
    const std::string end = "\n@@@ " + std::to_string(k) + " exit ";
    const std::size_t from = run.output.find(begin);
    const std::size_t to = run.output.find(end, from);
    ASSERT_NE(from, std::string::npos) << run.output;
    ASSERT_NE(to, std::string::npos) << run.output;
    const std::string output = run.output.substr(from + begin.size(), to - from - begin.size());
    EXPECT_EQ(std::stoi(run.output.substr(to + end.size())), command.exit_code) << output;
    for (const std::string& shown : command.output) {
      EXPECT_NE(output.find(shown), std::string::npos) << shown << "\n" << output;
    }
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kv
