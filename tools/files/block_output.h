// Text for a stream, gathered in a large block and handed over a block at
// a time, numbers written without the stream's formatting.
#pragma once

#include <charconv>
#include <concepts>
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

namespace kv::tools {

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
             !std::same_as<Number, unsigned char> && !std::same_as<Number, bool>)
  BlockOutput& operator<<(Number value) {
    char digits[24] = {};
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return *this << std::string_view(digits, static_cast<std::size_t>(end - digits));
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
