// SPDX-License-Identifier: Apache-2.0
// The key script of a headless run: UTF-8 text, one item a line.
//
//   text STRING    each character as the key that types it (the text is the
//                  rest of the line after one blank; a `#` at its start or
//                  after a blank begins a comment, and the blanks in front of
//                  that comment are not typed)
//   key NAME [xN]  a named key (see KeyForName) or a code 0x1C0D, N times
//   wait SECONDS   no key for that long (a decimal: 2.5)
//   snap NAME      a picture of the screen as it stands
//
// Blank lines and lines whose first non-blank is `#` are comments.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "machine/key_code.h"

namespace kv::host {

inline constexpr int kMaxKeyRepeat = 10000;
inline constexpr long kMaxWaitSeconds = 1'000'000;

struct ScriptItem {
  enum class Kind { Key, Wait, Snap };
  Kind kind = Kind::Key;
  int line = 0;  // 1-based line of the script
  machine::KeyCode key = 0;
  int repeat = 1;  // Key: how many times
  std::chrono::microseconds wait{0};
  std::string snap_name;
};

struct KeyScript {
  std::string name;  // the file, for messages
  std::vector<ScriptItem> items;
};

struct ParsedScript {
  KeyScript script;
  std::string error;  // non-empty: "NAME:LINE: what is wrong"
};

ParsedScript ParseKeyScript(std::string_view utf8, std::string_view name);
ParsedScript LoadKeyScript(const std::filesystem::path& path);

}  // namespace kv::host
