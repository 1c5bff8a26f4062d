// SPDX-License-Identifier: Apache-2.0
#include "web/http_server.h"

#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "common/json_text.h"
#include "web/access.h"
#include "web/router.h"
#include "web/static_files.h"

namespace kv::web::embedded {
// Drives the web server over real loopback connections, with a fresh server, token store and
// router for each fixture test. SetUp grants tokens and adds routes, then listens and hands the
// server to a thread; the tests act as clients from their own thread, and TearDown stops and
// joins. Most requests go through Get, while malformed bytes go through Raw and sockets through
// Beast's own client. The plain tests at the end call the path, query, JSON and token helpers
// without a server.
extern const std::span<const StaticFile> kTestPages;
}  // namespace kv::web::embedded

namespace kv::web {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// What the tests compare of an answer. The set_cookie field is the whole header value with its
// attributes, and a header that was not sent leaves its field empty.
struct Reply {
  int status = 0;
  std::string body;
  std::string set_cookie;
  std::string location;
};

// A server on a free port of 127.0.0.1, on a thread of its own, with a few
// routes: "/" for any session, "/seat/1/" for seat 1 only, an upload that
// takes 64 bytes, a handler that throws, and an echo socket.
class HttpServerTest : public ::testing::Test {
 protected:
  // Order matters: tokens and routes are in place before the server listens, and Run starts last,
  // so nothing is added while requests are served.
  void SetUp() override {
    // The last argument marks a token that is spent by its first exchange. The two seat tokens
    // pass false and can be presented again and again.
    access_.Grant("onetime0123456789abcdef01234567", "editor", true);
    access_.Grant("seat1token", "seat/1", false);
    access_.Grant("seat2token", "seat/2", false);
    router_.Add(Route{"GET", "/", "", kDefaultBodyBytes, [](const Request& request) {
                        return Response::Text(200, "hi " + request.scope);
                      }});
    router_.Add(Route{"GET", "/seat/1/", "seat/1", kDefaultBodyBytes, [](const Request& request) {
                        return Response::Text(200, "seat " + request.rest);
                      }});
    router_.Add(Route{"POST", "/upload", "", 64,
                      [](const Request& request) { return Response::Text(200, request.body); }});
    router_.Add(Route{"GET", "/throws", "", kDefaultBodyBytes,
                      [](const Request&) -> Response { throw std::runtime_error("broken"); }});
    router_.AddSocket(SocketRoute{"/echo", "", 1024, 200, 4 << 20,
                                  [](const Request&, const std::shared_ptr<SocketPeer>& peer) {
                                    SocketHandlers handlers;
                                    // The handler holds the shared pointer by value, so the peer
                                    // lives at least as long as the handler that answers through
                                    // it.
                                    handlers.on_message = [peer](std::string_view message, bool) {
                                      peer->SendText("echo " + std::string(message));
                                    };
                                    return handlers;
                                  }});
    AddStaticFiles(router_, embedded::kTestPages, "editor");
    // Listen reports failure as text, so an empty string means success. It runs before the thread
    // starts because the clients ask for the port as soon as SetUp is done.
    ASSERT_EQ(server_.Listen(), "");
    thread_ = std::thread([this] { server_.Run(); });
  }
  void TearDown() override {
    // Run has to return before join can, so Stop comes first; in the other order join would wait
    // for ever.
    server_.Stop();
    thread_.join();
  }

  // Each call opens a connection of its own, sends one request and reads one answer. Redirects are
  // not followed, so a test sees the 303 itself. Any method other than "POST" is sent as GET.
  Reply Get(const std::string& target, const std::string& cookie = "",
            const std::string& authorization = "", const std::string& method = "GET",
            const std::string& body = "") {
    net::io_context io;
    beast::tcp_stream stream(io);
    stream.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), server_.port()));
    http::request<http::string_body> request{method == "POST" ? http::verb::post : http::verb::get,
                                             target, 11};
    request.set(http::field::host, "127.0.0.1");
    if (!cookie.empty()) request.set(http::field::cookie, cookie);
    if (!authorization.empty()) request.set(http::field::authorization, authorization);
    request.body() = body;
    // Sets the length header from the body, so it must come after the body is assigned and before
    // the write.
    request.prepare_payload();
    http::write(stream, request);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(stream, buffer, response);
    return Reply{static_cast<int>(response.result_int()), response.body(),
                 std::string(response[http::field::set_cookie]),
                 std::string(response[http::field::location])};
  }

  // Bytes as they stand, and the status line of the answer.
  std::string Raw(const std::string& bytes) {
    net::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), server_.port()));
    net::write(socket, net::buffer(bytes));
    std::string answer;
    beast::error_code error;
    char chunk[512];
    // One read may bring only part of the status line, so reading goes on until a CR LF is there.
    // A closed connection ends the loop too, and then whatever arrived is returned.
    while (answer.find("\r\n") == std::string::npos) {
      const std::size_t n = socket.read_some(net::buffer(chunk), error);
      if (error) break;
      answer.append(chunk, n);
    }
    return answer.substr(0, answer.find("\r\n"));
  }

  // Spends the fixture's one-time token, so it yields a usable cookie once per test. Cutting at
  // the first semicolon leaves the name=value pair that a client sends back.
  std::string Session() {
    const Reply reply = Get("/?token=onetime0123456789abcdef01234567");
    return reply.set_cookie.substr(0, reply.set_cookie.find(';'));
  }

  // Members are built in this order, and server_ takes the two above it in its initialiser, so
  // access_ and router_ must stay declared before it.
  Access access_;
  Router router_;
  HttpServer server_{ServerOptions{}, access_, router_};
  std::thread thread_;
};

