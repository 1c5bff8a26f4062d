// SPDX-License-Identifier: Apache-2.0
// The class server as a class meets it: kvalitor --display=web with seats
// reached from real browsers and the monitor, and the same server probed by
// clients that misbehave.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <boost/system/system_error.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/config_writer.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/png_image.h"
#include "tests/support/station_files.h"
#include "tests/support/station_run.h"
#include "tests/support/web_client.h"
#include "tests/support/x_display.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

struct Addresses {
  std::string monitor;
  std::vector<std::string> seats;
  int port = 0;
};

// A station folder of two one-region tasks, and the server on a free port
// of 127.0.0.1 with `seats` seats.
class ClassServerTest : public ::testing::Test {
 protected:
  ClassServerTest() : folder_(kv::testing::MakeTempFolder()) {
    kv::testing::WriteOneRegionLibrary(folder_ / "lib.tsk", 2);
    kv::testing::WriteConfigFile(
        folder_ / "kvalconf",
        {"LibName\tlib.tsk", "ManyTask\t2", "Mark3\t1", "Mark4\t1", "Mark5\t2", "TotalTime\t600",
         "TaskTime\t60", "ShowTime\t1", "Persons\t", "Output\tresults.res", "Show-Yes\t1"});
  }
  ~ClassServerTest() override {
    Stop();
    fs::remove_all(folder_);
  }

  // The addresses the server printed, once it has printed them all.
  Addresses Start(int seats, const std::vector<std::string>& extra = {},
                  const fs::path& started_in = {}) {
    std::vector<std::string> argv = {KV_KVALITOR_BINARY, "--display=web", "--listen=127.0.0.1:0",
                                     "--seats=" + std::to_string(seats)};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back("kvalconf");
    server_ = std::make_unique<kv::testing::BackgroundProcess>(
        argv, started_in.empty() ? folder_ : started_in, kv::testing::Environment{},
        folder_ / "server.log");
    Addresses addresses;
    const std::regex seat_line(R"(^seat (\d+): (\S+)$)");
    for (int tries = 0; tries < 200 && static_cast<int>(addresses.seats.size()) < seats; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      addresses = {};
      std::istringstream log(kv::testing::files::ReadBytes(folder_ / "server.log"));
      for (std::string line; std::getline(log, line);) {
        std::smatch match;
        if (line.starts_with("monitor: ")) addresses.monitor = line.substr(9);
        if (std::regex_match(line, match, seat_line)) addresses.seats.push_back(match[2]);
      }
    }
    std::smatch port;
    if (std::regex_search(addresses.monitor, port, std::regex(R"(:(\d+)/)"))) {
      addresses.port = std::stoi(port[1]);
    }
    return addresses;
  }

  void Stop() {
    if (!server_ || !server_->Running()) return;
    ::kill(server_->pid(), SIGTERM);
    server_->Wait(std::chrono::seconds(20));
  }

  static std::string Token(const std::string& address) {
    return address.substr(address.find("token=") + 6);
  }

  fs::path folder_;
  std::unique_ptr<kv::testing::BackgroundProcess> server_;
};

TEST_F(ClassServerTest, TwoSeatsInBrowsersSitTestsWhileTheMonitorWatches) {
  const Addresses addresses = Start(2);
  ASSERT_EQ(addresses.seats.size(), 2u) << kv::testing::files::ReadBytes(folder_ / "server.log");
  const fs::path seen = folder_ / "seen";
  fs::create_directory(seen);
  const auto browser = kv::testing::RunProgram(
      {"/usr/bin/python3", std::string(KV_TESTS_DIR) + "/web/class_server_browser.py",
       addresses.monitor, addresses.seats[0], addresses.seats[1], seen.string()},
      folder_, {}, std::chrono::seconds(180));
  ASSERT_EQ(browser.exit_code, 0) << browser.output;

  // The monitor showed each candidate with the mark.
  const std::string monitor = kv::testing::files::ReadBytes(seen / "monitor.json");
  EXPECT_NE(monitor.find("\"candidate\": \"Иванов\""), std::string::npos) << monitor;
  EXPECT_NE(monitor.find("\"candidate\": \"Петрова\""), std::string::npos) << monitor;
  EXPECT_NE(monitor.find("\"mark\": \"5\""), std::string::npos) << monitor;
  EXPECT_NE(monitor.find("\"lesson\": [\"Петрова\", \"Иванов\"]"), std::string::npos)
      << "the newest table first: " << monitor;

  // Both tables are in the results file, each once, 2 of 2: the reload in
  // the middle of a task lost nothing.
  Stop();
  const auto results = kv::testing::RunProgram(
      {KV_KVALTOOL_BINARY, "results", (folder_ / "results.res").string()}, folder_);
  EXPECT_EQ(results.exit_code, 0) << results.output;
  for (const char* name : {"Иванов", "Петрова"}) {
    EXPECT_NE(results.output.find(name), std::string::npos) << results.output;
  }
  EXPECT_EQ(kv::testing::files::Count(results.output, "2 of 2") +
                kv::testing::files::Count(results.output, "2 из 2"),
            2u)
      << results.output;

  // The seat's canvas is the station's screen pixel for pixel, as the
  // headless station snaps it; only the text cursor blinks.
  const fs::path snaps = folder_ / "snaps";
  fs::create_directory(snaps);
  kv::testing::RunStation(folder_, {"snap prompt", "key Esc"}, {"--snapshots=" + snaps.string()});
  const auto canvas = kv::testing::ReadPng(seen / "seat_prompt.png");
  const auto snapshot = kv::testing::ReadPng(snaps / "prompt.png");
  ASSERT_TRUE(canvas && snapshot);
  ASSERT_EQ(canvas->width, snapshot->width);
  ASSERT_EQ(canvas->height, snapshot->height);
  int differing = 0;
  for (std::size_t i = 0; i < canvas->pixels.size(); ++i)
    differing += canvas->pixels[i] != snapshot->pixels[i];
  EXPECT_LE(differing, 8 * 2) << "more than the cursor differs";
}

