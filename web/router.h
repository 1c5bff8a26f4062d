// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Requests and responses as a handler sees them, and the table that finds
// the handler of a request. No networking here: the server fills a Request
// and sends back the Response.
namespace kv::web {

struct Request {
  std::string method;  // "GET", "POST", ...
  std::string path;    // percent-decoded, without the query
  std::map<std::string, std::string, std::less<>> query;
  std::string content_type;
  std::string body;
  std::string scope;  // what the caller's session opens
  // Who calls: the session id; for a standing token in the header, one of
  // its own for each request.
  std::string session;
  std::string rest;  // of a prefix route: the path after the prefix
  // A header by its lower-case name, "" when absent.
  std::map<std::string, std::string, std::less<>> headers;
  std::string Header(std::string_view name) const;
};

struct Response {
  int status = 200;
  std::string content_type = "text/plain; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;

  static Response Text(int status, std::string body);
  static Response Json(std::string body, int status = 200);
  static Response Bytes(std::string content_type, std::string body);
};

// The largest body a route takes unless it says otherwise.
inline constexpr std::size_t kDefaultBodyBytes = 1 << 20;

struct Route {
  std::string method;
  std::string path;  // exact, or a prefix when it ends in '/'
  // The scope a session must have: "" any session, otherwise that scope
  // exactly.
  std::string scope;
  std::size_t max_body_bytes = kDefaultBodyBytes;
  std::function<Response(const Request&)> handler;
};

// One WebSocket connection as its handler sees it. Called on the server's
// thread only (HttpServer::Post from elsewhere).
class SocketPeer {
 public:
  virtual ~SocketPeer() = default;
  virtual void SendText(std::string message) = 0;
  virtual void SendBinary(std::string message) = 0;
  virtual void Close() = 0;
};

struct SocketHandlers {
  std::function<void(std::string_view message, bool binary)> on_message;
  std::function<void()> on_close;
};

struct SocketRoute {
  std::string path;   // exact, or a prefix when it ends in '/'
  std::string scope;  // as for Route
  // A larger message, or more than max_messages_per_second, closes the
  // connection; so does a client that lets more than max_queued_bytes of
  // our messages pile up unread.
  std::size_t max_message_bytes = 16 * 1024;
  int max_messages_per_second = 200;
  std::size_t max_queued_bytes = 4 << 20;
  std::function<SocketHandlers(const Request&, std::shared_ptr<SocketPeer>)> on_open;
};

enum class Match { kFound, kNoPath, kNoMethod };

class Router {
 public:
  void Add(Route route);
  // The route of a method and path: an exact path first, then the longest
  // prefix. kNoMethod when the path is known under another method only.
  const Route* Find(std::string_view method, std::string_view path, Match& match) const;

  void AddSocket(SocketRoute route);
  const SocketRoute* FindSocket(std::string_view path) const;

 private:
  std::vector<Route> routes_;
  std::vector<SocketRoute> sockets_;
};

// "/a%20b" → "/a b"; "" for a path with a bad escape, a NUL
// byte, a segment "." or "..", or a backslash, none of which a page of ours
// ever sends.
std::string DecodePath(std::string_view raw);
// "a=1&b=x%20y" → {a: 1, b: "x y"}; "+" is a blank.
std::map<std::string, std::string, std::less<>> DecodeQuery(std::string_view raw);

}  // namespace kv::web
