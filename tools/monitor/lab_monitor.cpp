// SPDX-License-Identifier: Apache-2.0
#include "tools/monitor/lab_monitor.h"

// Boost 1.74's Asio uses std::exchange without including <utility>, and
// sorted includes would put <utility> after Boost's.
// clang-format off
#include <utility>
// clang-format on

#include <boost/asio.hpp>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <span>
#include <system_error>

#include "common/json_text.h"
#include "common/messages.h"
#include "results/lab_state.h"
#include "web/access.h"
#include "web/http_server.h"
#include "web/lesson_pages.h"
#include "web/router.h"
#include "web/static_files.h"

namespace kv::web::embedded {
// A const at namespace scope has internal linkage unless declared extern; with it, this names the
// table defined in another source.
extern const std::span<const StaticFile> kLabPages;
}  // namespace kv::web::embedded

namespace kv::tools {

namespace {

namespace fs = std::filesystem;
namespace net = boost::asio;

constexpr std::chrono::milliseconds kLookEvery{500};

}  // namespace

// Blocks until the server stops. The handlers below capture locals of this function by reference,
// which works because they run inside server.Run(), before those locals go.
common::Outcome<void> RunLabMonitor(const LabMonitorOptions& options) {
  for (const fs::path& folder : options.folders) {
    // With an error_code a missing or unreadable folder simply counts as no folder, and no
    // exception is thrown.
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
      return common::Said(text::TrFormat("{1} is not a folder", {folder.string()}));
    }
  }
  results::LabState state(options.folders);
  // The first look comes before serving, so a page that connects at once already gets the state of
  // the folders.
  state.Refresh();
  web::Access access;
  web::Router router;
  web::ServerOptions listen;
  listen.address = options.address;
  listen.port = options.port;
  web::HttpServer server(listen, access, router);
  // A new token is made on each run, so an address from an earlier run does not open this one.
  const std::string token = web::RandomToken();
  access.Grant(token, "lab", false);
  web::AddStaticFiles(router, web::embedded::kLabPages, "lab");
  web::AddStaticFiles(router, web::embedded::kLessonPages, "lab");
  router.Add(web::Route{"GET", "/", "lab", web::kDefaultBodyBytes, [](const web::Request&) {
                          return web::StaticFileResponse(web::embedded::kLabPages, "/lab.html");
                        }});
  router.Add(
      web::Route{"GET", "/lab/state", "lab", web::kDefaultBodyBytes,
                 [&state](const web::Request&) { return web::Response::Json(state.json()); }});
  // The open pages. The shared pointers keep each peer alive until its on_close handler removes
  // it.
  std::vector<std::shared_ptr<web::SocketPeer>> pages;
  router.AddSocket(web::SocketRoute{
      "/lab/socket", "lab", 1024, 20, 16 << 20,
      [&](const web::Request&, const std::shared_ptr<web::SocketPeer>& peer) {
        pages.push_back(peer);
        // A new page gets the current state at once and need not wait for the next change.
        peer->SendText(state.json());
        web::SocketHandlers handlers;
        // Used only for comparison. Capturing the shared_ptr in the handler could make the peer
        // keep itself alive.
        web::SocketPeer* raw = peer.get();
        handlers.on_close = [&pages, raw] {
          std::erase_if(pages, [raw](const auto& page) { return page.get() == raw; });
        };
        return handlers;
      }});
  const std::string error = server.Listen();
  if (!error.empty()) return common::Said(error);
  net::steady_timer timer(server.io());
  // Counts only looks that found no change, because || skips the increment after a change. Every
  // tenth one sends the state anyway, which is about five seconds of quiet at 500 ms a look.
  int looks = 0;
  // Each look starts the next one after its work is done, so looks never overlap. It is a named
  // std::function because the inner handler calls it again by reference.
  std::function<void()> look = [&] {
    timer.expires_after(kLookEvery);
    timer.async_wait([&](boost::system::error_code failed) {
      // A cancelled wait arrives here with an error, and returning ends the chain of looks.
      if (failed) return;
      // The page is told of a change in a file, and every few seconds
      // anyway, so the ages of the status files stay current.
      if (state.Refresh() || ++looks % 10 == 0) {
        for (const auto& page : pages) page->SendText(state.json());
      }
      look();
    });
  };
  look();
  net::signal_set signals(server.io(), SIGINT, SIGTERM);
  signals.async_wait([&](boost::system::error_code, int) { server.Stop(); });
  // Printed after Listen, since port 0 leaves the choice of the port to the system; endl flushes
  // the line before Run blocks.
  std::cout << "monitor: " << server.Origin() << "/?token=" << token << std::endl;
  server.Run();
  return {};
}

}  // namespace kv::tools
