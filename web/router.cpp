// SPDX-License-Identifier: Apache-2.0
#include "web/router.h"

#include <utility>

namespace kv::web {

// Turns raw paths and query strings into decoded text and looks up the route for a method and
// path. Lookups scan the tables in the order of adding and return pointers into the vectors, so a
// later Add or AddSocket can leave an earlier result dangling. Bad input is reported by value, as
// "", a null pointer or a dropped query pair, and not by an exception.
std::string Request::Header(std::string_view name) const {
  const auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

Response Response::Text(int status, std::string body) {
  Response response;
  response.status = status;
  response.body = std::move(body);
  return response;
}

Response Response::Json(std::string body, int status) {
  Response response;
  response.status = status;
  response.content_type = "application/json";
  response.body = std::move(body);
  return response;
}

Response Response::Bytes(std::string content_type, std::string body) {
  Response response;
  response.content_type = std::move(content_type);
  response.body = std::move(body);
  return response;
}

void Router::Add(Route route) {
  routes_.push_back(std::move(route));
}

const Route* Router::Find(std::string_view method, std::string_view path, Match& match) const {
  const Route* exact = nullptr;
  const Route* prefix = nullptr;
  bool path_known = false;
  for (const Route& route : routes_) {
    // "/" alone counts as exact; as a prefix it would match every path. The prefix "/a/" fits
    // "/a/" and "/a/b" but not "/a".
    const bool is_prefix = route.path.ends_with('/') && route.path.size() > 1;
    const bool fits = is_prefix ? path.starts_with(route.path) : path == route.path;
    if (!fits) continue;
    // Set before the method is compared, so that a miss can tell kNoMethod from kNoPath.
    path_known = true;
    if (route.method != method) continue;
    if (!is_prefix) {
      // No early return: of two equal exact routes the last added wins, while of equal prefixes
      // the first stays.
      exact = &route;
    } else if (prefix == nullptr || route.path.size() > prefix->path.size()) {
      prefix = &route;
    }
  }
  const Route* found = exact != nullptr ? exact : prefix;
  match = found != nullptr ? Match::kFound : path_known ? Match::kNoMethod : Match::kNoPath;
  return found;
}

void Router::AddSocket(SocketRoute route) {
  sockets_.push_back(std::move(route));
}

const SocketRoute* Router::FindSocket(std::string_view path) const {
  const SocketRoute* found = nullptr;
  for (const SocketRoute& route : sockets_) {
    const bool is_prefix = route.path.ends_with('/') && route.path.size() > 1;
    if (is_prefix ? !path.starts_with(route.path) : path != route.path) continue;
    // Unlike Find, the first exact route added wins here.
    if (!is_prefix) return &route;
    if (found == nullptr || route.path.size() > found->path.size()) found = &route;
  }
  return found;
}

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent escapes decoded; false on a broken one.
bool Unescape(std::string_view raw, bool plus_is_blank, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '%') {
      // Both digits must lie inside raw: "%20" passes with i = 0 and size 3, "%2" fails.
      if (i + 2 >= raw.size()) return false;
      const int high = HexValue(raw[i + 1]);
      const int low = HexValue(raw[i + 2]);
      if (high < 0 || low < 0) return false;
      // "%2f" gives 2 * 16 + 15 = 47, a '/'.
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else if (c == '+' && plus_is_blank) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return true;
}

}  // namespace

std::string DecodePath(std::string_view raw) {
  std::string path;
  // Decoding comes before the checks below, so "%2e%2e" is refused like "..", and an escaped slash
  // separates segments like a plain one.
  if (raw.empty() || raw.front() != '/' || !Unescape(raw, false, path)) return "";
  if (path.find('\0') != std::string::npos || path.find('\\') != std::string::npos) return "";
  std::size_t start = 1;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string_view segment(path.data() + start, end - start);
    if (segment == "." || segment == "..") return "";
    start = end + 1;
  }
  return path;
}

std::map<std::string, std::string, std::less<>> DecodeQuery(std::string_view raw) {
  std::map<std::string, std::string, std::less<>> query;
  while (!raw.empty()) {
    const std::size_t amp = raw.find('&');
    const std::string_view pair = raw.substr(0, amp);
    raw = amp == std::string_view::npos ? std::string_view() : raw.substr(amp + 1);
    const std::size_t eq = pair.find('=');
    std::string key;
    std::string value;
    // A broken escape drops its own pair only; the rest of the query is still read.
    if (!Unescape(pair.substr(0, eq), true, key)) continue;
    if (eq != std::string_view::npos && !Unescape(pair.substr(eq + 1), true, value)) continue;
    // emplace keeps the first of repeated keys: "a=1&a=2" gives a = 1. A key without "=" gets an
    // empty value.
    if (!key.empty()) query.emplace(std::move(key), std::move(value));
  }
  return query;
}

}  // namespace kv::web
