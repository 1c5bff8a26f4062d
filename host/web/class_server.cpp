// SPDX-License-Identifier: Apache-2.0
#include "host/web/class_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// Boost 1.74's Asio uses std::exchange without including <utility>, and
// sorted includes would put <utility> after Boost's.
// clang-format off
#include <utility>
// clang-format on

#include <array>
#include <boost/asio.hpp>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/exit_status.h"
#include "common/json_text.h"
#include "host/web/browser_keys.h"
#include "host/web/qr_code.h"
#include "host/web/seat_channel.h"
#include "results/lab_state.h"
#include "web/access.h"
#include "web/http_server.h"
#include "web/lesson_pages.h"
#include "web/router.h"
#include "web/static_files.h"

namespace kv::web::embedded {
// Runs a class of seats: each seat is a child process joined to the server by a socket pair, and
// browsers reach it through web sockets. Screen packets from a child update the server's copy of
// its picture and go on to browsers and monitors; keys go back from the connections that control
// the seat. Run makes the tokens and seats, then the routes, then listens, and starts the children
// last before entering the event loop. The handlers share the seats and the lists of connections.
// An ended child is reaped and started again until a signal begins the shutdown.
extern const std::span<const StaticFile> kClassPages;
}  // namespace kv::web::embedded

namespace kv::host {

namespace {

namespace net = boost::asio;
using SeatSocket = net::generic::seq_packet_protocol::socket;

// A seat that ends is started again after this pause, so one that cannot
// start at all does not spin.
constexpr std::chrono::milliseconds kRestartPause{1000};
// How long seats may take to write their tables once asked to end.
constexpr std::chrono::seconds kSeatsEndWithin{12};
// Browsers a seat serves at once (its own, a reload's, a few watching); one
// more is closed as it opens.
constexpr std::size_t kConnectionsPerSeat = 8;

// Host options a seat must not get: the server's own, and the displays'.
bool IsServerOption(const std::string& argument) {
  // Options are matched by their whole name or by the name and "=": "--seats=4" is dropped, while
  // an option that merely begins with the same letters is passed on to the seat.
  for (const char* name : {"--display", "--listen", "--seats", "--seat-channel", "--keys",
                           "--fullscreen", "--scale", "--terminal-graphics", "--snapshots",
                           "--transcript", "--kiosk", "--tls-cert", "--tls-key", "--status"}) {
    const std::string prefix(name);
    if (argument == prefix || argument.starts_with(prefix + "=")) return true;
  }
  return false;
}

web::ServerOptions ServerOptionsOf(const HostOptions& options) {
  web::ServerOptions server;
  server.address = options.listen_address;
  server.port = options.listen_port;
  server.tls_certificate = options.tls_certificate;
  server.tls_key = options.tls_key;
  return server;
}

// One seat across all its restarts: the token, the picture and the browser connections stay, while
// pid and channel change with each process. Handlers hold references to it, so it must not move in
// memory.
struct Seat {
  int number = 0;  // from 1
  std::string token;
  // -1 while no process runs; ReapChildren, the restart timer and Shutdown go by this.
  pid_t pid = -1;
  std::unique_ptr<SeatSocket> channel;
  // One receive is pending on it at a time, and the packet is used up before the next receive
  // begins.
  std::array<char, seat::kMaxPacketBytes + 64> packet{};
  net::socket_base::message_flags received_flags = 0;
  seat::IndexedScreen screen;
  // The browser session that controls the seat, and its open connections;
  // every other connection only watches.
  std::string controller;
  std::vector<std::shared_ptr<web::SocketPeer>> controlling;
  // The session is kept beside each connection so that a "give" can move all the connections of
  // one session together.
  std::vector<std::pair<std::string, std::shared_ptr<web::SocketPeer>>> watching;
  int starts = 0;
  std::string status = "{}";  // the station's, as JSON
};

// Owns the seats, the web server and the handlers that join them. The handlers capture this object
// and its seats by address, so it has to outlive the event loop.
class ClassServer {
 public:
  ClassServer(const HostOptions& options, std::string program_path)
      : options_(options),
        program_path_(std::move(program_path)),
        server_(ServerOptionsOf(options), access_, router_),
        signals_(server_.io(), SIGTERM, SIGHUP),
        children_(server_.io(), SIGCHLD) {}

  int Run();

