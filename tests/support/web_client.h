// SPDX-License-Identifier: Apache-2.0
// Requests to a server of ours on 127.0.0.1 as a browser or a program sends
// them: one HTTP GET, and WebSocket connections.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kv::testing {

using HeaderFields = std::vector<std::pair<std::string, std::string>>;

struct HttpAnswer {
  unsigned status = 0;
  std::string body;
  std::string set_cookie;  // the Set-Cookie field, "" when none
};

HttpAnswer HttpGet(unsigned short port, const std::string& target, const HeaderFields& fields = {});

// A WebSocket connection; the constructor throws boost::system::system_error
// when the server refuses the handshake.
class WebSocketClient {
 public:
  WebSocketClient(unsigned short port, const std::string& path, const HeaderFields& fields = {});

  // Sends a text message; false when the connection has gone.
  bool Send(const std::string& text);
  // The next message: its text, "S" for a binary (screen) packet, "" when
  // nothing comes within the time or the connection has gone.
  std::string Next(std::chrono::milliseconds within = std::chrono::seconds(10));
  // The next text message, binary ones passed over (at most `most`).
  std::string NextText(int most = 100);
  // The whole of the next message as it came.
  std::string NextBytes(std::chrono::milliseconds within = std::chrono::seconds(10));

 private:
  boost::asio::io_context io_;
  boost::beast::websocket::stream<boost::beast::tcp_stream> socket_;
};

}  // namespace kv::testing
