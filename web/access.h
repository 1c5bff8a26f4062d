// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// Who may use a server. A token grants one scope ("editor", "seat/3",
// "monitor"); it travels once in an address and is exchanged for a session,
// which travels in an HttpOnly cookie. A one-time token is spent by its
// first exchange, since an address shows in `ps` and in a browser's
// history; a standing token (a seat's printed address) may be exchanged
// again, and may also be given as `Authorization: Bearer TOKEN`.
namespace kv::web {

// 128 bits from the kernel's random source, as 32 lower-case hex digits.
std::string RandomToken();

// Equal contents, in a time that depends only on the lengths.
bool SameSecret(std::string_view a, std::string_view b);

class Access {
 public:
  // Sessions kept at once; the oldest is forgotten when a new one would
  // pass the bound.
  static constexpr std::size_t kMaxSessions = 1024;

  void Grant(const std::string& token, const std::string& scope, bool one_time);

  // A new session id for a valid token; nullopt for an unknown or spent one.
  std::optional<std::string> Exchange(std::string_view token);
  // The scope a valid token (standing, or one-time and not spent) opens.
  std::optional<std::string> ScopeOfToken(std::string_view token) const;
  // The scope of a standing token (never of a one-time one).
  std::optional<std::string> ScopeOfStandingToken(std::string_view token) const;
  std::optional<std::string> ScopeOfSession(std::string_view session) const;

 private:
  struct Grant_ {
    std::string scope;
    bool one_time = false;
    bool spent = false;
  };
  struct Session {
    std::string scope;
  };
  const Grant_* FindToken(std::string_view token) const;

  std::map<std::string, Grant_, std::less<>> tokens_;
  std::map<std::string, Session, std::less<>> sessions_;
  std::deque<std::string> session_order_;  // oldest first
};

}  // namespace kv::web
