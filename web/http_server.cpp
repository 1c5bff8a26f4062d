// SPDX-License-Identifier: Apache-2.0
#include "web/http_server.h"

// Boost 1.74's Asio uses std::exchange without including <utility>, and
// sorted includes would put <utility> after Boost's.
// clang-format off
#include <utility>
// clang-format on

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#if KV_WEB_TLS
#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>
#endif

#include <cctype>
#include <deque>
#include <exception>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>

namespace kv::web {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using ErrorCode = beast::error_code;

// A socket connection as the server ends it when the server goes: its
// handlers are dropped, since they may hold the connection itself.
class Abandonable {
 public:
  virtual ~Abandonable() = default;
  // Lets one list hold connections over TCP and over TLS, which are different template instances.
  // ~HttpServer calls it on those still alive.
  virtual void Abandon() = 0;
};

// The state shared by the acceptor and the connections, which refer back to it without owning it.
// It has no locks, because its handlers are meant to run one at a time on the thread inside Run.
struct HttpServer::Impl {
  Impl(ServerOptions server_options, Access& server_access, Router& server_router)
      : options(std::move(server_options)), access(server_access), router(server_router) {}

  void Accept();

  ServerOptions options;
  // Held by reference, like the router: both must outlive the server.
  Access& access;
  Router& router;
  net::io_context io{1};
  tcp::acceptor acceptor{io};
  std::uint16_t port = 0;
  // Counted by the constructors and destructors of both connection classes, so it follows object
  // lifetimes and not socket states.
  std::size_t connections = 0;
  std::uint64_t bearer_requests = 0;
  std::string cookie_name;
  // Weak, so the list keeps no connection alive. Expired entries are swept out when the next
  // WebSocket is accepted.
  std::vector<std::weak_ptr<Abandonable>> sockets;  // the open ones, and some gone
#if KV_WEB_TLS
  std::unique_ptr<net::ssl::context> tls;  // set when the server speaks HTTPS
#endif
};

namespace {

// Headers every answer carries: nothing is cached, nothing is sniffed,
// nothing is framed or fetched from elsewhere, and no address (which may
// hold a token) leaves as a referrer.
void AddSafetyHeaders(http::response<http::string_body>& response) {
  response.set(http::field::cache_control, "no-store");
  response.set("X-Content-Type-Options", "nosniff");
  response.set("Referrer-Policy", "no-referrer");
  response.set("Content-Security-Policy",
               "default-src 'self'; img-src 'self' data: blob:; style-src 'self' 'unsafe-inline'; "
               "connect-src 'self'; frame-ancestors 'none'");
}

// Finds a cookie by its exact name; the first match wins, and a missing cookie gives the same ""
// as an empty one. In "a=1; b=2" the second pair begins with a blank, which is stripped before b
// is compared.
std::string CookieValue(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    const std::size_t semicolon = header.find(';');
    std::string_view pair = header.substr(0, semicolon);
    header =
        semicolon == std::string_view::npos ? std::string_view() : header.substr(semicolon + 1);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    const std::size_t eq = pair.find('=');
    if (eq != std::string_view::npos && pair.substr(0, eq) == name) {
      return std::string(pair.substr(eq + 1));
    }
  }
  return "";
}

// A WebSocket connection over a TCP stream, or a TLS one: one write at a
// time from a bounded queue.
template <class Stream>
class SocketConnection : public SocketPeer,
                         public Abandonable,
                         public std::enable_shared_from_this<SocketConnection<Stream>> {
 public:
  // The route is kept by reference, so the router must not move or drop it while the connection
  // lives.
  SocketConnection(HttpServer::Impl& server, Stream stream, const SocketRoute& route)
      : server_(server), stream_(std::move(stream)), route_(route) {
    ++server_.connections;
  }
  ~SocketConnection() override { --server_.connections; }

  void Accept(http::request<http::string_body> upgrade, Request request) {
    // A longer message makes the read fail, and Read then drops the connection.
    stream_.read_message_max(route_.max_message_bytes);
    // Screens compress well: rows of the same few colour indexes, runs whose
    // headers differ by one. A browser that offers deflate gets it.
    websocket::permessage_deflate deflate;
    deflate.server_enable = true;
    // A window of 2^12 = 4096 bytes and a low memLevel keep the compressor's memory for each
    // connection small, at some cost in compression.
    deflate.server_max_window_bits = 12;
    deflate.memLevel = 4;
    stream_.set_option(deflate);
    stream_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    request_ = std::move(request);
    // The pending handler owns the connection through `self`; without it the object would be
    // destroyed as soon as Upgrade returns.
    auto self = this->shared_from_this();
    stream_.async_accept(upgrade, [self](ErrorCode error) {
      if (error) return;
      // Set before on_open runs, so that the handler can already send: Queue ignores messages
      // while open_ is false.
      self->open_ = true;
      auto& sockets = self->server_.sockets;
      std::erase_if(sockets, [](const auto& weak) { return weak.expired(); });
      sockets.push_back(self);
      self->handlers_ = self->route_.on_open(self->request_, self);
      self->Read();
    });
  }

  void SendText(std::string message) override { Queue(std::move(message), false); }
  void SendBinary(std::string message) override { Queue(std::move(message), true); }
  // on_close runs at once, from Closed, and does not wait for the closing handshake. Since open_
  // is cleared first, later sends and a second Close do nothing.
  void Close() override {
    if (!open_) return;
    open_ = false;
    auto self = this->shared_from_this();
    stream_.async_close(websocket::close_code::normal, [self](ErrorCode) {});
    Closed();
  }

 private:
  struct Outgoing {
    std::string bytes;
    bool binary = false;
  };

  // One read is pending at a time, and the next starts after the handler has returned, so messages
  // are handled in the order they came.
  void Read() {
    auto self = this->shared_from_this();
    stream_.async_read(buffer_, [self](ErrorCode error, std::size_t) {
      if (error) {
        self->Drop();
        return;
      }
      // Checked before the handler sees the message: the one that passes the limit is not
      // delivered, and it ends the connection.
      if (!self->WithinRate()) {
        self->Drop();
        return;
      }
      const std::string message = beast::buffers_to_string(self->buffer_.data());
      // async_read appends to the buffer, so without this the next message would arrive with this
      // one in front of it.
      self->buffer_.consume(self->buffer_.size());
      if (self->handlers_.on_message) {
        // An exception that got out of here would leave through io_context::run and stop service
        // for everyone; it costs only this connection instead.
        try {
          self->handlers_.on_message(message, self->stream_.got_binary());
        } catch (const std::exception&) {
          self->Drop();
          return;
        }
      }
      // The handler may have closed the connection, directly or through a send that overflowed the
      // queue.
      if (self->open_) self->Read();
    });
  }

  // At most max_messages_per_second in any second of wall time.
  bool WithinRate() {
    const auto now = std::chrono::steady_clock::now();
    // A window begins with the first message that comes a second or more after the previous window
    // began. With a limit of 5, the sixth message counted in one window returns false.
    if (now - window_start_ >= std::chrono::seconds(1)) {
      window_start_ = now;
      in_window_ = 0;
    }
    return ++in_window_ <= route_.max_messages_per_second;
  }

  void Queue(std::string message, bool binary) {
    if (!open_) return;
    // The sum includes the message now being written. With a limit of 100 bytes and 60 waiting, a
    // message of 50 makes 110 and drops the connection: a client that reads too slowly is cut off,
    // not buffered for without end.
    queued_bytes_ += message.size();
    if (queued_bytes_ > route_.max_queued_bytes) {
      Drop();
      return;
    }
    outgoing_.push_back(Outgoing{std::move(message), binary});
    // A message stays at the front while it is being written, so a size of 1 means that no write
    // is under way. With more, the running write's handler goes on to the next; starting a second
    // one here would break the stream's rule of one write at a time.
    if (outgoing_.size() == 1) WriteNext();
  }

  void WriteNext() {
    auto self = this->shared_from_this();
    stream_.binary(outgoing_.front().binary);
    // The buffer only points at the front element's bytes. Appending to a deque does not move its
    // elements, so Queue may add messages meanwhile.
    stream_.async_write(net::buffer(outgoing_.front().bytes), [self](ErrorCode error, std::size_t) {
      if (error) {
        self->Drop();
        return;
      }
      // The size must be taken off before the element is popped, or the sum would only grow and in
      // time drop a healthy connection.
      self->queued_bytes_ -= self->outgoing_.front().bytes.size();
      self->outgoing_.pop_front();
      if (!self->outgoing_.empty()) self->WriteNext();
    });
  }

  // Without a word to the handlers: their owner may be gone already.
  void Abandon() override {
    open_ = false;
    // Makes the later Drop from the cancelled read return at once, so on_close is not called.
    closed_ = true;
    outgoing_.clear();
    // The handlers may hold this connection; letting go of them breaks that cycle so that it can
    // be destroyed.
    handlers_ = {};
    ErrorCode ignored;
    beast::get_lowest_layer(stream_).socket().close(ignored);
  }

  // The connection ends without a closing handshake: a fault of the client.
  void Drop() {
    if (closed_) return;
    open_ = false;
    ErrorCode ignored;
    beast::get_lowest_layer(stream_).socket().close(ignored);
    Closed();
  }

  // The single place where on_close is called, at most once, whether the end came from Close or
  // from Drop.
  void Closed() {
    if (closed_) return;
    // Set before on_close runs, so a handler that closes the connection again does not come back
    // in here.
    closed_ = true;
    outgoing_.clear();
    queued_bytes_ = 0;
    if (handlers_.on_close) handlers_.on_close();
    handlers_ = {};
  }

  HttpServer::Impl& server_;
  websocket::stream<Stream> stream_;
  const SocketRoute& route_;
  Request request_;
  SocketHandlers handlers_;
  beast::flat_buffer buffer_;
  std::deque<Outgoing> outgoing_;
  std::size_t queued_bytes_ = 0;
  bool open_ = false;
  bool closed_ = false;
  std::chrono::steady_clock::time_point window_start_{};
  int in_window_ = 0;
};

// An HTTP connection over a TCP stream, or a TLS one (which begins with
// the handshake).
template <class Stream>
class HttpConnection : public std::enable_shared_from_this<HttpConnection<Stream>> {
 public:
  HttpConnection(HttpServer::Impl& server, Stream stream)
      : server_(server), stream_(std::move(stream)) {
    ++server_.connections;
  }
  ~HttpConnection() { --server_.connections; }