std::string HttpStatus(int port, const std::string& target, const std::string& authorization = "") {
  kv::testing::HeaderFields fields;
  if (!authorization.empty()) fields.emplace_back("Authorization", authorization);
  return std::to_string(
      kv::testing::HttpGet(static_cast<unsigned short>(port), target, fields).status);
}

TEST_F(ClassServerTest, ATokenOpensItsSeatOnlyAndAMisbehavingClientIsDroppedAlone) {
  const Addresses addresses = Start(2);
  ASSERT_EQ(addresses.seats.size(), 2u) << kv::testing::files::ReadBytes(folder_ / "server.log");
  const std::string seat1 = "Bearer " + Token(addresses.seats[0]);
  EXPECT_EQ(HttpStatus(addresses.port, "/seat/1/"), "403");
  EXPECT_EQ(HttpStatus(addresses.port, "/seat/1/", "Bearer 0123456789abcdef0123456789abcdef"),
            "403");
  EXPECT_EQ(HttpStatus(addresses.port, "/seat/1/", seat1), "200");
  EXPECT_EQ(HttpStatus(addresses.port, "/seat/2/", seat1), "403");
  EXPECT_EQ(HttpStatus(addresses.port, "/monitor/", seat1), "403");
  EXPECT_EQ(HttpStatus(addresses.port, "/monitor/seats", seat1), "403");
  EXPECT_EQ(HttpStatus(addresses.port, "/seat/1/?token=" + Token(addresses.seats[1])), "403");

  // The teacher's printed list: each seat's address as a QR code that a
  // phone reads back.
  EXPECT_EQ(HttpStatus(addresses.port, "/monitor/qr/1.svg", seat1), "403");
  const std::string monitor = "Bearer " + Token(addresses.monitor);
  EXPECT_EQ(HttpStatus(addresses.port, "/monitor/qr/3.svg", monitor), "404");
  const kv::testing::HttpAnswer qr =
      kv::testing::HttpGet(static_cast<unsigned short>(addresses.port), "/monitor/qr/2.svg",
                           {{"Authorization", monitor}});
  ASSERT_EQ(qr.status, 200u);
  kv::testing::files::WriteBytes(folder_ / "seat2.svg", qr.body);
  ASSERT_EQ(
      kv::testing::RunProgram({"rsvg-convert", "-o", "seat2.png", "seat2.svg"}, folder_).exit_code,
      0);
  const auto read = kv::testing::RunProgram({"zbarimg", "--quiet", "--raw", "seat2.png"}, folder_);
  // zbarimg may say on stderr that it has no D-Bus; the code is its last line.
  EXPECT_TRUE(read.output.ends_with("\n" + addresses.seats[1] + "\n") ||
              read.output == addresses.seats[1] + "\n")
      << read.output;

  // Two connections to seat 1: an oversized message closes its own.
  using kv::testing::WebSocketClient;
  const auto port = static_cast<unsigned short>(addresses.port);
  const kv::testing::HeaderFields as_seat1 = {{"Authorization", seat1}};
  EXPECT_THROW(WebSocketClient(port, "/seat/2/socket", as_seat1), boost::system::system_error);
  EXPECT_THROW(WebSocketClient(port, "/monitor/socket", as_seat1), boost::system::system_error);
  WebSocketClient a(port, "/seat/1/socket", as_seat1);
  WebSocketClient b(port, "/seat/1/socket", as_seat1);
  EXPECT_EQ(a.NextText(), "{\"seat\":1,\"controls\":true}");
  EXPECT_EQ(a.Next(), "S");  // the whole screen
  b.Send(std::string(5000, 'k'));
  bool closed = false;
  for (int i = 0; i < 50 && !closed; ++i) closed = b.Next(std::chrono::seconds(5)).empty();
  EXPECT_TRUE(closed) << "the oversized message must close that connection";
  // A seat serves a few browsers at once, no more.
  std::vector<std::unique_ptr<WebSocketClient>> crowd;
  const kv::testing::HeaderFields as_seat2 = {
      {"Authorization", "Bearer " + Token(addresses.seats[1])}};
  for (int i = 0; i < 9; ++i)
    crowd.push_back(std::make_unique<WebSocketClient>(port, "/seat/2/socket", as_seat2));
  int refused = 0;
  for (auto& member : crowd) refused += member->Next().empty() ? 1 : 0;
  EXPECT_EQ(refused, 1) << "the ninth browser of a seat is closed";
  // The other connection types on: the seat answers with its screen.
  a.Send("k\t1\tDigit1\t");
  std::string answer;
  for (int i = 0; i < 20 && answer != "S"; ++i) answer = a.Next();
  EXPECT_EQ(answer, "S");
}

