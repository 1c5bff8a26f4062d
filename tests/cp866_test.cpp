// SPDX-License-Identifier: Apache-2.0
#include "common/cp866.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace kv::text {
namespace {

using namespace kv::literals;

// Checks the conversion between code page 866 and UTF-8 in both directions. The system's iconv
// serves as an independent reference for all 256 single bytes, while literals and malformed UTF-8
// are checked against expected values written out by hand. When iconv fails, the helper returns a
// marker text, which makes the comparison fail instead of passing unnoticed.
std::string IconvCp866ToUtf8(std::string input) {
  iconv_t cd = iconv_open("UTF-8", "CP866");
  if (cd == reinterpret_cast<iconv_t>(-1)) return "<no iconv>";
  // A UTF-8 character takes at most four bytes, so four per input byte is room enough.
  std::string output(input.size() * 4, '\0');
  char* in = input.data();
  char* out = output.data();
  std::size_t in_left = input.size();
  std::size_t out_left = output.size();
  const std::size_t result = iconv(cd, &in, &in_left, &out, &out_left);
  iconv_close(cd);
  if (result == static_cast<std::size_t>(-1)) return "<iconv failed>";
  // iconv lowers out_left by what it wrote: byte 0x87 becomes two bytes, so 4 - 2 leaves a string
  // of 2.
  output.resize(output.size() - out_left);
  return output;
}

TEST(Cp866Test, EveryByteConvertsAsIconvDoes) {
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    const std::string utf8 = Cp866ToUtf8(byte);
    EXPECT_EQ(utf8, IconvCp866ToUtf8(byte)) << "byte " << b;
    EXPECT_EQ(Utf8ToCp866(utf8), byte) << "byte " << b;
  }
}

TEST(Cp866Test, LiteralHoldsCodePageBytesLatinLettersStayLatin) {
  constexpr std::string_view task = "Задача N%d"_cp866;
  EXPECT_EQ(task, std::string_view("\x87\xA0\xA4\xA0\xE7\xA0 N%d"));
  // The size leaves out the terminating NUL, yet one must follow the text, so data() also works as
  // a C string.
  EXPECT_EQ(task.data()[task.size()], '\0');
  // Cyrillic О and к, then Latin O and K.
  EXPECT_EQ("Ок, OK ёЁ№"_cp866, std::string_view("\x8E\xAA, OK \xF1\xF0\xFC"));
  EXPECT_EQ("╔═╗"_cp866, std::string_view("\xC9\xCD\xBB"));
}

TEST(Cp866Test, TextWithoutCp866BytesOrBrokenUtf8) {
  EXPECT_EQ(Utf8ToCp866("цена €"), std::nullopt);
  std::size_t i = 0;
  EXPECT_EQ(DecodeUtf8("\xD0", i), U'\uFFFD');  // sequence cut short
  EXPECT_EQ(i, 1u);
  EXPECT_EQ(Utf8ToCp866("\xE2\x82"), std::nullopt);
  // Overlong forms (of ';', of NUL), a surrogate, past U+10FFFF: no
  // character, one byte at a time, so nothing slips past a check of bytes.
  for (const std::string_view bad : {"\xC0\xBB", "\xC0\x80", "\xE0\x80\xBB", "\xED\xA0\x80",
                                     "\xF4\x90\x80\x80", "\xF0\x80\x80\xBB"}) {
    std::size_t at = 0;
    EXPECT_EQ(DecodeUtf8(bad, at), U'\uFFFD') << bad.size();
    EXPECT_EQ(at, 1u);
    EXPECT_EQ(Utf8ToCp866(bad), std::nullopt);
  }
  std::size_t at = 0;
  EXPECT_EQ(DecodeUtf8("\xF0\x9F\x98\x80", at), U'\U0001F600');
}

}  // namespace
}  // namespace kv::text
