// SPDX-License-Identifier: Apache-2.0
#include "common/base64.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kv::common {
namespace {

std::vector<std::uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

// RFC 4648's test vectors: every length of the last group, padding included.
TEST(Base64Test, TheStandardsVectors) {
  const struct {
    std::string bytes, text;
  } cases[] = {{"", ""},
               {"f", "Zg=="},
               {"fo", "Zm8="},
               {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="},
               {"fooba", "Zm9vYmE="},
               {"foobar", "Zm9vYmFy"}};
  for (const auto& c : cases) EXPECT_EQ(Base64(Bytes(c.bytes)), c.text) << c.bytes;
}

// High bytes are taken as unsigned, and every digit of the alphabet shows.
TEST(Base64Test, HighBytesAndTheWholeAlphabet) {
  EXPECT_EQ(Base64(Bytes("\xFF\xFE\xFD")), "//79");
  // Bytes whose bits count 0, 1, 2, ... six at a time spell the alphabet.
  std::string counting;
  for (int k = 0; k < 64; k += 4) {
    const std::uint32_t v = std::uint32_t(k) << 18 | std::uint32_t(k + 1) << 12 |
                            std::uint32_t(k + 2) << 6 | std::uint32_t(k + 3);
    counting += static_cast<char>(v >> 16);
    counting += static_cast<char>(v >> 8 & 0xFF);
    counting += static_cast<char>(v & 0xFF);
  }
  EXPECT_EQ(Base64(Bytes(counting)),
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
}

TEST(Base64Test, AppendKeepsWhatIsThere) {
  std::string out = "data:,";
  const std::uint8_t bytes[] = {'f', 'o'};
  AppendBase64(out, bytes, 2);
  EXPECT_EQ(out, "data:,Zm8=");
}

}  // namespace
}  // namespace kv::common