// HTTPS and WSS for a school network: a self-signed certificate made here.
TEST_F(ClassServerTest, WithACertificateTheSeatsAreServedOverTls) {
  ASSERT_EQ(
      kv::testing::RunProgram({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                               "-keyout", "key.pem", "-out", "cert.pem", "-days", "2", "-subj",
                               "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
                              folder_)
          .exit_code,
      0);
  const Addresses addresses = Start(1, {"--tls-cert=cert.pem", "--tls-key=key.pem"});
  ASSERT_EQ(addresses.seats.size(), 1u) << kv::testing::files::ReadBytes(folder_ / "server.log");
  EXPECT_TRUE(addresses.seats[0].starts_with("https://127.0.0.1:")) << addresses.seats[0];
  // The page over HTTPS, its socket over WSS with the screen on it; plain
  // HTTP on that port gets nothing.
  const std::string script = R"(
import asyncio, ssl, sys, urllib.request, urllib.parse, websockets
seat = sys.argv[1]
token = urllib.parse.parse_qs(urllib.parse.urlparse(seat).query)["token"][0]
host = urllib.parse.urlparse(seat).netloc
context = ssl.create_default_context(cafile="cert.pem")
page = urllib.request.urlopen(urllib.request.Request("https://" + host + "/seat/1/",
                              headers={"Authorization": "Bearer " + token}), context=context)
print("page", page.status, page.headers["Content-Type"])
async def socket():
    async with websockets.connect("wss://" + host + "/seat/1/socket", ssl=context,
                                  extra_headers={"Authorization": "Bearer " + token}) as s:
        print("hello", await s.recv())
        print("screen", (await s.recv())[:1])
asyncio.run(socket())
try:
    urllib.request.urlopen("http://" + host + "/seat/1/", timeout=5)
    print("plain answered")
except Exception:
    print("plain refused")
)";
  const auto client =
      kv::testing::RunProgram({"/usr/bin/python3", "-c", script, addresses.seats[0]}, folder_, {},
                              std::chrono::seconds(60));
  EXPECT_EQ(client.exit_code, 0) << client.output;
  EXPECT_NE(client.output.find("page 200 text/html"), std::string::npos) << client.output;
  EXPECT_NE(client.output.find("hello {\"seat\":1,\"controls\":true}"), std::string::npos)
      << client.output;
  EXPECT_NE(client.output.find("screen b'S'"), std::string::npos) << client.output;
  EXPECT_NE(client.output.find("plain refused"), std::string::npos) << client.output;
}

