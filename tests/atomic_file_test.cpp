// SPDX-License-Identifier: Apache-2.0
#include "tools/files/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/machine_fixture.h"
#include "tests/support/station_files.h"
#include "tests/support/station_run.h"

namespace kv::tools {
namespace {

namespace fs = std::filesystem;
using kv::testing::files::ReadBytes;
using kv::testing::files::WriteBytes;

// "" when done, else the first diagnostic as a line.
std::string Said(const common::Outcome<void>& outcome) {
  // front() is reached only on failure, and relies on a failed outcome carrying at least one
  // diagnostic.
  return outcome ? "" : common::Text(outcome.diagnostics().front());
}

// Gives each test a fresh folder with one entry of each kind an output path may name: a file, a
// link to it, a link to nothing, a folder and a fifo. The tests that count directory entries start
// from these five, so a new entry here changes their totals.
class AtomicFileTest : public ::testing::Test {
 protected:
  AtomicFileTest() : folder_(kv::testing::MakeTempFolder()) {
    WriteBytes(folder_ / "precious", "keep");
    fs::create_symlink(folder_ / "precious", folder_ / "link");
    fs::create_symlink(folder_ / "nowhere", folder_ / "dangling");
    fs::create_directory(folder_ / "folder");
    EXPECT_EQ(::mkfifo((folder_ / "fifo").c_str(), 0600), 0);
  }
  ~AtomicFileTest() override { fs::remove_all(folder_); }

  fs::file_type Type(const std::string& name) const {
    // symlink_status looks at the entry itself; status would follow "link" and report a regular
    // file.
    return fs::symlink_status(folder_ / name).type();
  }

