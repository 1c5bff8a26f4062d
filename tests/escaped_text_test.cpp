// SPDX-License-Identifier: Apache-2.0
#include "common/escaped_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/cp866.h"
#include "tests/support/config_writer.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/station_files.h"
#include "tests/support/station_run.h"
#include "tools/library/library_file_writer.h"
#include "tools/library/task_record_encoder.h"

namespace kv::tools {
namespace {

using kv::testing::files::WriteBytes;

// Checks that control characters from input files are shown as hex and never reach the terminal as
// raw bytes. The first part calls the escaping function directly. The second part puts control
// sequences into a class list, a task library and a configuration, runs the command line tool on
// them, and searches its output for both the escaped form and the raw bytes.
TEST(EscapedText, ControlBytesAndUtf8ControlCharactersAreWrittenAsHex) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"Иванов", "Иванов"},
      {"a\x1B]0;t\x07z", "a\\x1B]0;t\\x07z"},
      {"\b\t\r\n\x7F", "\\x08\\x09\\x0D\\x0A\\x7F"},
      {"\xC2\x9B"
       "2J",
       "\\xC2\\x9B2J"},                  // CSI as one character
      {"\xC2\xA0\xC2", "\xC2\xA0\xC2"},  // no control: as it stands
  };
  // The literal for CSI is split in two because a hex escape takes as many hex digits as follow
  // and would swallow the 2. U+00A0 lies just past the control characters U+0080 to U+009F, and a
  // final 0xC2 has no second byte to make one.
  for (const auto& c : cases) EXPECT_EQ(common::EscapeControls(c.text), c.shown) << c.text;
}

// A title set, the screen cleared: what a hostile name or text would do to
// the operator's terminal.
constexpr char kHostile[] = "\x1B]0;owned\x07\x1B[2J";
// The escaped form of kHostile; the two must be changed together. Only the bytes 0x1B and 0x07
// differ, and printable characters such as ] and [ stay.
constexpr char kShown[] = "\\x1B]0;owned\\x07\\x1B[2J";

class HostileInputTest : public ::testing::Test {
 protected:
  ~HostileInputTest() override { std::filesystem::remove_all(folder_); }

  // The program's own path goes in front of the arguments. It runs in the temporary folder, so the
  // cases can name their files without a path.
  kv::testing::ProcessResult Tool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), KV_KVALTOOL_BINARY);
    return kv::testing::RunProgram(arguments, folder_);
  }

  std::filesystem::path folder_ = kv::testing::MakeTempFolder();
};

TEST_F(HostileInputTest, NoControlByteOfAnInputReachesTheTerminal) {
  // A class list whose names are refused, warned about and quoted.
  WriteBytes(folder_ / "class.txt", std::string("1\t") + kHostile + "\n2\t7" + kHostile + "\n3\t" +
                                        kHostile + std::string(40, 'x') + "\n");
  // A task text.
  TaskDescription task;
  task.graphics_mode = 1;
  task.regions = {{200, 40, 100, 100}};
  task.lines = {{40, 20, 15, std::string("T") + kHostile}};
  // The encoder's result is dereferenced unchecked, so the task above has to remain one it
  // accepts.
  const std::vector<RecordBytes> records = {*EncodeTaskRecord(task)};
  ASSERT_TRUE(WriteLibraryFile(folder_ / "lib.tsk", records));
  // Values of a configuration, and what the station says of them.
  WriteBytes(folder_ / "kvalconf", std::string("LibName\tno") + kHostile + ".tsk\r\nPersons\tp" +
                                       kHostile + ".nam\r\nOutput\to" + kHostile +
                                       "\\r.res\r\n\x1A");
  // The configuration appears twice because each case looks for one phrase: first the quoted
  // library name, then the marker in front of other lines.
  const struct {
    std::vector<std::string> arguments;
    int exit_code;
    std::string says;
  } cases[] = {
      {{"persons", "import", "class.txt", "-o", "s.nam"}, 1, std::string("\"7") + kShown},
      {{"info", "lib.tsk"}, 0, std::string(": T") + kShown},
      {{"config", "kvalconf"}, 1, std::string("\"no") + kShown + ".tsk\""},
      {{"config", "kvalconf"}, 1, std::string("  | ")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    const auto run = Tool(c.arguments);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
    // Needed beside the searches for raw bytes, which a tool that printed nothing would pass as
    // well.
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    // 0x1B and 0x07 are the only control bytes within kHostile, so these two searches cover it.
    EXPECT_EQ(run.output.find('\x1B'), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find('\x07'), std::string::npos) << run.output;
  }
}

}  // namespace
}  // namespace kv::tools
