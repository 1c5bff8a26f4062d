// SPDX-License-Identifier: Apache-2.0
// The encodings a class list comes in from a school's computers: UTF-8
// (with or without a byte order mark), Windows-1251 and code page 866.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv::tools {

enum class TextEncoding : std::uint8_t { Utf8, Windows1251, Cp866 };

// "utf-8", "windows-1251", "cp866" (and their usual other spellings, any
// case); nullopt for any other.
std::optional<TextEncoding> EncodingNamed(std::string_view name);
// "UTF-8", "Windows-1251", "CP866".
const char* EncodingName(TextEncoding encoding);

// UTF-8 when the bytes are UTF-8 (plain ASCII among them); else the one of
// Windows-1251 and code page 866 whose Cyrillic letters the bytes form:
// names are letters, and the bytes each takes for a letter that the other
// takes for box drawing or punctuation tell them apart.
TextEncoding DetectEncoding(std::string_view bytes);

// The text as UTF-8, a byte order mark dropped; a byte that Windows-1251
// leaves unassigned (0x98) becomes U+FFFD.
std::string DecodedText(std::string_view bytes, TextEncoding encoding);

}  // namespace kv::tools