  fs::path folder_;
};

TEST_F(AtomicFileTest, AnOutputNeverReplacesASpecialFileOrWritesThroughALinkToAFile) {
  const struct {
    std::string name;
    std::string says;  // "" when written
    fs::file_type stays;
  } cases[] = {
      {"new", "", fs::file_type::regular},
      {"precious", "", fs::file_type::regular},
      {"link", "is a symbolic link", fs::file_type::symlink},
      {"dangling", "is a symbolic link to nothing", fs::file_type::symlink},
      {"folder", "is a folder", fs::file_type::directory},
      {"fifo", "nothing reads from it", fs::file_type::fifo},
  };
  for (const auto& c : cases) {
    // The fifo has no reader in this test, so the write has to fail at once: a plain blocking open
    // for writing would wait for a reader and hang the test.
    const std::string error = Said(WriteFileAtomically(folder_ / c.name, "bytes"));
    if (c.says.empty()) {
      EXPECT_EQ(error, "") << c.name;
      EXPECT_EQ(ReadBytes(folder_ / c.name), "bytes");
    } else {
      EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
    }
    EXPECT_EQ(Type(c.name), c.stays) << c.name;
  }
  // Writing through the dangling link would have created its target.
  EXPECT_FALSE(fs::exists(folder_ / "nowhere"));
  // The fixture's five entries and "new" make six; a leftover temporary file would be a seventh.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 6)
      << "no temporary file is left";
}

TEST_F(AtomicFileTest, ADeviceOrAFifoWithAReaderIsWrittenThrough) {
  std::string read;
  std::thread reader([&] {
    const int fd = ::open((folder_ / "fifo").c_str(), O_RDONLY);
    char buffer[64] = {};
    // Reads until read returns 0, which on a fifo means that the writer has closed its end.
    for (ssize_t n = 0; fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0;)
      read.append(buffer, n);
    if (fd >= 0) ::close(fd);
  });
  // The writer finds no reader until the thread has opened its end.
  std::string error = "nothing reads from it";
  // Retries only while the failure is the missing reader, for at most 500 waits of 10 ms, about
  // five seconds. The initial text of error lets the loop start; success or a different error ends
  // it.
  for (int tries = 0; tries < 500 && error.find("nothing reads") != std::string::npos; ++tries) {
    error = Said(WriteFileAtomically(folder_ / "fifo", "through"));
    if (!error.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The thread appends to read, so the string may be looked at only after the join.
  reader.join();
  EXPECT_EQ(error, "");
  EXPECT_EQ(read, "through");
  EXPECT_EQ(Type("fifo"), fs::file_type::fifo);

  EXPECT_EQ(Said(WriteFileAtomically("/dev/null", "gone")), "");
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  // Writes to /dev/full fail with "no space" on Linux, which shows that a failed write is reported
  // with the path and the system's reason.
  const std::string full = Said(WriteFileAtomically("/dev/full", "no room"));
  EXPECT_NE(full.find("/dev/full: cannot be written: No space left on device"), std::string::npos)
      << full;
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST_F(AtomicFileTest, ANewFileIsMadeExclusivelyAndReplacedOnlyWithLeave) {
  EXPECT_EQ(Said(WriteNewFile(folder_ / "new", "one", false)), "");
  EXPECT_NE(Said(WriteNewFile(folder_ / "new", "two", false)).find("exists already; give --force"),
            std::string::npos);
  EXPECT_EQ(ReadBytes(folder_ / "new"), "one");
  // A link to nothing counts as existing, although fs::exists, which follows links, would say that
  // it does not.
  EXPECT_NE(Said(WriteNewFile(folder_ / "dangling", "x", false)).find("exists already"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(folder_ / "nowhere"));

  EXPECT_EQ(Said(WriteNewFile(folder_ / "new", "two", true)), "");
  EXPECT_EQ(ReadBytes(folder_ / "new"), "two");
  // The link itself is replaced; the file it named stays as it was.
  EXPECT_EQ(Said(WriteNewFile(folder_ / "link", "mine", true)), "");
  EXPECT_EQ(Type("link"), fs::file_type::regular);
  EXPECT_EQ(ReadBytes(folder_ / "precious"), "keep");
  // Leave to replace covers files and links, but not a fifo.
  EXPECT_NE(Said(WriteNewFile(folder_ / "fifo", "x", true)).find("is not a file"),
            std::string::npos);
  EXPECT_EQ(Type("fifo"), fs::file_type::fifo);
}

TEST_F(AtomicFileTest, KvaltoolWritesToTheDescriptorThatStandardOutputNames) {
  WriteBytes(folder_ / "kvaler.res", "");
  const auto run = kv::testing::RunProgram(
      {KV_KVALTOOL_BINARY, "results", "kvaler.res", "--csv", "-o", "/dev/stdout"}, folder_);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  // An empty results file still gives the header line, after a UTF-8 byte order mark and with a
  // CRLF ending.
  EXPECT_EQ(run.output,
            "\xEF\xBB\xBFnumber,name,mark,score,tasks,seconds,date,task,answer,task_seconds\r\n");
  // /dev/stdout is itself a link, yet it is written through and stays a link, unlike the link to a
  // file below.
  EXPECT_TRUE(fs::is_symlink("/dev/stdout"));

  // NOLINTBEGIN(bugprone-suspicious-missing-comma): a path in the source folder
  const auto build = kv::testing::RunProgram(
      {KV_KVALTOOL_BINARY, "build", KV_SOURCE_DIR "/examples/tasks.toml", "-o", "link"}, folder_);
  // NOLINTEND(bugprone-suspicious-missing-comma)
  EXPECT_EQ(build.exit_code, 1);
  EXPECT_NE(build.output.find("link: is a symbolic link"), std::string::npos) << build.output;
  EXPECT_EQ(ReadBytes(folder_ / "precious"), "keep");
}

TEST_F(AtomicFileTest, AnOutputWrittenInPiecesTakesItsPlaceOnlyWhenFinished) {
  {
    // The inner block destroys the output without Finish, which must discard the half-written
    // bytes and leave the old content.
    OutputFile output;
    ASSERT_EQ(Said(output.Open(folder_ / "precious")), "");
    EXPECT_EQ(Said(output.Write("half")), "");
    EXPECT_EQ(ReadBytes(folder_ / "precious"), "keep");
  }
  EXPECT_EQ(ReadBytes(folder_ / "precious"), "keep") << "dropped unfinished";
  OutputFile output;
  ASSERT_EQ(Said(output.Open(folder_ / "precious")), "");
  EXPECT_EQ(Said(output.Write("one, ")), "");
  EXPECT_EQ(Said(output.Write("two")), "");
  EXPECT_EQ(Said(output.Finish()), "");
  EXPECT_EQ(ReadBytes(folder_ / "precious"), "one, two");
  // Only the fixture's five entries remain, so the temporary files of both the dropped and the
  // finished output are gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 5)
      << "no temporary file is left";
}

// A file kvaltool replaces keeps its mode and owner; a file it makes gets
// the mode the caller's umask gives.
TEST_F(AtomicFileTest, AReplacedFileKeepsItsModeAndOwnerAndANewOneFollowsTheUmask) {
  WriteBytes(folder_ / "r.res", "");
  WriteBytes(folder_ / "out.csv", "old");
  ASSERT_EQ(::chmod((folder_ / "out.csv").c_str(), 0640), 0);
  // Only root may give a file to another owner, so the ownership checks run only then.
  const bool root = ::geteuid() == 0;
  // nobody's numbers, as a lab's shared folder might hold them
  if (root) {
    ASSERT_EQ(::chown((folder_ / "out.csv").c_str(), 65534, 65534), 0);
  }
  WriteBytes(folder_ / "KVALCONF", "Output\tr.res\n");
  ASSERT_EQ(::chmod((folder_ / "KVALCONF").c_str(), 0600), 0);
  // The umask is set in a shell of its own, so the test process keeps its own. exec makes the
  // tool's exit code the one that is returned.
  const auto tool = [this](const std::string& arguments) {
    return kv::testing::RunProgram(
        {"sh", "-c", std::string("umask 027 && exec ") + KV_KVALTOOL_BINARY + " " + arguments},
        folder_);
  };
  EXPECT_EQ(tool("results r.res --csv -o out.csv").exit_code, 0);
  EXPECT_EQ(tool("results r.res --csv -o new.csv").exit_code, 0);
  EXPECT_EQ(tool("config KVALCONF --fix").exit_code, 1) << "the station finds no library";
  const auto mode = [this](const char* name) {
    struct stat status = {};
    EXPECT_EQ(::stat((folder_ / name).c_str(), &status), 0) << name;
    return status;
  };
  // Skips the three bytes of the byte order mark; "number" in place of "old" shows that the file
  // was rewritten.
  EXPECT_EQ(ReadBytes(folder_ / "out.csv").substr(3, 6), "number");
  EXPECT_EQ(mode("out.csv").st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(mode("out.csv").st_uid, 65534u);
    EXPECT_EQ(mode("out.csv").st_gid, 65534u);
  }
  // A new file asks for 0666, and the umask 027 leaves 0640.
  EXPECT_EQ(mode("new.csv").st_mode & 07777, 0640u);
  EXPECT_EQ(ReadBytes(folder_ / "KVALCONF"), "Output\tr.res\r\n");
  EXPECT_EQ(mode("KVALCONF").st_mode & 07777, 0600u);
  // The backup is a new file and gets the umask's 0640, while the fixed KVALCONF keeps its own
  // 0600.
  EXPECT_EQ(mode("KVALCONF.bak").st_mode & 07777, 0640u);
}

}  // namespace
}  // namespace kv::tools