 private:
  void AddRoutes();
  void StartSeat(Seat& seat);
  void ReadSeat(Seat& seat);
  void SeatPacket(Seat& seat, std::string_view packet);
  void ReapChildren();
  void WatchChildren();
  void Shutdown();
  void SendToSeat(Seat& seat, const std::string& packet);
  web::SocketHandlers OpenSeatSocket(Seat& seat, const web::Request& request,
                                     const std::shared_ptr<web::SocketPeer>& peer);
  web::SocketHandlers OpenMonitorSocket(const web::Request& request,
                                        const std::shared_ptr<web::SocketPeer>& peer);
  std::string SeatList() const;
  void BroadcastSeats();
  void WatchLesson();
  std::string LessonMessage() const { return "{\"lesson\":" + lesson_.json() + "}"; }
  std::string Address(const std::string& path, const std::string& token) const;

  // Held by reference: a restart reads the arguments again, so the caller's options must live as
  // long as the server.
  const HostOptions& options_;
  std::string program_path_;
  // Members are built in the order of declaration: the server is given the access list and the
  // router, and the signal sets and timers need the server's event loop.
  web::Access access_;
  web::Router router_;
  web::HttpServer server_;
  net::signal_set signals_;
  net::signal_set children_;
  // Seat N is at index N - 1. Pointers keep each seat at a fixed address, which the routes and
  // handlers rely on.
  std::vector<std::unique_ptr<Seat>> seats_;
  std::string monitor_token_;
  std::vector<std::shared_ptr<web::SocketPeer>> monitors_;
  std::vector<std::shared_ptr<web::SocketPeer>> state_monitors_;  // no screens
  // The lesson's tables from the station folder's results files.
  results::LabState lesson_{{std::filesystem::current_path()}};
  std::unique_ptr<net::steady_timer> lesson_timer_;
  bool stopping_ = false;
};

// For the path "/seat/2/" the result is the server's origin, then "/seat/2/?token=" and the token;
// the token is added as it is, without URL escaping.
std::string ClassServer::Address(const std::string& path, const std::string& token) const {
  return server_.Origin() + path + "?token=" + token;
}

// Starts the seat's process and its reading. The seat must have no running process: Run calls this
// once for each seat, and later calls come from the restart timer, which checks the pid first.
void ClassServer::StartSeat(Seat& seat) {
  int pair[2] = {-1, -1};
  // SOCK_SEQPACKET keeps packet boundaries, so one receive gives one packet. Close-on-exec keeps
  // the server's ends out of the other seats; the child gets its own end as descriptor 3.
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
    std::cerr << "kvalitor: seat " << seat.number << ": no socket pair: " << std::strerror(errno)
              << "\n";
    return;
  }
  std::vector<std::string> arguments = {program_path_};
  for (const std::string& argument : options_.host_arguments) {
    if (!IsServerOption(argument)) arguments.push_back(argument);
  }
  // The seat's display options come after the passed ones, and "--" parts them from the program's
  // own arguments, which are not filtered.
  arguments.insert(arguments.end(), {"--display=seat", "--seat-channel=3", "--kiosk", "--"});
  arguments.insert(arguments.end(), options_.program_arguments.begin(),
                   options_.program_arguments.end());
  // The pointers lead into the strings of arguments, so that list must not change from here on. It
  // is all built before the fork, which leaves the child little more than system calls to make
  // before exec.
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    std::cerr << "kvalitor: seat " << seat.number << ": cannot start: " << std::strerror(errno)
              << "\n";
    ::close(pair[0]);
    ::close(pair[1]);
    return;
  }
  if (pid == 0) {
    // The seat ends with the server, however the server ends.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    ::dup2(pair[1], 3);
    // Standard input becomes /dev/null, so a seat does not compete for what is typed at the
    // server's terminal.
    const int null = ::open("/dev/null", O_RDONLY);
    if (null >= 0) ::dup2(null, 0);
    // A blocked signal mask survives exec, so it is emptied here; otherwise a seat could inherit a
    // blocked SIGTERM and not hear the request to end.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pair[1]);
  // From here ReapChildren can find the seat by its process, and the server keeps just its own end
  // of the pair.
  seat.pid = pid;
  ++seat.starts;
  seat.channel = std::make_unique<SeatSocket>(
      server_.io(), net::generic::seq_packet_protocol(AF_UNIX, SOCK_SEQPACKET), pair[0]);
  ReadSeat(seat);
}

// Receives one packet and then calls itself again, so packets are handled in the order the seat
// sent them.
void ClassServer::ReadSeat(Seat& seat) {
  // The handler compares this pointer with the current channel, since ReapChildren may have
  // dropped the channel while the receive was pending.
  SeatSocket* channel = seat.channel.get();
  channel->async_receive(net::buffer(seat.packet), seat.received_flags,
                         [this, &seat, channel](boost::system::error_code error, std::size_t n) {
                           if (seat.channel.get() != channel) return;  // a seat started since
                           // Only the channel is dropped here. Starting the seat again is left to
                           // ReapChildren, which knows that the process has ended.
                           if (error || n == 0) {
                             seat.channel.reset();
                             return;
                           }
                           SeatPacket(seat, std::string_view(seat.packet.data(), n));
                           ReadSeat(seat);
                         });
}

// What the seat sends goes on to every browser of the seat and to the
// monitors, as it came: the browsers draw the same packets.
void ClassServer::SeatPacket(Seat& seat, std::string_view packet) {
  if (packet.empty()) return;
  if (packet[0] == seat::kScreen) {
    // A packet that does not fit the format goes to nobody, so the browsers' pictures stay in step
    // with the copy that newcomers are sent.
    if (!seat.screen.Apply(packet)) return;
    const std::string bytes(packet);
    for (const auto& peer : seat.controlling) peer->SendBinary(bytes);
    for (const auto& [session, peer] : seat.watching) peer->SendBinary(bytes);
    // Monitors receive the screens of all seats on one connection, so two bytes with the seat's
    // number, low byte first, go in front: seat 3 gives 3, 0 and seat 258 gives 2, 1.
    std::string tagged(2, '\0');
    tagged[0] = static_cast<char>(seat.number & 0xFF);
    tagged[1] = static_cast<char>(seat.number >> 8);
    tagged += bytes;
    for (const auto& monitor : monitors_) monitor->SendBinary(tagged);
  } else if (packet[0] == seat::kStatus) {
    // Kept for SeatList, so a monitor that connects later also sees the last status. The text goes
    // into the JSON as it came, so a seat has to send a valid JSON value.
    seat.status = std::string(packet.substr(1));
    const std::string message =
        "{\"seat\":" + std::to_string(seat.number) + ",\"status\":" + seat.status + "}";
    for (const auto& monitor : monitors_) monitor->SendText(message);
    for (const auto& monitor : state_monitors_) monitor->SendText(message);
  }
}

void ClassServer::SendToSeat(Seat& seat, const std::string& packet) {
  // Between a seat's end and its restart there is no channel, and keys typed then are dropped.
  if (!seat.channel) return;
  // A seat that takes no more keys for now loses this one, as a full
  // keyboard buffer would.
  ::send(seat.channel->native_handle(), packet.data(), packet.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

// Sorts a new connection into controlling or watching by its session, tells it which, and sends it
// the present picture.
web::SocketHandlers ClassServer::OpenSeatSocket(Seat& seat, const web::Request& request,
                                                const std::shared_ptr<web::SocketPeer>& peer) {
  // Both lists count towards the limit: with two controlling and six watching connections, the
  // next one is closed and gets no handlers.
  if (seat.controlling.size() + seat.watching.size() >= kConnectionsPerSeat) {
    peer->Close();
    return {};
  }
  const std::string session = request.session;
  // The controller is not cleared when its connections close, so the same session gets control
  // back after a reload, even if others have been watching meanwhile.
  if (seat.controller.empty()) seat.controller = session;
  const bool controls = session == seat.controller;
  if (controls) {
    seat.controlling.push_back(peer);
  } else {
    seat.watching.emplace_back(session, peer);
  }
  peer->SendText(std::string("{\"seat\":") + std::to_string(seat.number) +
                 ",\"controls\":" + (controls ? "true" : "false") + "}");
  // The whole picture comes first, because later packets may carry only the changed runs.
  for (const std::string& packet : seat.screen.Whole()) peer->SendBinary(packet);
  // The handlers use this pointer only to recognise the connection in the lists, not to reach it.
  web::SocketPeer* raw = peer.get();
  web::SocketHandlers handlers;
  handlers.on_message = [this, &seat, raw](std::string_view message, bool binary) {
    if (binary) return;
    // Only the controlling session's open connections type.
    bool controls = false;
    // Looked up for each message and not remembered from the opening, since a "give" can move the
    // connection from one list to the other at any time.
    for (const auto& peer : seat.controlling) controls = controls || peer.get() == raw;
    if (!controls) return;
    if (const auto key = KeyOfBrowserMessage(message)) SendToSeat(seat, seat::KeyPacket(*key));
  };
  handlers.on_close = [this, &seat, raw] {
    // The connection may have changed lists since it opened, so both are searched.
    std::erase_if(seat.controlling, [raw](const auto& peer) { return peer.get() == raw; });
    std::erase_if(seat.watching, [raw](const auto& entry) { return entry.second.get() == raw; });
    BroadcastSeats();
  };
  BroadcastSeats();
  return handlers;
}

// Builds the list for the monitors, with each seat's full address including its token.
// "controlled" tells whether a controlling connection is open now, not whether the seat has a
// controller session.
std::string ClassServer::SeatList() const {
  std::string list = "{\"seats\":[";
  for (const auto& seat : seats_) {
    // Seats are numbered from 1 in list order, so a comma goes before every seat but the first.
    if (seat->number > 1) list += ",";
    list += "{\"seat\":" + std::to_string(seat->number) + ",\"address\":" +
            text::JsonString(Address("/seat/" + std::to_string(seat->number) + "/", seat->token)) +
            ",\"watchers\":" + std::to_string(seat->watching.size()) +
            ",\"controlled\":" + (seat->controlling.empty() ? "false" : "true") +
            ",\"status\":" + seat->status + "}";
  }
  return list + "]}";
}

void ClassServer::BroadcastSeats() {
  const std::string list = SeatList();
  for (const auto& monitor : monitors_) monitor->SendText(list);
  for (const auto& monitor : state_monitors_) monitor->SendText(list);
}

// A monitor connection gets the seats' screens too, unless it asks for
// their states only (?screens=no, for a program that follows a class).
// The results files are looked at each second; a change goes to every
// monitor page.
void ClassServer::WatchLesson() {
  // Each round sets the timer anew, so a second is counted from the end of the last look, however
  // long that took.
  lesson_timer_->expires_after(std::chrono::seconds(1));
  lesson_timer_->async_wait([this](boost::system::error_code failed) {
    // A cancelled wait or a shutdown ends the chain here, because nothing sets the timer again.
    if (failed || stopping_) return;
    if (lesson_.Refresh()) {
      const std::string message = LessonMessage();
      for (const auto& monitor : monitors_) monitor->SendText(message);
    }
    WatchLesson();
  });
}

// Registers a monitor and brings it up to date: the seat list first, then, if it wants screens,
// the lesson and each seat's whole picture.
web::SocketHandlers ClassServer::OpenMonitorSocket(const web::Request& request,
                                                   const std::shared_ptr<web::SocketPeer>& peer) {
  const auto screens = request.query.find("screens");
  // Only the exact value "no" turns the screens off; a missing or different value leaves them on.
  const bool with_screens = screens == request.query.end() || screens->second != "no";
  (with_screens ? monitors_ : state_monitors_).push_back(peer);
  peer->SendText(SeatList());
  if (with_screens) peer->SendText(LessonMessage());
  for (const auto& seat : seats_) {
    if (!with_screens) break;
    for (const std::string& packet : seat->screen.Whole()) {
      std::string tagged(2, '\0');
      tagged[0] = static_cast<char>(seat->number & 0xFF);
      tagged[1] = static_cast<char>(seat->number >> 8);
      peer->SendBinary(tagged + packet);
    }
  }
  web::SocketPeer* raw = peer.get();
  web::SocketHandlers handlers;
  // "give N": the seat goes to the session that watches it last.
  handlers.on_message = [this](std::string_view message, bool binary) {
    if (binary || !message.starts_with("give ")) return;
    // "give 2" yields 2 and so index 1. Text without a leading number yields 0, which the range
    // check refuses.
    const int number = std::atoi(std::string(message.substr(5)).c_str());
    if (number < 1 || number > static_cast<int>(seats_.size())) return;
    Seat& seat = *seats_[number - 1];
    if (seat.watching.empty()) return;
    // The last entry is the newest watcher. With A controlling and B, then C watching, C's session
    // takes over, and A and B are left watching.
    seat.controller = seat.watching.back().first;
    // Built aside because the old list is still being read, and put in its place once every
    // connection has been sorted.
    std::vector<std::pair<std::string, std::shared_ptr<web::SocketPeer>>> still_watching;
    for (auto& peer : seat.controlling) still_watching.emplace_back("", peer);
    seat.controlling.clear();
    for (auto& [session, peer] : seat.watching) {
      if (session == seat.controller) {
        seat.controlling.push_back(peer);
        peer->SendText("{\"controls\":true}");
      } else {
        still_watching.emplace_back(session, peer);
      }
    }
    for (auto& [session, peer] : still_watching) {
      if (session.empty()) peer->SendText("{\"controls\":false}");
    }
    seat.watching = std::move(still_watching);
    BroadcastSeats();
  };
  handlers.on_close = [this, raw] {
    // A monitor is in one of the two lists; removing it from both saves remembering which.
    std::erase_if(monitors_, [raw](const auto& peer) { return peer.get() == raw; });
    std::erase_if(state_monitors_, [raw](const auto& peer) { return peer.get() == raw; });
  };
  return handlers;
}

// The routes capture references to the seats, so the list must be complete before this runs.
void ClassServer::AddRoutes() {
  web::AddStaticFiles(router_, web::embedded::kClassPages, "");
  web::AddStaticFiles(router_, web::embedded::kLessonPages, "monitor");
  const auto page = [](std::string_view path) {
    return web::StaticFileResponse(web::embedded::kClassPages, path);
  };
  for (const auto& seat_pointer : seats_) {
    Seat& seat = *seat_pointer;
    const std::string base = "/seat/" + std::to_string(seat.number) + "/";
    // This must be the same text that Run grants to the seat's token, or the token would not open
    // its own seat.
    const std::string scope = "seat/" + std::to_string(seat.number);
    router_.Add(
        web::Route{"GET", base, scope, web::kDefaultBodyBytes, [page](const web::Request& request) {
                     // Only the bare address is the page; anything after the last slash is
                     // answered with 404.
                     if (!request.rest.empty()) {
                       return web::Response::Text(404, "Nothing is at this address.\n");
                     }
                     return page("/seat.html");
                   }});
    router_.AddSocket(web::SocketRoute{
        base + "socket", scope, 1024, 100, 8 << 20,
        [this, &seat](const web::Request& request, const std::shared_ptr<web::SocketPeer>& peer) {
          return OpenSeatSocket(seat, request, peer);
        }});
  }
  router_.Add(web::Route{"GET", "/monitor/", "monitor", web::kDefaultBodyBytes,
                         [page](const web::Request& request) {
                           if (!request.rest.empty()) {
                             return web::Response::Text(404, "Nothing is at this address.\n");
                           }
                           return page("/monitor.html");
                         }});
  router_.Add(
      web::Route{"GET", "/monitor/qr/", "monitor", web::kDefaultBodyBytes,
                 [this](const web::Request& request) {
                   // "N.svg": seat N's address as a QR code.
                   const int number = std::atoi(request.rest.c_str());
                   // The name is built again and compared, so only one spelling works: "3.svg" is
                   // accepted, while "03.svg" and "3.svgx" also read as 3 but are refused.
                   if (number < 1 || number > static_cast<int>(seats_.size()) ||
                       request.rest != std::to_string(number) + ".svg") {
                     return web::Response::Text(404, "Nothing is at this address.\n");
                   }
                   const Seat& seat = *seats_[number - 1];
                   return web::Response::Bytes(
                       "image/svg+xml",
                       QrCodeSvg(Address("/seat/" + std::to_string(number) + "/", seat.token)));
                 }});
  router_.Add(web::Route{"GET", "/monitor/seats", "monitor", web::kDefaultBodyBytes,
                         [this](const web::Request&) { return web::Response::Json(SeatList()); }});
  router_.AddSocket(web::SocketRoute{
      "/monitor/socket", "monitor", 1024, 50, 64 << 20,
      [this](const web::Request& request, const std::shared_ptr<web::SocketPeer>& peer) {
        return OpenMonitorSocket(request, peer);
      }});
}

// Takes every child that has ended, since several SIGCHLDs may arrive as one, then plans a restart
// for the seat it belonged to.
void ClassServer::ReapChildren() {
  for (;;) {
    int status = 0;
    const pid_t pid = ::waitpid(-1, &status, WNOHANG);
    if (pid <= 0) return;
    for (auto& seat_pointer : seats_) {
      Seat& seat = *seat_pointer;
      if (seat.pid != pid) continue;
      // Clearing the pid lets the timer start the seat; dropping the channel makes keys vanish
      // instead of going to a dead process.
      seat.pid = -1;
      seat.channel.reset();
      if (stopping_) continue;
      std::cerr << "kvalitor: seat " << seat.number << " ended ("
                << (WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status))
                                      : "signal " + std::to_string(WTERMSIG(status)))
                << "); started again\n";
      // The handler holds a share of the timer, which keeps it alive until it fires; without that
      // the timer would be destroyed here and its wait cancelled.
      auto timer = std::make_shared<net::steady_timer>(server_.io(), kRestartPause);
      timer->async_wait([this, &seat, timer](boost::system::error_code) {
        // Checked again because a shutdown may have begun during the pause.
        if (!stopping_ && seat.pid < 0) StartSeat(seat);
      });
    }
  }
}

void ClassServer::WatchChildren() {
  children_.async_wait([this](boost::system::error_code error, int) {
    if (error) return;
    ReapChildren();
    // A wait serves one signal, so it has to be set again after each.
    WatchChildren();
  });
}

// The seats are asked to end as the operator's SIGTERM asks a station, and
// given the time to write what they finished; then whatever is left is
// stopped.
void ClassServer::Shutdown() {
  // Set before any seat is asked to end, so that neither a restart timer nor the lesson timer
  // carries on.
  stopping_ = true;
  for (auto& seat : seats_) {
    if (seat->pid > 0) ::kill(seat->pid, SIGTERM);
  }
  // One deadline for all the seats together: all were signalled at once, so the wait does not grow
  // with their number.
  const auto deadline = std::chrono::steady_clock::now() + kSeatsEndWithin;
  for (auto& seat : seats_) {
    while (seat->pid > 0) {
      int status = 0;
      const pid_t done = ::waitpid(seat->pid, &status, WNOHANG);
      // ECHILD means there is no such child left to wait for, so the seat counts as ended too.
      if (done == seat->pid || (done < 0 && errno == ECHILD)) {
        seat->pid = -1;
        break;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(seat->pid, SIGKILL);
        ::waitpid(seat->pid, &status, 0);
        seat->pid = -1;
        break;
      }
      ::usleep(20'000);
    }
  }
  // Comes last, when no seat process is left; it lets the event loop in Run return.
  server_.Stop();
}

int ClassServer::Run() {
  monitor_token_ = web::RandomToken();
  access_.Grant(monitor_token_, "monitor", false);
  for (int number = 1; number <= options_.seats; ++number) {
    auto seat = std::make_unique<Seat>();
    seat->number = number;
    seat->token = web::RandomToken();
    access_.Grant(seat->token, "seat/" + std::to_string(number), false);
    seats_.push_back(std::move(seat));
  }
  // Needs the finished seat list, and comes before Listen so that the first request already finds
  // its route.
  AddRoutes();
  // An empty text means success. Listening comes before the seats are started, so a port that
  // cannot be opened leaves no child processes behind.
  const std::string error = server_.Listen();
  if (!error.empty()) {
    std::cerr << "kvalitor: " << error << "\n";
    return common::kExitWrongOption;
  }
  WatchChildren();
  // Read once before anyone can connect, so the first monitor already gets the tables; the result
  // is not needed, as there is nobody to tell.
  lesson_.Refresh();
  lesson_timer_ = std::make_unique<net::steady_timer>(server_.io());
  WatchLesson();
  signals_.async_wait([this](boost::system::error_code failed, int) {
    if (!failed) Shutdown();
  });
  for (auto& seat : seats_) StartSeat(*seat);
  std::cout << "monitor: " << Address("/monitor/", monitor_token_) << "\n";
  for (const auto& seat : seats_) {
    std::cout << "seat " << seat->number << ": "
              << Address("/seat/" + std::to_string(seat->number) + "/", seat->token) << "\n";
  }
  // Flushed before the loop blocks, so that a program reading the output through a pipe gets the
  // addresses at once.
  std::cout.flush();
  server_.Run();
  return 0;
}

}  // namespace

// Blocks until the server ends; options must stay valid until then, as the server keeps a
// reference to them.
int ServeClass(const HostOptions& options, const std::string& program_path) {
  ClassServer server(options, program_path);
  return server.Run();
}

}  // namespace kv::host
