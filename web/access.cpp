// SPDX-License-Identifier: Apache-2.0
#include "web/access.h"

#include <sys/random.h>

#include <array>
#include <cstdint>
#include <stdexcept>

namespace kv::web {

// Turns address tokens into sessions and tells which scope either one opens. Grant stores a token,
// Exchange checks it and files a fresh random id under the token's scope, and later requests are
// looked up by that id. Lookups walk the entire map through SameSecret instead of searching by
// key. sessions_ and session_order_ hold the same ids and must change together. There is no
// locking, so calls must not overlap.
std::string RandomToken() {
  std::array<std::uint8_t, 16> bytes{};
  std::size_t had = 0;
  while (had < bytes.size()) {
    // getrandom may deliver fewer bytes than asked for, so the loop continues behind those it has.
    const ssize_t n = ::getrandom(bytes.data() + had, bytes.size() - had, 0);
    if (n < 0) throw std::runtime_error("the kernel gives no random bytes");
    had += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  token.reserve(bytes.size() * 2);
  for (const std::uint8_t byte : bytes) {
    token += kHex[byte >> 4];
    token += kHex[byte & 0x0F];
  }
  return token;
}

bool SameSecret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    difference |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
  }
  return difference == 0;
}

void Access::Grant(const std::string& token, const std::string& scope, bool one_time) {
  tokens_[token] = Grant_{scope, one_time, false};
}

// Every stored token is compared whole, so the time taken does not tell how
// much of a guess was right.
const Access::Grant_* Access::FindToken(std::string_view token) const {
  const Grant_* found = nullptr;
  for (const auto& [known, grant] : tokens_) {
    if (SameSecret(known, token)) found = &grant;
  }
  return found;
}

std::optional<std::string> Access::Exchange(std::string_view token) {
  const Grant_* grant = FindToken(token);
  if (grant == nullptr || grant->spent) return std::nullopt;
  // FindToken hands out a const entry, so the change goes through the map. The spent entry stays
  // there and keeps being refused.
  if (grant->one_time) tokens_.find(token)->second.spent = true;
  std::string session = RandomToken();
  sessions_[session] = Session{grant->scope};
  session_order_.push_back(session);
  // Age counts from creation, not last use: session 1025 pushes out the first one made, even if it
  // is busy.
  while (session_order_.size() > kMaxSessions) {
    sessions_.erase(session_order_.front());
    session_order_.pop_front();
  }
  return session;
}

std::optional<std::string> Access::ScopeOfToken(std::string_view token) const {
  const Grant_* grant = FindToken(token);
  if (grant == nullptr || grant->spent) return std::nullopt;
  return grant->scope;
}

std::optional<std::string> Access::ScopeOfStandingToken(std::string_view token) const {
  const Grant_* grant = FindToken(token);
  // No check of `spent` is needed: Exchange sets it on one-time tokens alone.
  if (grant == nullptr || grant->one_time) return std::nullopt;
  return grant->scope;
}

std::optional<std::string> Access::ScopeOfSession(std::string_view session) const {
  std::optional<std::string> scope;
  for (const auto& [known, entry] : sessions_) {
    if (SameSecret(known, session)) scope = entry.scope;
  }
  return scope;
}

}  // namespace kv::web
