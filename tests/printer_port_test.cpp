// SPDX-License-Identifier: Apache-2.0
#include "machine/printer_port.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "common/cp866.h"
#include "machine/stop_request.h"
#include "tests/support/machine_fixture.h"

namespace kv::machine {
namespace {

using namespace kv::literals;

// Readiness is compared as a whole status byte: ready is the not-busy bit alone, and not ready
// keeps that bit and adds the error bit.
constexpr std::uint8_t kReady = kPrinterNotBusy;
constexpr std::uint8_t kNotReady = kPrinterNotBusy | kPrinterIoError;

// A file that cannot be opened reads as an empty string, since the iterator is at its end at once.
// The /proc check further down relies on this to see that a process is gone.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The temporary stream closes at the end of its statement, so the script is fully written before
// it is made executable and run.
void WriteScript(const std::string& path, const std::string& text) {
  std::ofstream(path) << "#!/bin/sh\n" << text;
  chmod(path.c_str(), 0755);
}

class PrinterPortTest : public ::testing::Test {
 protected:
  // This body runs before the members are destroyed, so the folder goes while the port still
  // exists.
  ~PrinterPortTest() override { std::filesystem::remove_all(folder); }
  std::string folder = testing::MakeTempFolder();
  PrinterPort printer;
};

TEST_F(PrinterPortTest, NoDestinationIsNotReady) {
  printer.SetDestination("");
  EXPECT_EQ(printer.kind(), PrinterPort::Kind::None);
  // With no destination the error bit stands alone, without the not-busy bit, which sets this
  // answer apart from kNotReady.
  EXPECT_EQ(printer.Initialise(), kPrinterIoError);
  // Nothing is expected of these two calls except that they return when there is nowhere to print.
  printer.Send("x");
  printer.Flush();
}

TEST_F(PrinterPortTest, FileDestinationAppendsTheBytesAsTheyAre) {
  const std::string path = folder + "/prn.txt";
  printer.SetDestination(path);
  EXPECT_EQ(printer.kind(), PrinterPort::Kind::File);
  EXPECT_EQ(printer.Initialise(), kReady);      // can be made in its folder
  EXPECT_FALSE(std::filesystem::exists(path));  // asking makes no file
  std::ofstream(path) << "old\r\n";
  EXPECT_EQ(printer.Initialise(), kReady);
  // CP866 holds each of these letters in one byte, so four bytes must reach the file; only a
  // command's job is turned into UTF-8.
  printer.Send("Итог"_cp866);
  printer.Send("\r\n");
  printer.Flush();
  EXPECT_EQ(ReadFile(path), "old\r\n" + std::string("Итог"_cp866) + "\r\n");
  EXPECT_TRUE(printer.pending().empty());

  // Read-only is read-only for root too.
  chmod(path.c_str(), 0444);
  EXPECT_EQ(printer.Initialise(), kNotReady);
  printer.SetSpoolFolder(folder + "/spool");
  printer.Send("new");
  // A value from Flush means the job failed; the comparison after it shows that no part of "new"
  // reached the file.
  EXPECT_TRUE(printer.Flush().has_value());
  EXPECT_EQ(ReadFile(path), "old\r\n" + std::string("Итог"_cp866) + "\r\n");
  // Here the parent folder is missing as well, so the file could not be created, unlike the first
  // check of this test.
  printer.SetDestination(folder + "/missing/prn.txt");
  EXPECT_EQ(printer.Initialise(), kNotReady);
}

TEST_F(PrinterPortTest, FileThatCannotTakeBytesKeepsThemForLater) {
  const std::string path = folder + "/later/prn.txt";
  printer.SetDestination(path);
  // The folder does not exist yet, so the bytes wait in pending(). Flush is not called until it
  // does, because a failed Flush takes the job out of the port.
  printer.Send("abc");
  EXPECT_EQ(printer.pending(), "abc");
  std::filesystem::create_directory(folder + "/later");
  printer.Send("def");
  printer.Flush();
  EXPECT_EQ(ReadFile(path), "abcdef");
  EXPECT_TRUE(printer.pending().empty());
}

TEST_F(PrinterPortTest, CommandReceivesEachJobAsUtf8) {
  const std::string out = folder + "/job.txt";
  // The leading bar selects a command and is not part of target(). Appending with >> lets the last
  // check see both jobs in order, and would show a first job sent twice.
  printer.SetDestination("|cat >> '" + out + "'");
  EXPECT_EQ(printer.kind(), PrinterPort::Kind::Command);
  EXPECT_EQ(printer.target(), "cat >> '" + out + "'");
  EXPECT_EQ(printer.Initialise(), kReady);  // cat is on PATH
  printer.Send("Оценка: 5 ╔═╗\r\n"_cp866);
  EXPECT_FALSE(std::filesystem::exists(out));  // nothing before the job ends
  printer.Flush();
  EXPECT_EQ(ReadFile(out), "Оценка: 5 ╔═╗\r\n");
  printer.Send("№2"_cp866);
  printer.Flush();
  printer.Flush();  // nothing pending: no empty job
  EXPECT_EQ(ReadFile(out), "Оценка: 5 ╔═╗\r\n№2");
}

// A job not taken leaves the port and is kept as a file of its own, in
// UTF-8 as `lp` prints it, with the reason for the operator.
TEST_F(PrinterPortTest, FailedJobIsKeptInTheSpoolFolder) {
  printer.SetSpoolFolder(folder + "/spool");
  // cat takes the whole job before the shell exits, so the failure comes from the exit status 3
  // and not from a pipe closed early.
  printer.SetDestination("|cat > /dev/null; exit 3");
  printer.Send("Оценка: 5\r\n"_cp866);
  const std::optional<FailedJob> failed = printer.Flush();
  ASSERT_TRUE(failed.has_value());
  EXPECT_NE(failed->reason.find("status 3"), std::string::npos) << failed->reason;
  EXPECT_EQ(failed->kept_in.parent_path(), folder + "/spool");
  EXPECT_EQ(ReadFile(failed->kept_in), "Оценка: 5\r\n");
  EXPECT_TRUE(printer.job().empty());
  EXPECT_FALSE(printer.Flush().has_value());  // nothing is tried again

  printer.Send("second");
  const std::optional<FailedJob> again = printer.Flush();
  ASSERT_TRUE(again.has_value());
  EXPECT_NE(again->kept_in, failed->kept_in);
  EXPECT_EQ(ReadFile(again->kept_in), "second");

  // A command that reads nothing does not end the station.
  printer.SetDestination("|true");
  // 1 << 20 is 1,048,576 bytes, more than a pipe holds by default on Linux, so the write outlives
  // its reader. Left at its default action, SIGPIPE would end the test process here.
  printer.Send(std::string(1 << 20, 'x'));
  printer.Flush();
  SUCCEED();
}

// Host devices, FIFOs and folders are no printer files: never opened for
// writing, never waited for; the job is kept.
TEST_F(PrinterPortTest, SpecialFilesAndFoldersAreNotWritten) {
  printer.SetSpoolFolder(folder + "/spool");
  // Opening a FIFO for writing blocks until a reader comes, and none does, so a port that opened
  // it plainly would hang in this test.
  ASSERT_EQ(mkfifo((folder + "/fifo").c_str(), 0666), 0);
  for (const std::string& target : {std::string("/dev/full"), folder + "/fifo", folder}) {
    printer.SetDestination(target);
    EXPECT_EQ(printer.Initialise(), kNotReady) << target;
    printer.Send("job");
    const std::optional<FailedJob> failed = printer.Flush();
    ASSERT_TRUE(failed.has_value()) << target;
    EXPECT_EQ(ReadFile(failed->kept_in), "job") << target;
  }
}

// The time limit ends the command and what it started; the job counts as
// failed.
TEST_F(PrinterPortTest, CommandPastItsTimeLimitIsEndedWithWhatItStarted) {
  printer.SetSpoolFolder(folder + "/spool");
  printer.SetCommandTimeout(std::chrono::milliseconds(300));
  const std::string pid_file = folder + "/sleeper.pid";
  // The shell writes down the id of its background sleep and then waits for it, so both are alive
  // when the 300 ms run out. Ending the shell alone would leave the sleep running.
  printer.SetDestination("|cat > /dev/null; sleep 30 & echo $! > '" + pid_file + "'; wait");
  printer.Send("job");
  const auto start = std::chrono::steady_clock::now();
  const std::optional<FailedJob> failed = printer.Flush();
  // Five seconds leaves room for a slow machine yet is well below the 30 of the sleep, so Flush
  // cannot have waited for the command to finish.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  ASSERT_TRUE(failed.has_value());
  EXPECT_NE(failed->reason.find("did not finish within"), std::string::npos) << failed->reason;
  EXPECT_EQ(ReadFile(failed->kept_in), "job");
  const std::string sleeper = ReadFile(pid_file);
  // std::stoi throws on an empty string, so the test stops here if the id was never written.
  ASSERT_FALSE(sleeper.empty());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // The state letter follows the name in parentheses, so ") Z" is a process that has ended but is
  // not yet reaped.
  const std::string state = ReadFile("/proc/" + std::to_string(std::stoi(sleeper)) + "/stat");
  EXPECT_TRUE(state.empty() || state.find(") Z") != std::string::npos) << state;
}

// Once the operator has asked the run to end, no command is started.
TEST_F(PrinterPortTest, NoCommandStartsOnceTheRunIsToEnd) {
  printer.SetSpoolFolder(folder + "/spool");
  printer.SetDestination("|cat > '" + folder + "/printed'");
  printer.Send("job");
  RequestStop();
  const std::optional<FailedJob> failed = printer.Flush();
  // The request is not tied to this port, so it is cleared before the first ASSERT, which could
  // leave the test early and let the request reach later tests.
  ClearStopRequest();
  ASSERT_TRUE(failed.has_value());
  EXPECT_EQ(ReadFile(failed->kept_in), "job");
  EXPECT_FALSE(std::filesystem::exists(folder + "/printed"));
}

TEST_F(PrinterPortTest, CommandNotOnPathIsNotReady) {
  printer.SetDestination("|no-such-printer-program-kv -x");
  EXPECT_EQ(printer.Initialise(), kNotReady);
  // Only blanks follow the bar, so there is no program name to look for.
  printer.SetDestination("|   ");
  EXPECT_EQ(printer.Initialise(), kNotReady);
}

// lpstat stands in for CUPS: it logs its arguments and answers for the
// queues "ready", "stopped" (disabled) and "rejecting".
class PrinterQueueTest : public PrinterPortTest {
 protected:
  PrinterQueueTest() {
    const char* path = std::getenv("PATH");
    saved_path = path ? path : "";
    log = folder + "/lpstat.log";
    // The locale and then each argument go on a line of their own, so the log shows where one
    // argument ends and the next begins.
    WriteScript(
        folder + "/lpstat",
        "printf '%s\\n' \"$LC_ALL\" \"$@\" >> '" + log +
            "'\n"
            "case \"$1 $2\" in\n"
            "  '-p ready'|'-p rejecting') echo \"printer $2 is idle.  enabled since Mon\";;\n"
            "  '-p stopped') echo \"printer $2 disabled since Mon -\";;\n"
            "  '-a ready'|'-a stopped') echo \"$2 accepting requests since Mon\";;\n"
            "  '-a rejecting') echo \"$2 not accepting requests since Mon -\";;\n"
            "  *) echo \"lpstat: Invalid destination name\" >&2; exit 1;;\n"
            "esac\n");
    WriteScript(folder + "/lp", "cat > /dev/null\n");
    WriteScript(folder + "/lpr", "cat > /dev/null\n");
    setenv("PATH", (folder + ":" + saved_path).c_str(), 1);
  }
  // Runs before the base destructor, so PATH no longer names the folder when it is removed.
  ~PrinterQueueTest() override { setenv("PATH", saved_path.c_str(), 1); }

