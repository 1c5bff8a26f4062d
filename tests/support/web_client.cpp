// SPDX-License-Identifier: Apache-2.0
#include "tests/support/web_client.h"

// Boost 1.74's Asio uses std::exchange without including <utility>, and
// sorted includes would put <utility> after Boost's.
// clang-format off
#include <utility>
// clang-format on

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace kv::testing {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

tcp::endpoint Local(unsigned short port) {
  return tcp::endpoint(net::ip::make_address("127.0.0.1"), port);
}

}  // namespace

// Each step throws on failure, as none is given an error code to fill. The connection serves this
// one request and closes with the stream.
HttpAnswer HttpGet(unsigned short port, const std::string& target, const HeaderFields& fields) {
  net::io_context io;
  beast::tcp_stream stream(io);
  stream.connect(Local(port));
  http::request<http::empty_body> request{http::verb::get, target, 11};
  request.set(http::field::host, "127.0.0.1");
  // set replaces a field of the same name, so a caller's Host displaces the one above, and of two
  // equal names the later wins.
  for (const auto& [name, value] : fields) request.set(name, value);
  http::write(stream, request);
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  http::read(stream, buffer, response);
  return {response.result_int(), response.body(), std::string(response[http::field::set_cookie])};
}

WebSocketClient::WebSocketClient(unsigned short port, const std::string& path,
                                 const HeaderFields& fields)
    : socket_(io_) {
  beast::get_lowest_layer(socket_).connect(Local(port));
  // Has to come before the handshake, whose request gets the fields. The lambda holds its own copy
  // of them because the stream keeps the decorator.
  socket_.set_option(websocket::stream_base::decorator([fields](websocket::request_type& request) {
    for (const auto& [name, value] : fields) request.set(name, value);
  }));
  socket_.handshake("127.0.0.1", path);
  socket_.text(true);
}

bool WebSocketClient::Send(const std::string& text) {
  beast::error_code error;
  socket_.write(net::buffer(text), error);
  return !error;
}

// Reads one whole message, its frames joined, into a fresh buffer, so nothing carries over between
// calls. A read error gives the same "" as a message without bytes.
std::string WebSocketClient::NextBytes(std::chrono::milliseconds within) {
  beast::flat_buffer buffer;
  beast::get_lowest_layer(socket_).expires_after(within);
  beast::error_code error;
  socket_.read(buffer, error);
  beast::get_lowest_layer(socket_).expires_never();
  return error ? std::string() : beast::buffers_to_string(buffer.data());
}

std::string WebSocketClient::Next(std::chrono::milliseconds within) {
  std::string message = NextBytes(within);
  if (message.empty()) return "";
  // got_text speaks of the message last read, so it is asked before another read.
  return socket_.got_text() ? message : "S";
}

std::string WebSocketClient::NextText(int most) {
  for (int i = 0; i < most; ++i) {
    std::string message = Next();
    // The "" of a failed read differs from the binary mark too, so it is returned at once, not
    // tried again.
    if (message != "S") return message;
  }
  return "(only binary messages)";
}

}  // namespace kv::testing