  void Start() {
    if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
      ReadHeader();
    } else {
#if KV_WEB_TLS
      // Set before the handshake, so a client that connects and then stays silent does not hold
      // its place for good.
      beast::get_lowest_layer(stream_).expires_after(server_.options.idle_timeout);
      auto self = this->shared_from_this();
      stream_.async_handshake(net::ssl::stream_base::server, [self](ErrorCode error) {
        if (error) {
          self->Close();
        } else {
          self->ReadHeader();
        }
      });
#endif
    }
  }

  // Answers 503 and closes: more connections than the server takes.
  void Refuse() {
    Send(Response::Text(503, "Too many connections.\n"), false);
  }

 private:
  void ReadHeader() {
    // A parser takes one message only, so each request on a kept connection gets a new one.
    // buffer_ is kept, since it may already hold the start of the next request.
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(server_.options.max_header_bytes));
    // No limit while the header is read: the parser would refuse a length
    // above it there, before the route and its own limit are known.
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    beast::get_lowest_layer(stream_).expires_after(server_.options.idle_timeout);
    auto self = this->shared_from_this();
    http::async_read_header(stream_, buffer_, *parser_,
                            [self](ErrorCode error, std::size_t) { self->OnHeader(error); });
  }

  void OnHeader(ErrorCode error) {
    if (error == http::error::header_limit) {
      Send(Response::Text(431, "The request's header is too large.\n"), false);
      return;
    }
    // The client has finished between requests, or was idle too long; there is no request to
    // answer.
    if (error == http::error::end_of_stream || error == beast::error::timeout) {
      Shutdown();
      return;
    }
    if (error) {
      Send(Response::Text(400, "The request is not understood.\n"), false);
      return;
    }
    const auto& header = parser_->get();
    const std::string_view target(header.target().data(), header.target().size());
    const std::size_t question = target.find('?');
    request_ = Request{};
    request_.method = std::string(header.method_string());
    // Without a question mark `question` is npos, and substr then takes the whole target. "/a?b=1"
    // gives the path "/a" and the query "b=1".
    request_.path = DecodePath(target.substr(0, question));
    if (question != std::string_view::npos)
      request_.query = DecodeQuery(target.substr(question + 1));
    for (const auto& field : header) {
      std::string name(field.name_string());
      // Header names are case-insensitive in HTTP; in lower case, a lookup such as "content-type"
      // matches however the client wrote it. If a name is repeated, the last value stays.
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      request_.headers[name] = std::string(field.value());
    }
    request_.content_type = request_.Header("content-type");
    if (request_.path.empty()) {
      Send(Response::Text(400, "The address is not understood.\n"), false);
      return;
    }
    // Decided before the router's lookup for plain requests, since socket routes are found by a
    // search of their own and an upgrade has no body to read.
    if (websocket::is_upgrade(header)) {
      Upgrade();
      return;
    }
    Match match = Match::kNoPath;
    route_ = server_.router.Find(request_.method, request_.path, match);
    // An address without a route still has its body read, up to the default limit; Answer then
    // decides between 403, 404 and 405.
    body_limit_ = route_ != nullptr ? route_->max_body_bytes : kDefaultBodyBytes;
    parser_->body_limit(body_limit_);
    // A declared length over the limit is refused before the body is read. A body sent without a
    // length, in chunks, is caught while reading and answered in OnBody.
    if (const auto length = parser_->content_length(); length && *length > body_limit_) {
      Send(TooLarge(body_limit_), false);
      return;
    }
    auto self = this->shared_from_this();
    http::async_read(stream_, buffer_, *parser_,
                     [self](ErrorCode read_error, std::size_t) { self->OnBody(read_error); });
  }

  static Response TooLarge(std::size_t limit) {
    return Response::Text(413, "The request is larger than " + std::to_string(limit) +
                                   " bytes, the most this address takes.\n");
  }

  void OnBody(ErrorCode error) {
    if (error == http::error::body_limit) {
      Send(TooLarge(body_limit_), false);
      return;
    }
    // The body broke off or timed out, so the connection ends without an answer.
    if (error) {
      Shutdown();
      return;
    }
    // Only the body is moved out; the header stays in the parser, where keep_alive is read next.
    request_.body = std::move(parser_->get().body());
    const bool keep_alive = parser_->get().keep_alive();
    Send(Answer(), keep_alive);
  }

  // The caller's scope, "" when it has none. A token in the address is
  // answered elsewhere (Answer).
  // Sets request_.session too.
  std::string Scope() {
    const std::string authorization = request_.Header("authorization");
    // A Bearer header decides alone: if its token is unknown or one-time, the result is "" and the
    // cookie is not tried.
    if (authorization.starts_with("Bearer ")) {
      // Every request of a standing token is a caller of its own: a token
      // seen in a photograph opens no session that someone else holds.
      request_.session = "bearer:" + std::to_string(++server_.bearer_requests);
      // 7 is the length of "Bearer " with its blank.
      return server_.access.ScopeOfStandingToken(std::string_view(authorization).substr(7))
          .value_or("");
    }
    const std::string session = CookieValue(request_.Header("cookie"), server_.cookie_name);
    std::string scope = session.empty() ? "" : server_.access.ScopeOfSession(session).value_or("");
    // Set only for a session that is still known, so handlers do not see an id that the client
    // made up or that has been forgotten.
    if (!scope.empty()) request_.session = session;
    return scope;
  }

  static Response Forbidden() {
    return Response::Text(403,
                          "Forbidden: this address needs its token. Open the address that was "
                          "printed when the server started.\n");
  }

  Response Answer() {
    if (const auto token = request_.query.find("token"); token != request_.query.end()) {
      // A token opens the addresses of its own scope only; another one's
      // is refused before the token is spent.
      const std::optional<std::string> scope = server_.access.ScopeOfToken(token->second);
      Match match = Match::kNoPath;
      const Route* route = server_.router.Find("GET", request_.path, match);
      // A token for "seat/3" used at an address of scope "editor" gets 403 and can still be
      // exchanged at its own. An address with no GET route passes here, and the request after the
      // redirect gets the 404 or 405.
      if (!scope || (route != nullptr && !route->scope.empty() && route->scope != *scope)) {
        return Forbidden();
      }
      const std::optional<std::string> session = server_.access.Exchange(token->second);
      if (!session) return Forbidden();
      // The token leaves the address bar at once; the session stays in a
      // cookie that no script can read and no other site can send.
      Response redirect = Response::Text(303, "");
      // The path alone, without the query, so other parameters that came with the token are
      // dropped too.
      redirect.headers.emplace_back("Location", request_.path);
      // Secure is added only under HTTPS: browsers do not generally send such a cookie over plain
      // HTTP, and the session would be lost.
      redirect.headers.emplace_back(
          "Set-Cookie", server_.cookie_name + "=" + *session +
                            "; Path=/; HttpOnly; SameSite=Strict" +
                            (server_.options.tls_certificate.empty() ? "" : "; Secure"));
      return redirect;
    }
    request_.scope = Scope();
    // Comes before the 404 and 405 answers, so a caller without a scope gets the same 403 whether
    // the address exists or not.
    if (request_.scope.empty()) return Forbidden();
    Match match = Match::kNoPath;
    const Route* route = server_.router.Find(request_.method, request_.path, match);
    if (match == Match::kNoPath) return Response::Text(404, "Nothing is at this address.\n");
    if (match == Match::kNoMethod) return Response::Text(405, "This address does not take that.\n");
    // A route with an empty scope is open to every caller that has some scope, but not to one
    // without.
    if (!route->scope.empty() && route->scope != request_.scope) return Forbidden();
    // A path ending in a slash stands for everything below it: with the route "/files/", the
    // request "/files/a/b" leaves "a/b" as the rest.
    if (route->path.ends_with('/')) request_.rest = request_.path.substr(route->path.size());
    // Keeps a failing handler from ending the event loop; the client gets the exception's text
    // with status 500.
    try {
      return route->handler(request_);
    } catch (const std::exception& error) {
      return Response::Text(500,
                            std::string("The server could not answer: ") + error.what() + "\n");
    }
  }

  void Upgrade() {
    request_.scope = Scope();
    const SocketRoute* route = server_.router.FindSocket(request_.path);
    // A caller without a scope gets 403 even where no route exists; only a caller with one is told
    // 404.
    if (request_.scope.empty() || route == nullptr ||
        (!route->scope.empty() && route->scope != request_.scope)) {
      Send(route == nullptr && !request_.scope.empty()
               ? Response::Text(404, "Nothing is at this address.\n")
               : Forbidden(),
           false);
      return;
    }
    if (route->path.ends_with('/')) request_.rest = request_.path.substr(route->path.size());
    // The WebSocket stream keeps its own timeouts, set in SocketConnection::Accept. The timer left
    // over from HTTP would otherwise cut a quiet socket off.
    beast::get_lowest_layer(stream_).expires_never();
    // The stream moves to the new object, so this one must not touch stream_ again. Until the
    // running handler lets go of it, both objects are counted in `connections`.
    auto socket = std::make_shared<SocketConnection<Stream>>(server_, std::move(stream_), *route);
    socket->Accept(parser_->release(), std::move(request_));
  }

  void Send(Response answer, bool keep_alive) {
    // Shared with the completion handler, because async_write uses the response until it is done,
    // long after Send has returned.
    auto response = std::make_shared<http::response<http::string_body>>();
    response->result(static_cast<unsigned>(answer.status));
    response->version(11);
    response->set(http::field::server, "kvalitor");
    response->set(http::field::content_type, answer.content_type);
    AddSafetyHeaders(*response);
    // Comes after the defaults, and set replaces: a route can override a safety header by naming
    // it, and of two headers with the same name the last one stays.
    for (const auto& [name, value] : answer.headers) response->set(name, value);
    response->body() = std::move(answer.body);
    response->keep_alive(keep_alive);
    // Sets the Content-Length from the body, so it must follow the body's assignment.
    response->prepare_payload();
    beast::get_lowest_layer(stream_).expires_after(server_.options.idle_timeout);
    auto self = this->shared_from_this();
    http::async_write(stream_, *response,
                      [self, response, keep_alive](ErrorCode error, std::size_t) {
                        if (error || !keep_alive) {
                          self->Shutdown();
                        } else {
                          // Requests on one connection are served strictly in turn: the next
                          // header is read only after this answer is written.
                          self->ReadHeader();
                        }
                      });
  }

  void Shutdown() {
    ErrorCode ignored;
    beast::get_lowest_layer(stream_).socket().shutdown(tcp::socket::shutdown_send, ignored);
    Close();
  }

  void Close() {
    ErrorCode ignored;
    beast::get_lowest_layer(stream_).socket().close(ignored);
  }

  HttpServer::Impl& server_;
  Stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  Request request_;
  const Route* route_ = nullptr;
  std::size_t body_limit_ = kDefaultBodyBytes;
};

}  // namespace

