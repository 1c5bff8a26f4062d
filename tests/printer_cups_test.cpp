// SPDX-License-Identifier: Apache-2.0
// The results table on a real printer queue: a CUPS server of the test's
// own (configuration, spool and socket in a temporary folder, no network,
// no browsing, no sharing), a PDF queue added by name, and the station run
// headless with --printer='|lp -d QUEUE'.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/config_writer.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/png_image.h"
#include "tests/support/station_files.h"
#include "tests/support/station_run.h"

namespace kv {
namespace {

using kv::testing::files::Count;

namespace fs = std::filesystem;
namespace files = kv::testing::files;
using kv::testing::RunProgram;
using kv::testing::files::WriteBytes;

const char* const kNotReady = "**** Принтер не готов !";
const char* const kTableTop = "╔═════╤═════";

// Polls until the condition holds or the limit has passed.
template <typename Condition>
bool WaitFor(Condition condition, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return condition();
}

std::vector<fs::path> Pdfs(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (entry.path().extension() == ".pdf") found.push_back(entry.path());
  }
  return found;
}

// The server and its queue, shared by the tests of this file.
struct CupsServer {
  fs::path root;        // ServerRoot, spool, logs, socket
  fs::path pdf_folder;  // where the queue's PDFs land
  fs::path queue_config;
  std::string queue;
  pid_t pid = -1;
  std::string failure;  // why the server could not be set up