  std::string saved_path;
  std::string log;
};

TEST_F(PrinterQueueTest, QueueReadyWhenEnabledAndAccepting) {
  struct Case {
    const char* destination;
    std::uint8_t status;
  };
  // The queue name may be attached, separate or quoted. "stopped" fails the -p question and
  // "rejecting" passes it but fails -a. Behind env the same stopped queue counts as ready, since
  // the command's first word is not lp or lpr.
  const Case cases[] = {
      {"|lp -d ready", kReady},        {"|lp -dready -n 1", kReady},
      {"|lpr -P ready", kReady},       {"|/usr/bin/env lp -d stopped", kReady},
      {"|lpr -Pready", kReady},        {"|lp -d stopped", kNotReady},
      {"|lp -d rejecting", kNotReady}, {"|lpr -P unknown", kNotReady},
      {"|lp -d 'ready'", kReady},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.destination);
    printer.SetDestination(c.destination);
    EXPECT_EQ(printer.Initialise(), c.status);
  }
  // Asked in the C locale, so that the answer can be read.
  EXPECT_EQ(ReadFile(log).substr(0, 2), "C\n");
}

TEST_F(PrinterQueueTest, QueueNameIsOneArgumentNeverShellText) {
  const std::string marker = folder + "/marker";
  // Within the quotes the semicolon belongs to the queue name; pasted bare into a shell line, it
  // would start touch and create the marker.
  printer.SetDestination("|lp -d 'x;touch " + marker + "'");
  EXPECT_EQ(printer.Initialise(), kNotReady);
  EXPECT_FALSE(std::filesystem::exists(marker));
  // The whole name stands on one line straight after -p, which shows that it arrived as a single
  // argument.
  EXPECT_NE(ReadFile(log).find("\n-p\nx;touch " + marker + "\n"), std::string::npos)
      << ReadFile(log);
}

}  // namespace
}  // namespace kv::machine