// Keeps one accept pending and starts the next from its handler. It captures `this` without owning
// it, so Impl must outlive the loop's handlers.
void HttpServer::Impl::Accept() {
  acceptor.async_accept([this](ErrorCode error, tcp::socket socket) {
    // The acceptor was closed or cancelled; accepting again would be pointless.
    if (error == net::error::operation_aborted) return;
    if (!error) {
      const auto serve = [this](auto connection) {
        // The new connection has already counted itself in its constructor, hence > and not >=.
        // With a limit of 2, the third makes the count 3 and is refused.
        if (connections > options.max_connections) {
          connection->Refuse();
        } else {
          connection->Start();
        }
      };
#if KV_WEB_TLS
      if (tls) {
        using TlsStream = beast::ssl_stream<beast::tcp_stream>;
        serve(std::make_shared<HttpConnection<TlsStream>>(
            *this, TlsStream(beast::tcp_stream(std::move(socket)), *tls)));
        Accept();
        return;
      }
#endif
      serve(std::make_shared<HttpConnection<beast::tcp_stream>>(
          *this, beast::tcp_stream(std::move(socket))));
    }
    Accept();
  });
}

HttpServer::HttpServer(ServerOptions options, Access& access, Router& router)
    : impl_(std::make_unique<Impl>(std::move(options), access, router)) {}

