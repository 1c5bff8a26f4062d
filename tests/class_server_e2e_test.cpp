// The class server as a class meets it: kvalitor --display=web with seats
// reached from real browsers and the monitor, and the same server probed by
// clients that misbehave.
#include <gtest/gtest.h>
#include <signal.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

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
#include "tests/support/x_display.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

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
  Addresses Start(int seats, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> argv = {KV_KVALITOR_BINARY, "--display=web", "--listen=127.0.0.1:0",
                                     "--seats=" + std::to_string(seats)};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back("kvalconf");
    server_ = std::make_unique<kv::testing::BackgroundProcess>(
        argv, folder_, kv::testing::Environment{}, folder_ / "server.log");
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
  for (std::size_t i = 0; i < canvas->pixels.size(); ++i) differing += canvas->pixels[i] != snapshot->pixels[i];
  EXPECT_LE(differing, 8 * 2) << "more than the cursor differs";
}

struct HttpAnswer {
  std::string status;
  std::string body;
};

HttpAnswer HttpGet(int port, const std::string& target, const std::string& authorization = "") {
  net::io_context io;
  beast::tcp_stream stream(io);
  stream.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)));
  http::request<http::empty_body> request{http::verb::get, target, 11};
  request.set(http::field::host, "127.0.0.1");
  if (!authorization.empty()) request.set(http::field::authorization, authorization);
  http::write(stream, request);
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  http::read(stream, buffer, response);
  return {std::to_string(response.result_int()), response.body()};
}

std::string HttpStatus(int port, const std::string& target, const std::string& authorization = "") {
  return HttpGet(port, target, authorization).status;
}

TEST_F(ClassServerTest, ATokenOpensItsSeatOnlyAndAMisbehavingClientIsDroppedAlone) {
  const Addresses addresses = Start(2);
  ASSERT_EQ(addresses.seats.size(), 2u) << kv::testing::files::ReadBytes(folder_ / "server.log");
  const std::string seat1 = "Bearer " + Token(addresses.seats[0]);
  EXPECT_EQ(HttpStatus(addresses.port, "/seat/1/"), "403");
  EXPECT_EQ(HttpStatus(addresses.port, "/seat/1/", "Bearer 0123456789abcdef0123456789abcdef"), "403");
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
  const HttpAnswer qr = HttpGet(addresses.port, "/monitor/qr/2.svg", monitor);
  ASSERT_EQ(qr.status, "200");
  kv::testing::files::WriteBytes(folder_ / "seat2.svg", qr.body);
  ASSERT_EQ(kv::testing::RunProgram({"rsvg-convert", "-o", "seat2.png", "seat2.svg"}, folder_).exit_code, 0);
  const auto read = kv::testing::RunProgram({"zbarimg", "--quiet", "--raw", "seat2.png"}, folder_);
  // zbarimg may say on stderr that it has no D-Bus; the code is its last line.
  EXPECT_TRUE(read.output.ends_with("\n" + addresses.seats[1] + "\n") ||
              read.output == addresses.seats[1] + "\n")
      << read.output;

  // Two connections to seat 1: an oversized message closes its own.
  const auto open = [&](const std::string& path, const std::string& authorization) {
    auto io = std::make_shared<net::io_context>();
    auto socket = std::make_shared<websocket::stream<tcp::socket>>(*io);
    socket->next_layer().connect(
        tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(addresses.port)));
    socket->set_option(websocket::stream_base::decorator(
        [authorization](websocket::request_type& r) { r.set(http::field::authorization, authorization); }));
    socket->handshake("127.0.0.1", path);
    return std::make_pair(io, socket);
  };
  EXPECT_THROW(open("/seat/2/socket", seat1), beast::system_error);
  EXPECT_THROW(open("/monitor/socket", seat1), beast::system_error);
  auto [io_a, a] = open("/seat/1/socket", seat1);
  auto [io_b, b] = open("/seat/1/socket", seat1);
  beast::flat_buffer buffer;
  a->read(buffer);  // which connection controls
  buffer.consume(buffer.size());
  a->read(buffer);  // the whole screen
  EXPECT_EQ(static_cast<const char*>(buffer.data().data())[0], 'S');
  b->write(net::buffer(std::string(5000, 'k')));
  beast::error_code error;
  for (int i = 0; i < 20 && !error; ++i) {
    buffer.consume(buffer.size());
    b->read(buffer, error);
  }
  EXPECT_TRUE(error) << "the oversized message must close that connection";
  // A seat serves a few browsers at once, no more.
  std::vector<std::pair<std::shared_ptr<net::io_context>,
                        std::shared_ptr<websocket::stream<tcp::socket>>>>
      crowd;
  const std::string seat2 = "Bearer " + Token(addresses.seats[1]);
  for (int i = 0; i < 9; ++i) crowd.push_back(open("/seat/2/socket", seat2));
  int closed = 0;
  for (auto& [crowd_io, member] : crowd) {
    beast::flat_buffer first;
    beast::error_code failed;
    member->read(first, failed);
    closed += failed ? 1 : 0;
  }
  EXPECT_EQ(closed, 1) << "the ninth browser of a seat is closed";
  // The other connection types on: the seat answers with its screen.
  a->write(net::buffer(std::string("k\t1\tDigit1\t")));
  buffer.consume(buffer.size());
  a->read(buffer);
  EXPECT_EQ(static_cast<const char*>(buffer.data().data())[0], 'S');
}

// HTTPS and WSS for a school network: a self-signed certificate made here.
TEST_F(ClassServerTest, WithACertificateTheSeatsAreServedOverTls) {
  ASSERT_EQ(kv::testing::RunProgram({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                                     "-keyout", "key.pem", "-out", "cert.pem", "-days", "2",
                                     "-subj", "/CN=127.0.0.1", "-addext",
                                     "subjectAltName=IP:127.0.0.1"},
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
  const auto client = kv::testing::RunProgram({"/usr/bin/python3", "-c", script, addresses.seats[0]},
                                              folder_, {}, std::chrono::seconds(60));
  EXPECT_EQ(client.exit_code, 0) << client.output;
  EXPECT_NE(client.output.find("page 200 text/html"), std::string::npos) << client.output;
  EXPECT_NE(client.output.find("hello {\"seat\":1,\"controls\":true}"), std::string::npos)
      << client.output;
  EXPECT_NE(client.output.find("screen b'S'"), std::string::npos) << client.output;
  EXPECT_NE(client.output.find("plain refused"), std::string::npos) << client.output;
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