  std::string Socket() const { return (root / "cups.sock").string(); }
  std::string Log() const { return files::ReadBytes(root / "log" / "error_log"); }
};

CupsServer* server = nullptr;

class PrinterCupsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (kv::testing::FindProgram("cupsd").empty() || geteuid() != 0) return;
    server = new CupsServer;
    Start(*server);
  }

  static void TearDownTestSuite() {
    if (server == nullptr) return;
    if (server->pid > 0) {
      kill(server->pid, SIGTERM);
      bool ended = WaitFor([] { return waitpid(server->pid, nullptr, WNOHANG) == server->pid; },
                           std::chrono::seconds(10));
      if (!ended) {
        kill(server->pid, SIGKILL);
        waitpid(server->pid, nullptr, 0);
      }
    }
    std::error_code error;
    if (!server->queue_config.empty()) fs::remove(server->queue_config, error);
    fs::remove_all(server->root, error);
    unsetenv("CUPS_SERVER");
    delete server;
    server = nullptr;
  }

  static void Start(CupsServer& s) {
    if (!fs::exists("/usr/lib/cups/backend/cups-pdf")) {
      s.failure = "the cups-pdf backend is missing (scripts/install-deps installs it)";
      return;
    }
    s.root = kv::testing::MakeTempFolder();
    s.queue = "kvalitor" + fs::path(s.root).filename().string().substr(7);
    s.pdf_folder = s.root / "pdf";
    for (const char* sub : {"spool/tmp", "cache", "state", "log", "ppd", "pdf", "pdfspool"}) {
      fs::create_directories(s.root / sub);
    }
    fs::permissions(s.root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(s.root / "spool" / "tmp", fs::perms::all | fs::perms::sticky_bit);
    const std::string root = s.root.string();
    WriteBytes(
        s.root / "cupsd.conf",
        "LogLevel info\n"
        "Listen " +
            s.Socket() +
            "\n"
            "Browsing Off\n"
            "BrowseLocalProtocols none\n"
            "DefaultShared No\n"
            "WebInterface No\n"
            "<Location />\n  Order allow,deny\n  Allow localhost\n</Location>\n"
            "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
    WriteBytes(s.root / "cups-files.conf",
               "ServerRoot " + root + "\n" + "RequestRoot " + root + "/spool\n" + "TempDir " +
                   root + "/spool/tmp\n" + "CacheDir " + root + "/cache\n" + "StateDir " + root +
                   "/state\n" + "ErrorLog " + root + "/log/error_log\n" + "AccessLog " + root +
                   "/log/access_log\n" + "PageLog " + root + "/log/page_log\n" + "Printcap " +
                   root + "/printcap\n" + "FileDevice No\n" + "SystemGroup root\n" +
                   "Sandboxing Relaxed\n");
    // The PDF backend reads the setting of its queue from /etc/cups only;
    // this one file is the test's, named after its queue, and removed after.
    s.queue_config = fs::path("/etc/cups") / ("cups-pdf-" + s.queue + ".conf");
    WriteBytes(s.queue_config, "Out " + s.pdf_folder.string() + "\n" + "AnonDirName " +
                                   s.pdf_folder.string() + "\n" + "Spool " + root + "/pdfspool\n" +
                                   "Log " + root + "/log\n" + "Grp root\n");

    const std::string cupsd = kv::testing::FindProgram("cupsd");
    s.pid = fork();
    if (s.pid == 0) {
      setpgid(0, 0);
      execl(cupsd.c_str(), "cupsd", "-f", "-c", (s.root / "cupsd.conf").c_str(), "-s",
            (s.root / "cups-files.conf").c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    setenv("CUPS_SERVER", s.Socket().c_str(), 1);
    const bool up = WaitFor(
        [&] {
          return RunProgram({"lpstat", "-r"}, {}, {}, std::chrono::seconds(5)).exit_code == 0;
        },
        std::chrono::seconds(20));
    if (!up) {
      s.failure = "cupsd did not answer on " + s.Socket() + ": " + s.Log();
      return;
    }
    // A server under load may refuse its first connections for a moment
    // after it began answering.
    std::string lpadmin_output;
    const bool added = WaitFor(
        [&] {
          const auto run = RunProgram({"lpadmin", "-p", s.queue, "-v", "cups-pdf:/" + s.queue, "-P",
                                       "/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd", "-o",
                                       "printer-is-shared=false", "-E"});
          lpadmin_output = run.output;
          return run.exit_code == 0;
        },
        std::chrono::seconds(20));
    if (!added) s.failure = "lpadmin failed: " + lpadmin_output;
  }

  void SetUp() override {
    if (kv::testing::FindProgram("cupsd").empty()) GTEST_SKIP() << "cupsd not found";
    // The PDF backend runs only as root and reads its queue setting from
    // /etc/cups, so a server of our own can print only when we are root.
    if (server == nullptr) GTEST_SKIP() << "not root: the cups-pdf backend cannot run";
    ASSERT_TRUE(server->failure.empty()) << server->failure;
    // Every test starts with the queue printing and empty.
    RunProgram({"cancel", "-a", server->queue});
    ASSERT_EQ(RunProgram({"cupsenable", server->queue}).exit_code, 0);
    ASSERT_EQ(RunProgram({"cupsaccept", server->queue}).exit_code, 0);
    // Every job of the queue is written under the same name.
    for (const fs::path& pdf : Pdfs(server->pdf_folder)) fs::remove(pdf);
    folder_ = kv::testing::MakeTempFolder();
    kv::testing::WriteOneRegionLibrary(folder_ / "lib.tsk", 2);
    kv::testing::WriteConfigFile(
        folder_ / "kvalconf", {"LibName\tlib.tsk", "ManyTask\t1", "TotalTime\t600", "TaskTime\t60",
                               "ShowTime\t10", "Persons\t", "Output\tPRN", "Show-Yes\t1"});
  }

  void TearDown() override {
    if (!folder_.empty()) fs::remove_all(folder_);
  }

  // One candidate, one task answered, the printer dialog keys, Esc at the
  // good-bye prompt.
  kv::testing::StationRun RunCandidate(const std::vector<std::string>& dialog_keys) {
    std::vector<std::string> keys = {"text 77", "key Enter", "text Печать", "key Enter",
                                     "key Esc", "wait 0.5",  "key Enter"};
    keys.insert(keys.end(), dialog_keys.begin(), dialog_keys.end());
    keys.push_back("key Esc");
    return kv::testing::RunStation(folder_, keys, {"--printer=|lp -d " + server->queue},
                                   {{"CUPS_SERVER", server->Socket()}});
  }

  static std::string Jobs() { return RunProgram({"lpstat", "-o", server->queue}).output; }

  // The first page of the newest PDF has ink on it.
  static void ExpectInkedFirstPage(const fs::path& pdf) {
    const fs::path png_base = server->root / "page";
    const auto converted = RunProgram({"pdftoppm", "-png", "-r", "50", "-f", "1", "-l", "1",
                                       "-singlefile", pdf.string(), png_base.string()});
    ASSERT_EQ(converted.exit_code, 0) << converted.output;
    const auto page = kv::testing::ReadPng(png_base.string() + ".png");
    ASSERT_TRUE(page.has_value());
    std::size_t inked = 0;
    for (const std::uint32_t pixel : page->pixels) inked += pixel != 0xFFFFFF;
    // A table of box lines and text, not a blank sheet.
    EXPECT_GT(inked, 500u);
    fs::remove(png_base.string() + ".png");
  }

  fs::path folder_;
};

TEST_F(PrinterCupsTest, ReadyQueuePrintsTheTable) {
  const auto run = RunCandidate({});
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.transcript.find("Внимание! Результаты будут направлены на принтер."),
            std::string::npos);
  EXPECT_EQ(run.transcript.find(kNotReady), std::string::npos) << run.transcript;
  ASSERT_TRUE(WaitFor([] { return !Pdfs(server->pdf_folder).empty(); }, std::chrono::seconds(60)))
      << "no PDF; jobs: " << Jobs() << "\nlog: " << server->Log();
  // cups-pdf writes the file as it converts: give it time to finish.
  const fs::path pdf = Pdfs(server->pdf_folder).back();
  ASSERT_TRUE(WaitFor([&] { return Jobs().empty(); }, std::chrono::seconds(60))) << Jobs();
  ExpectInkedFirstPage(pdf);
}

TEST_F(PrinterCupsTest, DisabledQueueGivesTheDialogAndEscPrintsNothing) {
  ASSERT_EQ(RunProgram({"cupsdisable", server->queue}).exit_code, 0);
  const auto run = RunCandidate({"key Esc"});
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(Count(run.transcript, kNotReady), 1u) << run.transcript;
  EXPECT_NE(run.transcript.find("<ESC>  - отказаться от печати.\r\n<Ввод> - начать печатать.\r\n"
                                "Другая клавиша - проверить готовность.\r\n"),
            std::string::npos);
  EXPECT_EQ(Count(run.transcript, kTableTop), 1u);
  EXPECT_EQ(Jobs(), "");
}

TEST_F(PrinterCupsTest, DisabledQueueWithEnterPrintsRegardless) {
  ASSERT_EQ(RunProgram({"cupsdisable", server->queue}).exit_code, 0);
  // A key other than Esc and Enter tests the printer again.
  const auto run = RunCandidate({"key Space", "key Enter"});
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(Count(run.transcript, kNotReady), 2u) << run.transcript;
  EXPECT_EQ(Count(run.transcript, kTableTop), 1u);
  // The job waits in the stopped queue and prints once it is enabled.
  ASSERT_TRUE(WaitFor([] { return !Jobs().empty(); }, std::chrono::seconds(20)));
  EXPECT_TRUE(Pdfs(server->pdf_folder).empty());
  ASSERT_EQ(RunProgram({"cupsenable", server->queue}).exit_code, 0);
  ASSERT_TRUE(WaitFor([] { return !Pdfs(server->pdf_folder).empty() && Jobs().empty(); },
                      std::chrono::seconds(60)))
      << "no PDF; jobs: " << Jobs() << "\nlog: " << server->Log();
  ExpectInkedFirstPage(Pdfs(server->pdf_folder).front());
}

TEST_F(PrinterCupsTest, QueueNotAcceptingIsNotReady) {
  ASSERT_EQ(RunProgram({"cupsreject", server->queue}).exit_code, 0);
  const auto run = RunCandidate({"key Esc"});
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(Count(run.transcript, kNotReady), 1u) << run.transcript;
}

}  // namespace
}  // namespace kv