TEST_F(HttpServerTest, AOneTimeTokenBecomesAnHttpOnlyStrictSessionOnce) {
  EXPECT_EQ(Get("/").status, 403);
  const Reply exchange = Get("/?token=onetime0123456789abcdef01234567");
  // The token is traded for a cookie and the browser is sent on to the bare path, so the address
  // it ends at no longer holds the token.
  EXPECT_EQ(exchange.status, 303);
  EXPECT_EQ(exchange.location, "/");
  EXPECT_TRUE(exchange.set_cookie.starts_with(server_.CookieName() + "=")) << exchange.set_cookie;
  EXPECT_NE(exchange.set_cookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(exchange.set_cookie.find("SameSite=Strict"), std::string::npos);
  const std::string cookie = exchange.set_cookie.substr(0, exchange.set_cookie.find(';'));
  EXPECT_EQ(Get("/", cookie).body, "hi editor");
  // Spent: the address seen in `ps` or a history opens nothing.
  EXPECT_EQ(Get("/?token=onetime0123456789abcdef01234567").status, 403);
  // The right cookie name with a made-up session value is refused just like no cookie.
  EXPECT_EQ(Get("/", server_.CookieName() + "=0123456789abcdef0123456789abcdef").status, 403);
  EXPECT_EQ(Get("/", "").status, 403);
  // A one-time token is no standing one.
  EXPECT_EQ(Get("/", "", "Bearer onetime0123456789abcdef01234567").status, 403);
}

TEST_F(HttpServerTest, PagesCompiledInAreServedWhole) {
  const std::string cookie = Session();
  EXPECT_EQ(Get("/index.html", cookie).body, "<!doctype html><title>kv</title>\n");
  EXPECT_EQ(Get("/sub/app.js", cookie).body, "console.log(1);\n");
  // The pages were added for the scope "editor", so a valid token of another scope gets 403, not
  // the page.
  EXPECT_EQ(Get("/sub/app.js", "", "Bearer seat1token").status, 403);
}

TEST_F(HttpServerTest, ATokenOpensItsOwnScopeOnly) {
  EXPECT_EQ(Get("/seat/1/screen", "", "Bearer seat1token").body, "seat screen");
  EXPECT_EQ(Get("/seat/1/screen", "", "Bearer seat2token").status, 403);
  // Scopes are matched, not ranked: the editor's session does not open a seat. The route "/" has
  // an empty scope and therefore takes the seat 2 token below.
  EXPECT_EQ(Get("/seat/1/screen", Session()).status, 403);
  EXPECT_EQ(Get("/", "", "Bearer seat2token").body, "hi seat/2");
  const Reply seat = Get("/seat/1/?token=seat1token");
  EXPECT_EQ(seat.status, 303);
  EXPECT_EQ(seat.location, "/seat/1/");
  // A standing token may be opened again (a reload of the printed address).
  EXPECT_EQ(Get("/seat/1/?token=seat1token").status, 303);
}

TEST_F(HttpServerTest, FaultsOfTheClientAreAnsweredAndTheServerStaysUp) {
  // A valid session goes with these requests, so the statuses are those of the faults and not a
  // 403 for a missing session.
  const std::string cookie = Session();
  const std::vector<std::tuple<std::string, int>> cases = {
      {"/seat/1/../../etc/passwd", 400},
      {"/%2e%2e/x", 400},
      {"/a%00b", 400},
      {"/a%zz", 400},
      {"/nothing", 404},
      {"/throws", 500},
  };
  // The encoded dots must be refused like plain ones, so the path has to be judged after decoding.
  // The "%zz" case is no hexadecimal pair, and "%00" would put a NUL into the path.
  for (const auto& [target, status] : cases) {
    EXPECT_EQ(Get(target, cookie).status, status) << target;
  }
  // The route takes 64 bytes: exactly 64 pass and 65 are refused, which pins the limit as
  // inclusive.
  EXPECT_EQ(Get("/upload", cookie, "", "POST", std::string(64, 'x')).status, 200);
  EXPECT_EQ(Get("/upload", cookie, "", "POST", std::string(65, 'x')).status, 413);
  // The path is known and only the method is wrong, hence 405 and not 404.
  EXPECT_EQ(Get("/", cookie, "", "POST").status, 405);
  EXPECT_EQ(Raw("GARBAGE\r\n\r\n"), "HTTP/1.1 400 Bad Request");
  EXPECT_EQ(Raw("GET / HTTP/1.1\r\nX: " + std::string(20000, 'a') + "\r\n\r\n"),
            "HTTP/1.1 431 Request Header Fields Too Large");
  // Asked last on purpose: the same server, after a throwing handler and garbage input, still
  // answers.
  EXPECT_EQ(Get("/", cookie).body, "hi editor");
}

TEST_F(HttpServerTest, ASocketNeedsASessionAndAnOversizedMessageClosesItsOwnConnectionOnly) {
  // Returns the io_context along with the socket because the socket works on it and must not
  // outlive it. The handshake builds its request itself, so the token is added through a
  // decorator.
  const auto open = [this](const std::string& authorization) {
    auto io = std::make_shared<net::io_context>();
    auto socket = std::make_shared<websocket::stream<tcp::socket>>(*io);
    socket->next_layer().connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), server_.port()));
    socket->set_option(
        websocket::stream_base::decorator([authorization](websocket::request_type& r) {
          if (!authorization.empty()) r.set(http::field::authorization, authorization);
        }));
    socket->handshake("127.0.0.1", "/echo");
    return std::make_pair(io, socket);
  };
  // A refused upgrade makes the client's handshake throw.
  EXPECT_THROW(open(""), beast::system_error);
  auto [io_a, a] = open("Bearer seat1token");
  auto [io_b, b] = open("Bearer seat2token");
  beast::flat_buffer buffer;
  a->write(net::buffer(std::string("hello")));
  a->read(buffer);
  EXPECT_EQ(beast::buffers_to_string(buffer.data()), "echo hello");
  // A read appends to the buffer, so the old message is consumed first; otherwise the next
  // comparison would see both.
  buffer.consume(buffer.size());
  b->write(net::buffer(std::string(2000, 'x')));
  beast::error_code error;
  // The overload with an error code is used because the failure is the expected result here and
  // must not throw.
  b->read(buffer, error);
  EXPECT_TRUE(error) << "an oversized message must close the connection";
  buffer.consume(buffer.size());
  a->write(net::buffer(std::string("still")));
  a->read(buffer);
  EXPECT_EQ(beast::buffers_to_string(buffer.data()), "echo still");
}

