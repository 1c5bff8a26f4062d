#include "machine/printer_port.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/cp866.h"
#include "tests/support/machine_fixture.h"

namespace kv::machine {
namespace {

using namespace kv::literals;

constexpr std::uint8_t kReady = kPrinterNotBusy;
constexpr std::uint8_t kNotReady = kPrinterNotBusy | kPrinterIoError;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteScript(const std::string& path, const std::string& text) {
  std::ofstream(path) << "#!/bin/sh\n" << text;
  chmod(path.c_str(), 0755);
}

class PrinterPortTest : public ::testing::Test {
 protected:
  ~PrinterPortTest() override { std::filesystem::remove_all(folder); }
  std::string folder = testing::MakeTempFolder();
  PrinterPort printer;
};

TEST_F(PrinterPortTest, NoDestinationIsNotReady) {
  printer.SetDestination("");
  EXPECT_EQ(printer.kind(), PrinterPort::Kind::None);
  EXPECT_EQ(printer.Initialise(), kPrinterIoError);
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
  printer.Send("Итог"_cp866);
  printer.Send("\r\n");
  printer.Flush();
  EXPECT_EQ(ReadFile(path), "old\r\n" + std::string("Итог"_cp866) + "\r\n");
  EXPECT_TRUE(printer.pending().empty());

  chmod(path.c_str(), 0444);
  if (access(path.c_str(), W_OK) != 0) {  // not when running as root
    EXPECT_EQ(printer.Initialise(), kNotReady);
  }
  printer.SetDestination(folder + "/missing/prn.txt");
  EXPECT_EQ(printer.Initialise(), kNotReady);
}

TEST_F(PrinterPortTest, FileThatCannotTakeBytesKeepsThemForLater) {
  const std::string path = folder + "/later/prn.txt";
  printer.SetDestination(path);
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

TEST_F(PrinterPortTest, FailedCommandKeepsTheJob) {
  printer.SetDestination("|cat > /dev/null; exit 3");
  printer.Send("job");
  printer.Flush();
  EXPECT_EQ(printer.pending(), "job");
  // A command that reads nothing does not end the station.
  printer.SetDestination("|true");
  printer.Send(std::string(1 << 20, 'x'));
  printer.Flush();
  SUCCEED();
}

TEST_F(PrinterPortTest, CommandNotOnPathIsNotReady) {
  printer.SetDestination("|no-such-printer-program-kv -x");
  EXPECT_EQ(printer.Initialise(), kNotReady);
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
  ~PrinterQueueTest() override { setenv("PATH", saved_path.c_str(), 1); }

  std::string saved_path;
  std::string log;
};

TEST_F(PrinterQueueTest, QueueReadyWhenEnabledAndAccepting) {
  struct Case {
    const char* destination;
    std::uint8_t status;
  };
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
  printer.SetDestination("|lp -d 'x;touch " + marker + "'");
  EXPECT_EQ(printer.Initialise(), kNotReady);
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_NE(ReadFile(log).find("\n-p\nx;touch " + marker + "\n"), std::string::npos)
      << ReadFile(log);
}

}  // namespace
}  // namespace kv::machine
