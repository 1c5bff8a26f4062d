// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "web/access.h"
#include "web/router.h"

// An HTTP/1.1 and WebSocket server on one thread: every request needs a
// session (or a standing token) from Access, and is answered by the
// Router's handler. Access, the Router and the handlers are used on the
// server's thread only.
namespace boost::asio {
class io_context;
}  // namespace boost::asio

namespace kv::web {

struct ServerOptions {
  std::string address = "127.0.0.1";  // another address only when asked for
  std::uint16_t port = 0;             // 0: a free port chosen by the kernel
  std::size_t max_connections = 256;  // more are answered 503 and closed
  std::size_t max_header_bytes = 16 * 1024;
  // A connection that sends nothing for this long is closed.
  std::chrono::milliseconds idle_timeout{60'000};
  // PEM files: given both, the server speaks HTTPS and WSS only (in the
  // build of the web layer with TLS, kv_web_tls).
  std::string tls_certificate;
  std::string tls_key;
};

class HttpServer {
 public:
  HttpServer(ServerOptions options, Access& access, Router& router);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds and listens; "" or why not.
  std::string Listen();
  std::uint16_t port() const;
  // "http://ADDRESS:PORT", an IPv6 address in brackets.
  std::string Origin() const;
  // The session cookie's name; it carries the port, since a browser keeps
  // one cookie jar for every port of a host.
  std::string CookieName() const;

  // Serves until Stop.
  void Run();
  // From any thread.
  void Stop();
  // The server's event loop, for sockets, timers and signals of its user,
  // which then run on the server's thread too.
  boost::asio::io_context& io();

  struct Impl;  // the connections' shared state, in the .cpp

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace kv::web