TEST(RouterTest, PathsQueriesAndTexts) {
  EXPECT_EQ(DecodePath("/a%20b/c"), "/a b/c");
  // An empty string is the answer for a bad path. It cannot be mistaken for a good one, which
  // starts with a slash.
  for (const char* bad : {"", "x", "/..", "/a/./b", "/a\\b", "/%2E%2E", "/a%2", "/a%00"}) {
    EXPECT_EQ(DecodePath(bad), "") << bad;
  }
  const auto query = DecodeQuery("token=ab%2Bc&name=x+y&&bad=%zz&=v");
  EXPECT_EQ(query.at("token"), "ab+c");
  EXPECT_EQ(query.at("name"), "x y");
  EXPECT_EQ(query.count("bad"), 0u);
  // Of the five parts between the ampersands two remain: the empty part, the value with a bad
  // escape and the pair without a name are dropped.
  EXPECT_EQ(query.size(), 2u);
  // Angle brackets are escaped as well, so that text placed in a page's script cannot end the
  // script element.
  EXPECT_EQ(text::JsonString("a\"b\\c\n\x01</script>"),
            "\"a\\\"b\\\\c\\n\\u0001\\u003c/script\\u003e\"");
}

TEST(AccessTest, TokensAreRandomAndSessionsBounded) {
  const std::string first = RandomToken();
  EXPECT_EQ(first.size(), 32u);
  EXPECT_NE(first, RandomToken());
  Access access;
  access.Grant("standing", "monitor", false);
  const std::string oldest = access.Exchange("standing").value();
  // With the first session that makes kMaxSessions + 1, one over the bound, so the oldest has to
  // go while newer ones still open.
  for (std::size_t i = 0; i < Access::kMaxSessions; ++i) ASSERT_TRUE(access.Exchange("standing"));
  EXPECT_FALSE(access.ScopeOfSession(oldest));
  const std::string recent = access.Exchange("standing").value();
  EXPECT_EQ(access.ScopeOfSession(recent), "monitor");
}

}  // namespace
}  // namespace kv::web
