// SPDX-License-Identifier: Apache-2.0
// The host end to end: the demo program run as its own process with key
// scripts, options, snapshots and a transcript.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/machine_fixture.h"
#include "tests/support/png_image.h"

namespace {

namespace fs = std::filesystem;

// Runs the demo binary through the shell inside a temporary folder and checks what it leaves
// behind: exit code, both output streams, transcript and snapshots. A test that needs a key script
// writes it with Script first, then calls Run, which fills a RunResult and can be called again in
// the same test. Files named in the options are relative, so they land in the fixture's folder and
// must be read before its destructor deletes it.
struct RunResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// A file that cannot be opened reads as an empty string, so a missing transcript shows up as a
// failed comparison, not as an error here. Binary mode keeps the bytes as they were written.
std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
  // quote and opens it again: a'b becomes 'a'\''b'.
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

class HostEndToEndTest : public ::testing::Test {
 protected:
  ~HostEndToEndTest() override { fs::remove_all(folder_); }

  fs::path Script(const std::string& text) {
    fs::path path = folder_ / "run.keys";
    // The temporary stream closes at the end of the statement, so the script is complete on disk
    // before Run starts the program. A second call replaces the first script.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  RunResult Run(const std::vector<std::string>& arguments) {
    std::string command =
        "cd " + ShellQuoted(folder_.string()) + " && " + ShellQuoted(KV_HOST_DEMO_BINARY);
    for (const std::string& argument : arguments) command += " " + ShellQuoted(argument);
    // With standard input on /dev/null the program cannot wait for a real keyboard or find a
    // terminal there.
    command += " </dev/null >out.txt 2>err.txt";
    const int status = std::system(command.c_str());
    RunResult result;
    // The exit code can be taken from the status only after a normal exit; otherwise -1, which no
    // test expects, marks the failure.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadFile(folder_ / "out.txt");
    result.err = ReadFile(folder_ / "err.txt");
    return result;
  }

