// SPDX-License-Identifier: Apache-2.0
#include "tools/station/text_encoding.h"

#include <array>

#include "common/cp866.h"

namespace kv::tools {

namespace {

// Turns the bytes of a list into UTF-8 and settles which encoding they are in. A caller gets a
// TextEncoding from a name through EncodingNamed or from the bytes through DetectEncoding, then
// passes it with the same bytes to DecodedText. No state is kept between the calls.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Windows-1251 from 0x80 up; 0x98 is unassigned.
constexpr std::array<char16_t, 128> kWindows1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  //
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  //
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  //
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  //
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  //
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  //
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  //
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  //
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  //
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  //
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  //
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  //
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  //
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  //
};

// Changes only A to Z, whatever the locale, which is enough because the names it is compared with
// are ASCII.
std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// DecodeUtf8 moves i past what it read, so only the ASCII branch steps by hand. Empty input
// passes, which makes an empty list UTF-8.
bool IsUtf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    if (static_cast<std::uint8_t>(bytes[i]) < 0x80) {
      ++i;
    } else if (text::DecodeUtf8(bytes, i) == 0xFFFD) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<TextEncoding> EncodingNamed(std::string_view name) {
  const std::string lower = AsciiLower(name);
  if (lower == "utf-8" || lower == "utf8") return TextEncoding::Utf8;
  if (lower == "windows-1251" || lower == "cp1251" || lower == "1251") {
    return TextEncoding::Windows1251;
  }
  if (lower == "cp866" || lower == "866" || lower == "ibm866" || lower == "dos") {
    return TextEncoding::Cp866;
  }
  return std::nullopt;
}

const char* EncodingName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf8:
      return "UTF-8";
    case TextEncoding::Windows1251:
      return "Windows-1251";
    case TextEncoding::Cp866:
      return "CP866";
  }
  return "";
}

TextEncoding DetectEncoding(std::string_view bytes) {
  if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark || IsUtf8(bytes)) {
    return TextEncoding::Utf8;
  }
  // Windows-1251 has А-Я at 0xC0-0xDF and р-я at 0xF0-0xFF, where code page
  // 866 has box drawing and Ё, ё, signs; code page 866 has А-п at 0x80-0xAF,
  // where Windows-1251 has punctuation and letters of other languages.
  long windows_1251 = 0;
  // Иван is C8 E2 E0 ED in Windows-1251, which scores 1 to 0 for it, and 88 A2 A0 AD in code page
  // 866, which scores 4 to 0 the other way. Bytes 0xE0-0xEF are letters in both and count for
  // neither, as do 0xF0 and 0xF1, which are Ё and ё in code page 866.
  long cp866 = 0;
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte >= 0xC0 && byte <= 0xDF) ++windows_1251;
    if (byte >= 0xF2) ++windows_1251;
    if (byte >= 0x80 && byte <= 0xAF) ++cp866;
  }
  // A tie, such as no telling byte at all, goes to Windows-1251.
  return cp866 > windows_1251 ? TextEncoding::Cp866 : TextEncoding::Windows1251;
}

std::string DecodedText(std::string_view bytes, TextEncoding encoding) {
  // The mark is dropped whichever encoding was asked for.
  if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    bytes.remove_prefix(kByteOrderMark.size());
  }
  switch (encoding) {
    case TextEncoding::Utf8:
      return std::string(bytes);
    case TextEncoding::Cp866:
      return text::Cp866ToUtf8(bytes);
    case TextEncoding::Windows1251:
      break;
  }
  std::string utf8;
  // A Cyrillic letter takes two bytes in UTF-8. Signs such as № take three, and the string then
  // grows by itself if it must.
  utf8.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    // Byte 0xC0 gives entry 64, which is U+0410, the letter А.
    text::AppendUtf8(utf8, byte < 0x80 ? char32_t{byte} : char32_t{kWindows1251High[byte - 0x80]});
  }
  return utf8;
}

}  // namespace kv::tools