// The seat's first browser types; a second browser (another session of the
// same printed address) only watches until the teacher gives it the seat.
TEST_F(ClassServerTest, ASecondBrowserWatchesUntilTheTeacherGivesItTheSeat) {
  const Addresses addresses = Start(1);
  ASSERT_EQ(addresses.seats.size(), 1u) << kv::testing::files::ReadBytes(folder_ / "server.log");
  using kv::testing::WebSocketClient;
  const auto port = static_cast<unsigned short>(addresses.port);
  // A browser's session: the printed address opened, its cookie kept.
  const auto session = [&] {
    const std::string cookie =
        kv::testing::HttpGet(port, "/seat/1/?token=" + Token(addresses.seats[0])).set_cookie;
    return kv::testing::HeaderFields{{"Cookie", cookie.substr(0, cookie.find(';'))}};
  };
  WebSocketClient pupil(port, "/seat/1/socket", session());
  EXPECT_EQ(pupil.NextText(), "{\"seat\":1,\"controls\":true}");
  WebSocketClient other(port, "/seat/1/socket", session());
  EXPECT_EQ(other.NextText(), "{\"seat\":1,\"controls\":false}");
  const auto type = [](WebSocketClient& socket, const std::string& key, const std::string& code) {
    socket.Send("k\t" + key + "\t" + code + "\t");
  };
  type(other, "7", "Digit7");  // a watcher's key: it must not reach the seat

  WebSocketClient teacher(port, "/monitor/socket?screens=no",
                          {{"Authorization", "Bearer " + Token(addresses.monitor)}});
  teacher.NextText();
  teacher.Send("give 1");
  EXPECT_EQ(other.NextText(), "{\"controls\":true}");
  EXPECT_EQ(pupil.NextText(), "{\"controls\":false}");

  // A text message that is no UTF-8 breaks the protocol: that connection
  // is closed, the others stay.
  pupil.Send("k\t\xff\xfe\tKeyA\t");
  bool ended = false;
  for (int i = 0; i < 200 && !ended; ++i) ended = pupil.Next(std::chrono::seconds(5)).empty();
  EXPECT_TRUE(ended);

  // The seat's new browser identifies a candidate: number 8, not 78.
  for (const auto& [key, code] :
       std::vector<std::pair<std::string, std::string>>{{"8", "Digit8"},
                                                        {"Enter", "Enter"},
                                                        {"B", "KeyB"},
                                                        {"Enter", "Enter"},
                                                        {"Escape", "Escape"}}) {
    type(other, key, code);
  }
  std::string status;
  for (int i = 0; i < 100 && status.find("\"state\":\"testing\"") == std::string::npos; ++i) {
    status = teacher.NextText();
  }
  EXPECT_NE(status.find("\"number\":8,"), std::string::npos) << status;
  EXPECT_NE(status.find("\"candidate\":\"B\""), std::string::npos) << status;
}

// A class of 100 at once: every seat sits a whole test by script over its
// WebSocket; then, in a second round, 10 seat processes are killed with
// SIGKILL in the middle of a task while the others sit theirs.
TEST_F(ClassServerTest, AHundredSeatsAtOnceAndTenKilledMidTest) {
  constexpr int kSeats = 100;
  const Addresses addresses = Start(kSeats);
  ASSERT_EQ(addresses.seats.size(), static_cast<std::size_t>(kSeats))
      << kv::testing::files::ReadBytes(folder_ / "server.log");
  std::string seats;
  for (const std::string& seat : addresses.seats) seats += seat + "\n";
  kv::testing::files::WriteBytes(folder_ / "seats.txt", seats);
  const auto load = kv::testing::RunProgram(
      {"/usr/bin/python3", std::string(KV_TESTS_DIR) + "/web/class_server_load.py",
       addresses.monitor, (folder_ / "seats.txt").string(), "10"},
      folder_, {}, std::chrono::seconds(600));
  ASSERT_EQ(load.exit_code, 0) << load.output;
  std::cout << load.output;
  EXPECT_NE(load.output.find("\"seat_processes\": 100"), std::string::npos) << load.output;
  Stop();

  // 100 tables of the first round and 90 of the second, each once, none
  // cut: the killed seats' tests are lost, nobody else's.
  const auto csv = kv::testing::RunProgram(
      {KV_KVALTOOL_BINARY, "results", "--csv", (folder_ / "results.res").string()}, folder_);
  ASSERT_EQ(csv.exit_code, 0) << csv.output;
  std::map<int, int> rows_of;
  std::istringstream lines(csv.output);
  const std::regex row(R"(^(\d+),)");
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_search(line, match, row)) ++rows_of[std::stoi(match[1])];
  }
  int first_round = 0;
  int second_round = 0;
  for (const auto& [number, rows] : rows_of) {
    EXPECT_EQ(rows, 2) << "candidate " << number << ": one table of two tasks";
    (number < 2000 ? first_round : second_round) += 1;
  }
  EXPECT_EQ(first_round, kSeats);
  EXPECT_EQ(second_round, kSeats - 10);
}

}  // namespace
}  // namespace kv
