// SPDX-License-Identifier: Apache-2.0
// Text for a stream, gathered in a large block and handed over a block at
// a time, numbers written without the stream's formatting.
#pragma once

#include <charconv>
#include <concepts>
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

#include "common/messages.h"

namespace kv::tools {

// An integer's decimal digits, as text::Arg gives them, without a string.
class Decimal {
 public:
  explicit Decimal(long long value) {
    size_ = static_cast<std::size_t>(std::to_chars(digits_, digits_ + sizeof digits_, value).ptr -
                                     digits_);
  }
  operator std::string_view() const { return {digits_, size_}; }

 private:
  char digits_[24] = {};
  std::size_t size_ = 0;
};

class BlockOutput {
 public:
  static constexpr std::size_t kBlockBytes = std::size_t{1} << 16;

  explicit BlockOutput(std::ostream& out) : out_(out) { block_.reserve(2 * kBlockBytes); }
  ~BlockOutput() { Flush(); }
  BlockOutput(const BlockOutput&) = delete;
  BlockOutput& operator=(const BlockOutput&) = delete;

  BlockOutput& operator<<(std::string_view text) {
    block_.append(text);
    if (block_.size() >= kBlockBytes) Flush();
    return *this;
  }
  // Decimal, as the stream writes an integer; the character types, which
  // the stream writes as characters, are not taken.
  template <std::integral Number>
  requires(!std::same_as<Number, char> && !std::same_as<Number, signed char> &&
           !std::same_as<Number, unsigned char> && !std::same_as<Number, bool>) BlockOutput&
  operator<<(Number value) {
    char digits[24] = {};
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return *this << std::string_view(digits, static_cast<std::size_t>(end - digits));
  }

  // A message format (text::Tr, text::TrPlural) filled as text::TrFormat
  // fills it.
  BlockOutput& Fill(std::string_view format, std::initializer_list<std::string_view> arguments) {
    text::FillPieces(format, arguments, [this](std::string_view piece) { block_.append(piece); });
    if (block_.size() >= kBlockBytes) Flush();
    return *this;
  }

  void Flush() {
    out_.write(block_.data(), static_cast<std::streamsize>(block_.size()));
    block_.clear();
  }

 private:
  std::ostream& out_;
  std::string block_;
};

}  // namespace kv::tools