// Must run before Impl goes: a socket held by its own handlers would outlive it, and its
// destructor would then count down in freed memory.
HttpServer::~HttpServer() {
  for (const auto& weak : impl_->sockets) {
    if (const auto socket = weak.lock()) socket->Abandon();
  }
}

// Returns "" on success and otherwise a message for the user. Call it before Run, which returns at
// once when no work, such as the first accept, is waiting.
std::string HttpServer::Listen() {
  ErrorCode error;
  // Either setting asks for HTTPS. If only one is given, loading the other fails with a message,
  // and the server does not fall back to plain HTTP.
  if (!impl_->options.tls_certificate.empty() || !impl_->options.tls_key.empty()) {
#if KV_WEB_TLS
    auto context = std::make_unique<net::ssl::context>(net::ssl::context::tls_server);
    context->set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 |
                         net::ssl::context::no_sslv3 | net::ssl::context::no_tlsv1 |
                         net::ssl::context::no_tlsv1_1);
    context->use_certificate_chain_file(impl_->options.tls_certificate, error);
    if (error) return impl_->options.tls_certificate + ": " + error.message();
    context->use_private_key_file(impl_->options.tls_key, net::ssl::context::pem, error);
    if (error) return impl_->options.tls_key + ": " + error.message();
    impl_->tls = std::move(context);
#else
    return "this program serves no HTTPS";
#endif
  }
  const net::ip::address address = net::ip::make_address(impl_->options.address, error);
  if (error) return "not an IP address: " + impl_->options.address;
  const tcp::endpoint endpoint(address, impl_->options.port);
  impl_->acceptor.open(endpoint.protocol(), error);
  // Lets a restarted server take its port back while old connections still linger in TIME_WAIT.
  // Each step runs only if those before it succeeded, so the message below gives the first error.
  if (!error) impl_->acceptor.set_option(net::socket_base::reuse_address(true), error);
  if (!error) impl_->acceptor.bind(endpoint, error);
  if (!error) impl_->acceptor.listen(net::socket_base::max_listen_connections, error);
  if (error) {
    return "cannot listen on " + impl_->options.address + ":" +
           std::to_string(impl_->options.port) + ": " + error.message();
  }
  // Asked of the socket and not copied from the options: with port 0 the system picks a free one.
  impl_->port = impl_->acceptor.local_endpoint().port();
  // Browsers do not keep cookies apart by port, so without the number two servers on one host
  // would overwrite each other's session.
  impl_->cookie_name = "kv_session_" + std::to_string(impl_->port);
  impl_->Accept();
  return "";
}

std::uint16_t HttpServer::port() const {
  return impl_->port;
}

std::string HttpServer::Origin() const {
  const std::string& address = impl_->options.address;
  const bool v6 = address.find(':') != std::string::npos;
  const bool tls = !impl_->options.tls_certificate.empty();
  return (tls ? "https://" : "http://") + (v6 ? "[" + address + "]" : address) + ":" +
         std::to_string(impl_->port);
}

std::string HttpServer::CookieName() const {
  return impl_->cookie_name;
}

// Blocks until Stop takes effect or no work is left. Handlers run on the calling thread; call it
// from one thread only, as the shared state has no locks.
void HttpServer::Run() {
  impl_->io.run();
}

void HttpServer::Stop() {
  // Posted, so it may be called from another thread and takes effect between two handlers.
  // Handlers still waiting are not run; they are destroyed with the io_context.
  net::post(impl_->io, [this] { impl_->io.stop(); });
}

// Work posted here runs on the server's own thread, and so may use sockets and shared state
// without locks.
net::io_context& HttpServer::io() {
  return impl_->io;
}

}  // namespace kv::web
