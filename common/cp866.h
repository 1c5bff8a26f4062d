// SPDX-License-Identifier: Apache-2.0
// Code page 866, the character set of every text the station shows or
// writes. Texts are written in the source as UTF-8 and turned into CP866
// bytes at compile time by the _cp866 literal, which refuses a character
// that has no CP866 byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv::text {

// Unicode of each CP866 byte as text: 0x00-0x7F are ASCII, controls included.
inline constexpr std::array<char16_t, 128> kCp866High = {
    // 0x80-0x9F: А-Я
    u'А', u'Б', u'В', u'Г', u'Д', u'Е', u'Ж', u'З', u'И', u'Й', u'К', u'Л', u'М', u'Н', u'О', u'П',
    u'Р', u'С', u'Т', u'У', u'Ф', u'Х', u'Ц', u'Ч', u'Ш', u'Щ', u'Ъ', u'Ы', u'Ь', u'Э', u'Ю', u'Я',
    // 0xA0-0xAF: а-п
    u'а', u'б', u'в', u'г', u'д', u'е', u'ж', u'з', u'и', u'й', u'к', u'л', u'м', u'н', u'о', u'п',
    // 0xB0-0xDF: shades and box drawing, as in code page 437
    u'░', u'▒', u'▓', u'│', u'┤', u'╡', u'╢', u'╖', u'╕', u'╣', u'║', u'╗', u'╝', u'╜', u'╛', u'┐',
    u'└', u'┴', u'┬', u'├', u'─', u'┼', u'╞', u'╟', u'╚', u'╔', u'╩', u'╦', u'╠', u'═', u'╬', u'╧',
    u'╨', u'╤', u'╥', u'╙', u'╘', u'╒', u'╓', u'╫', u'╪', u'┘', u'┌', u'█', u'▄', u'▌', u'▐', u'▀',
    // 0xE0-0xEF: р-я
    u'р', u'с', u'т', u'у', u'ф', u'х', u'ц', u'ч', u'ш', u'щ', u'ъ', u'ы', u'ь', u'э', u'ю', u'я',
    // 0xF0-0xFF
    u'Ё', u'ё', u'Є', u'є', u'Ї', u'ї', u'Ў', u'ў', u'°', u'∙', u'·', u'√', u'№', u'¤', u'■',
    u'\u00A0'};

// The pictures that the video adapter's character table shows for the
// control bytes 0x00-0x1F and 0x7F (those of code page 437).
inline constexpr std::array<char16_t, 32> kCp866ControlGlyphs = {
    u'\0', u'☺', u'☻', u'♥', u'♦', u'♣', u'♠', u'•', u'◘', u'○', u'◙',
    u'♂',  u'♀', u'♪', u'♫', u'☼', u'►', u'◄', u'↕', u'‼', u'¶', u'§',
    u'▬',  u'↨', u'↑', u'↓', u'→', u'←', u'∟', u'↔', u'▲', u'▼'};
inline constexpr char16_t kCp866Glyph7F = u'⌂';

// Unicode of a CP866 byte read as text.
constexpr char32_t Cp866ToUnicode(std::uint8_t byte) {
  return byte < 0x80 ? char32_t{byte} : char32_t{kCp866High[byte - 0x80]};
}

// Unicode of the picture that a CP866 byte shows on the screen.
constexpr char32_t Cp866GlyphUnicode(std::uint8_t byte) {
  if (byte < 0x20) return char32_t{kCp866ControlGlyphs[byte]};
  if (byte == 0x7F) return char32_t{kCp866Glyph7F};
  return Cp866ToUnicode(byte);
}

// The CP866 byte of a character, if it has one.
constexpr std::optional<std::uint8_t> UnicodeToCp866(char32_t c) {
  if (c < 0x80) return static_cast<std::uint8_t>(c);
  for (std::size_t i = 0; i < kCp866High.size(); ++i) {
    if (kCp866High[i] == c) return static_cast<std::uint8_t>(0x80 + i);
  }
  return std::nullopt;
}

