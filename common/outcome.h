// SPDX-License-Identifier: Apache-2.0
// The one shape of a failure in kvaltool and the results layer: a value,
// or the diagnostics that say why there is none.
#pragma once

#include <cassert>
#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace kv::common {

// One thing wrong, in the catalogue's language: where (`file`, "" for no
// file; `line` from 1, 0 for the whole file) and what.
struct Diagnostic {
  std::string file;
  int line = 0;
  std::string what;
};

using Diagnostics = std::vector<Diagnostic>;

// A diagnostic about nothing in particular.
inline Diagnostic Said(std::string what) {
  return Diagnostic{"", 0, std::move(what)};
}

// The diagnostic as a line of its own, without a program's name:
// "FILE:LINE: what", "FILE: what" or "what".
inline std::string Text(const Diagnostic& diagnostic) {
  if (diagnostic.file.empty()) return diagnostic.what;
  if (diagnostic.line > 0) {
    return diagnostic.file + ":" + std::to_string(diagnostic.line) + ": " + diagnostic.what;
  }
  return diagnostic.file + ": " + diagnostic.what;
}

// Where a long run says what it meets along the way and goes on.
using Notes = std::function<void(const Diagnostic&)>;

// Either the value or at least one diagnostic. The value is reached only
// when there is one.
template <typename T>
class [[nodiscard]] Outcome {
 public:
  Outcome(T value) : state_(std::move(value)) {}  // NOLINT: a value is an outcome
  Outcome(Diagnostic diagnostic) : state_(Diagnostics{std::move(diagnostic)}) {}  // NOLINT
  Outcome(Diagnostics diagnostics) : state_(std::move(diagnostics)) {             // NOLINT
    assert(!std::get<Diagnostics>(state_).empty());
  }

  bool ok() const { return std::holds_alternative<T>(state_); }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<T>(state_); }
  const T& value() const& { return std::get<T>(state_); }
  T&& value() && { return std::get<T>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  // Empty when there is a value.
  const Diagnostics& diagnostics() const {
    static const Diagnostics kNone;
    return ok() ? kNone : std::get<Diagnostics>(state_);
  }

 private:
  std::variant<T, Diagnostics> state_;
};

// Done, or why not.
template <>
class [[nodiscard]] Outcome<void> {
 public:
  Outcome() = default;
  Outcome(Diagnostic diagnostic) : diagnostics_{std::move(diagnostic)} {}     // NOLINT
  Outcome(Diagnostics diagnostics) : diagnostics_(std::move(diagnostics)) {}  // NOLINT

  bool ok() const { return diagnostics_.empty(); }
  explicit operator bool() const { return ok(); }
  const Diagnostics& diagnostics() const { return diagnostics_; }

 private:
  Diagnostics diagnostics_;
};

}  // namespace kv::common