  // GoogleTest builds a new fixture object for each test, so no test sees another's files.
  fs::path folder_ = kv::testing::MakeTempFolder();
};

TEST_F(HostEndToEndTest, ScriptedLineInputGraphicsSnapshotsAndTranscript) {
  fs::create_directory(folder_ / "snaps");
  Script(
      "snap prompt           # the prompt, before any key\n"
      "text Вася\n"
      "wait 2.5\n"
      "key Enter\n"
      "wait 1                # polls for one second\n"
      "snap bars\n"
      "key Esc\n");
  // KVALCONF stands between host options and still reaches the program; "--" lets --last through
  // as an argument instead of an option.
  const RunResult run = Run({"--keys=run.keys", "KVALCONF", "--snapshots=snaps",
                             "--transcript=transcript.txt", "--", "--last"});
  EXPECT_EQ(run.exit_code, 4 + 100) << run.err;  // four letters, then Esc
  EXPECT_EQ(run.err, "");

  const std::string self = fs::canonical(KV_HOST_DEMO_BINARY).string();
  // The 2.5 s wait takes the clock from second 1 to second 3, and the polled second takes it to 4.
  // Key 283 is 0x011B: scan code 1 and character 27, which is Esc.
  EXPECT_EQ(ReadFile(folder_ / "transcript.txt"), "argv0 " + self +
                                                      "\r\n"
                                                      "arg1 KVALCONF\r\n"
                                                      "arg2 --last\r\n"
                                                      "2000-01-03 09:00:00\r\n"
                                                      "2000-01-03 09:00:01\r\n"
                                                      "Слово: Вася\r\n"
                                                      "Введено [Вася]\r\n"
                                                      "2000-01-03 09:00:03\r\n"
                                                      "key 283 polls 61\r\n"
                                                      "2000-01-03 09:00:04\r\n");

  const std::string prompt = ReadFile(folder_ / "snaps" / "prompt.txt");
  EXPECT_NE(prompt.find("arg1 KVALCONF\narg2 --last\n2000-01-03 09:00:00\n"), std::string::npos)
      << prompt;
  // The snapshot drops the blank after the colon that the transcript keeps.
  EXPECT_NE(prompt.find("\nСлово:\n"), std::string::npos) << prompt;
  // One line for each row of the 25-row text screen, blank rows included.
  EXPECT_EQ(std::count(prompt.begin(), prompt.end(), '\n'), 25);
  // In graphics mode a snap leaves only the picture.
  EXPECT_FALSE(fs::exists(folder_ / "snaps" / "bars.txt"));

  const auto bars = kv::testing::ReadPng(folder_ / "snaps" / "bars.png");
  ASSERT_TRUE(bars.has_value());
  kv::testing::RgbImage expected{640, 350, std::vector<std::uint32_t>(640 * 350, 0)};
  // Corners are inclusive: 0 to 99 is 100 pixels. The rest stays black, so a stray pixel also
  // fails the comparison.
  auto fill = [&](int left, int top, int right, int bottom, std::uint32_t rgb) {
    for (int y = top; y <= bottom; ++y) {
      for (int x = left; x <= right; ++x) expected.pixels[y * 640 + x] = rgb;
    }
  };
  fill(0, 0, 99, 49, 0xAA0000);        // colour 4, red
  fill(100, 50, 199, 99, 0xFFFF55);    // colour 14, yellow
  fill(540, 300, 639, 349, 0x5555FF);  // colour 9, light blue
  EXPECT_EQ(kv::testing::ComparePictures(expected, *bars), "");
}

TEST_F(HostEndToEndTest, ClockOptionSetsTheVirtualStart) {
  Script("text ab\nkey Enter\nkey Enter\n");
  const RunResult run =
      Run({"--clock=virtual:2024-02-29T23:59:58", "--keys=run.keys", "--transcript=t.txt"});
  // Wrong options also end with code 2, so the transcript below is what proves that the program
  // ran.
  EXPECT_EQ(run.exit_code, 2) << run.err;  // the word's length
  const std::string transcript = ReadFile(folder_ / "t.txt");
  EXPECT_NE(transcript.find("2024-02-29 23:59:58\r\n2024-02-29 23:59:59\r\n"), std::string::npos)
      << transcript;
}

TEST_F(HostEndToEndTest, WrongOptionsAndScriptsEndWithCode2BeforeTheProgram) {
  struct Case {
    std::string script;
    std::vector<std::string> arguments;
    std::string message_part;
  };
  const std::vector<Case> cases = {
      {"", {"--bogus"}, "kvalitor: unknown option '--bogus'"},
      {"", {"--memory=4000"}, "--memory: '4000' is not a size"},
      {"", {"--keys=nothing.keys"}, "nothing.keys: cannot read the key script"},
      {"text ok\nkey Entr\n", {"--keys=run.keys"}, "run.keys:2: unknown key 'Entr'"},
      {"", {"--keys=run.keys", "--transcript=no/such/dir/t.txt"}, "cannot write the transcript"},
  };
  for (const Case& c : cases) {
    Script(c.script);
    fs::remove(folder_ / "t.txt");
    const RunResult run = Run(c.arguments);
    EXPECT_EQ(run.exit_code, 2) << c.arguments[0];
    EXPECT_NE(run.err.find(c.message_part), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << c.arguments[0];  // the program never ran
  }
}

TEST_F(HostEndToEndTest, ScriptRunOutEndsWithCode3AndKeepsTheTranscript) {
  Script("text abc\nsnap x\n");
  const RunResult run = Run({"--keys=run.keys", "--transcript=t.txt"});
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_NE(run.err.find("run.keys:2: snap items write nothing without --snapshots=DIR"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("key script run.keys ended (line 2) while the program waits for a key"),
            std::string::npos)
      << run.err;
  const std::string transcript = ReadFile(folder_ / "t.txt");
  // The last 15 bytes: five Cyrillic letters of two bytes each, the colon and blank, and three
  // letters. No line end follows, as Enter never came.
  EXPECT_EQ(transcript.substr(transcript.size() - 15), "Слово: abc");
}

TEST_F(HostEndToEndTest, WithoutAScriptOrATerminalItRunsHeadlessAndEnds) {
  // The child inherits this environment, so no window can be opened. The change lasts for the rest
  // of the test process.
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  const RunResult run = Run({});
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_NE(run.err.find("running headless"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("no key script (--keys=FILE)"), std::string::npos) << run.err;
}

TEST_F(HostEndToEndTest, HelpAndVersion) {
  const RunResult help = Run({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  for (const char* option : {"--display=window|terminal|headless", "--keys=FILE",
                             "--clock=", "--snapshots=DIR", "--transcript=FILE", "--memory=KB",
                             "--drive=C:DIR", "--printer=FILE", "--fullscreen", "--scale=N"}) {
    // Only the option's spelling is looked for, so the help text around it can change freely.
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  const RunResult version = Run({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "kvalitor 1.0.0\n");
}

}  // namespace