// Decodes one UTF-8 sequence at s[i]; advances i. Malformed input gives
// U+FFFD and advances by one byte: a broken sequence, and also an overlong
// one (C0 BB would smuggle in a ';'), a surrogate or a value past U+10FFFF.
constexpr char32_t DecodeUtf8(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<std::uint8_t>(s[i]);
  auto cont = [&](std::size_t k) -> int {
    if (i + k >= s.size()) return -1;
    const auto b = static_cast<std::uint8_t>(s[i + k]);
    return (b & 0xC0) == 0x80 ? (b & 0x3F) : -1;
  };
  if (b0 < 0x80) {
    i += 1;
    return b0;
  }
  if ((b0 & 0xE0) == 0xC0) {
    const int c1 = cont(1);
    const char32_t c = (char32_t{b0 & 0x1Fu} << 6) | char32_t(c1);
    if (c1 >= 0 && c >= 0x80) {
      i += 2;
      return c;
    }
  } else if ((b0 & 0xF0) == 0xE0) {
    const int c1 = cont(1), c2 = cont(2);
    const char32_t c = (char32_t{b0 & 0x0Fu} << 12) | (char32_t(c1) << 6) | char32_t(c2);
    if (c1 >= 0 && c2 >= 0 && c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) {
      i += 3;
      return c;
    }
  } else if ((b0 & 0xF8) == 0xF0) {
    const int c1 = cont(1), c2 = cont(2), c3 = cont(3);
    const char32_t c =
        (char32_t{b0 & 0x07u} << 18) | (char32_t(c1) << 12) | (char32_t(c2) << 6) | char32_t(c3);
    if (c1 >= 0 && c2 >= 0 && c3 >= 0 && c >= 0x10000 && c <= 0x10FFFF) {
      i += 4;
      return c;
    }
  }
  i += 1;
  return 0xFFFD;
}

void AppendUtf8(std::string& out, char32_t c);

// CP866 bytes as UTF-8 text (controls kept as they are).
std::string Cp866ToUtf8(std::string_view cp866);

// UTF-8 text as CP866 bytes; nullopt when a character has no CP866 byte.
std::optional<std::string> Utf8ToCp866(std::string_view utf8);

// A UTF-8 string literal as a template argument.
template <std::size_t N>
struct Utf8Literal {
  char bytes[N]{};
  consteval Utf8Literal(const char (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) bytes[i] = s[i];
  }
  consteval std::size_t Cp866Size() const {
    const std::string_view s(bytes, N - 1);
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size(); ++count) DecodeUtf8(s, i);
    return count;
  }
};

template <std::size_t Size>
struct Cp866Bytes {
  std::array<char, Size + 1> bytes{};  // NUL-terminated
  constexpr std::string_view view() const { return {bytes.data(), Size}; }
  constexpr const char* c_str() const { return bytes.data(); }
};

template <Utf8Literal S>
consteval auto ToCp866Bytes() {
  Cp866Bytes<S.Cp866Size()> out{};
  const std::string_view s(S.bytes, sizeof(S.bytes) - 1);
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size();) {
    const char32_t c = DecodeUtf8(s, i);
    const auto byte = UnicodeToCp866(c);
    if (!byte) throw "character without a code page 866 byte";
    out.bytes[n++] = static_cast<char>(*byte);
  }
  return out;
}

template <Utf8Literal S>
inline constexpr auto kCp866Text = ToCp866Bytes<S>();

}  // namespace kv::text

namespace kv::literals {

// "Задача N%d"_cp866: the CP866 bytes of the text, with static storage and a
// terminating NUL behind the view's end (so .data() serves as a C string).
template <kv::text::Utf8Literal S>
constexpr std::string_view operator""_cp866() {
  return kv::text::kCp866Text<S>.view();
}

}  // namespace kv::literals
