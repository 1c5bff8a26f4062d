// SPDX-License-Identifier: Apache-2.0
#include "host/headless/key_script.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/cp866.h"
#include "common/messages.h"
#include "common/whole_file.h"
#include "host/character_keys.h"

namespace kv::host {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// The result is a view into the same characters; a string of blanks gives an empty one.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Where a comment begins: a `#` at the start or after a blank.
std::size_t CommentStart(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    // In `a#b` the # is an ordinary character, since no blank stands before it.
    if (s[i] == '#' && (i == 0 || IsBlank(s[i - 1]))) return i;
  }
  return std::string_view::npos;
}

std::string_view WithoutComment(std::string_view s) {
  const std::size_t start = CommentStart(s);
  return start == std::string_view::npos ? s : s.substr(0, start);
}

// Runs of blanks separate words, so no word is ever empty and callers may look at a word's first
// character unchecked. The words are views and need the script's text to stay alive.
std::vector<std::string_view> Words(std::string_view s) {
  std::vector<std::string_view> words;
  s = TrimBlanks(s);
  while (!s.empty()) {
    std::size_t end = 0;
    while (end < s.size() && !IsBlank(s[end])) ++end;
    words.push_back(s.substr(0, end));
    s = TrimBlanks(s.substr(end));
  }
  return words;
}

// "2", "2.5", "0.016667": seconds with at most six decimals.
std::optional<std::chrono::microseconds> ParseSeconds(std::string_view text) {
  const std::size_t dot = text.find('.');
  // Without a dot this is the whole text, as substr takes npos as "to the end".
  const std::string_view whole = text.substr(0, dot);
  const std::string_view fraction = dot == std::string_view::npos ? "" : text.substr(dot + 1);
  // Seven digits keep the sum at 9,999,999 or less, which fits even a 32-bit long, before the real
  // limit is tested below. An empty whole part refuses `.5`.
  if (whole.empty() || whole.size() > 7 || fraction.size() > 6) return std::nullopt;
  // Refuses `2.`, a dot with nothing behind it.
  if (dot != std::string_view::npos && fraction.empty()) return std::nullopt;
  long seconds = 0;
  for (const char c : whole) {
    if (c < '0' || c > '9') return std::nullopt;
    seconds = seconds * 10 + (c - '0');
  }
  long micros = 0;
  // The first decimal is worth 100,000 µs and each further one a tenth of that: `2.5` gives
  // 500,000, and `0.016667` gives 10,000 + 6,000 + 600 + 60 + 7 = 16,667. Missing decimals thus
  // count as zeros.
  long scale = 100'000;
  for (const char c : fraction) {
    if (c < '0' || c > '9') return std::nullopt;
    micros += (c - '0') * scale;
    scale /= 10;
  }
  // The limit itself is allowed, but not one microsecond more.
  if (seconds > kMaxWaitSeconds || (seconds == kMaxWaitSeconds && micros > 0)) return std::nullopt;
  return std::chrono::seconds(seconds) + std::chrono::microseconds(micros);
}

bool IsSnapNameCharacter(char c) {
  const auto byte = static_cast<unsigned char>(c);
  // Bytes from 0x80 up are let through undecoded, so names in UTF-8 letters work. A slash is not
  // in the set, so a name cannot lead into another folder.
  return byte >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
         (c >= 'A' && c <= 'Z') || c == '-' || c == '_' || c == '.';
}

// Parses one script, line by line, into result_. Each Parse method appends its items and returns
// true, or returns what Fail returns; the first false ends the parse. An object serves for one
// script, as result_ is not reset.
class Parser {
 public:
  explicit Parser(std::string_view name) { result_.script.name = std::string(name); }

  ParsedScript Parse(std::string_view text) {
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    // Some editors begin a UTF-8 file with this mark; left in, it would become part of the first
    // keyword.
    if (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
    int number = 0;
    while (!text.empty() || number == 0) {
      const std::size_t end = text.find('\n');
      std::string_view line = text.substr(0, end);
      text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
      ++number;
      // Takes files with CR LF line ends; otherwise the CR would be typed by `text` or stick to
      // the last word.
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (!ParseLine(line, number)) return result_;
      if (text.empty()) break;
    }
    return result_;
  }

 private:
  // Sets the error and drops the items already read, so a faulty script is never run in part. It
  // returns false so that callers can pass the result straight on.
  bool Fail(int line, const std::string& message) {
    result_.error = result_.script.name + ":" + std::to_string(line) + ": " + message;
    result_.script.items.clear();
    return false;
  }

  bool ParseLine(std::string_view line, int number) {
    std::string_view rest = line;
    while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
    if (rest.empty() || rest.front() == '#') return true;
    std::size_t keyword_end = 0;
    while (keyword_end < rest.size() && !IsBlank(rest[keyword_end])) ++keyword_end;
    const std::string_view keyword = rest.substr(0, keyword_end);
    rest.remove_prefix(keyword_end);

    // Handled before comments and words are split off, because blanks within the text are typed
    // and must survive.
    if (keyword == "text") return ParseText(rest, number);
    const std::vector<std::string_view> words = Words(WithoutComment(rest));
    if (keyword == "key") return ParseKey(words, number);
    if (keyword == "wait") return ParseWait(words, number);
    if (keyword == "snap") return ParseSnap(words, number);
    return Fail(number,
                text::TrFormat("unknown item '{1}' (text, key, wait or snap; # starts a comment)",
                               {keyword}));
  }

  bool ParseText(std::string_view rest, int number) {
    // The text is what follows the one blank after the keyword.
    std::string_view text = rest.empty() ? rest : rest.substr(1);
    const std::size_t comment = CommentStart(text);
    // Blanks before a comment only set it off and are dropped. Without a comment, blanks at the
    // line's end stay and are typed.
    if (comment != std::string_view::npos) {
      text = text.substr(0, comment);
      while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    }
    if (text.empty()) {
      return Fail(number,
                  text::Tr("text needs the characters to type (a # is typed with key 0x0423)"));
    }
    for (std::size_t i = 0; i < text.size();) {
      const std::size_t start = i;
      // DecodeUtf8 moves i past the character, so start to i are the bytes it took.
      const char32_t c = kv::text::DecodeUtf8(text, i);
      const std::string character(text.substr(start, i - start));
      // U+FFFD marks bytes that could not be decoded, unless the script really holds that
      // character, which is the three bytes compared here. That one goes on to the code page test.
      if (c == 0xFFFD && character != "\xEF\xBF\xBD") {
        return Fail(number, text::Tr("text is not UTF-8"));
      }
      const auto byte = kv::text::UnicodeToCp866(c);
      if (!byte) {
        return Fail(number,
                    text::TrFormat("'{1}' has no code page 866 character to type", {character}));
      }
      ScriptItem item;
      item.kind = ScriptItem::Kind::Key;
      // Every character of the line gets its own item with the same line number, for messages to
      // name.
      item.line = number;
      item.key = KeyForCharacter(*byte);
      result_.script.items.push_back(item);
    }
    return true;
  }

  bool ParseKey(const std::vector<std::string_view>& words, int number) {
    if (words.empty() || words.size() > 2) {
      return Fail(number,
                  text::Tr("key needs a key name or code and may have a count: key Down x3"));
    }
    const auto key = KeyForName(words[0]);
    if (!key) {
      return Fail(number, text::TrFormat("unknown key '{1}' (Esc Enter KpEnter Tab Backspace "
                                         "Space Up Down Left Right Home End PgUp PgDn Ins Del "
                                         "F1..F12, or a code like 0x1C0D)",
                                         {words[0]}));
    }
    int repeat = 1;
    if (words.size() == 2) {
      const std::string_view count = words[1];
      // The count needs a character behind the x, so a lone `x` is refused.
      const bool marked = count.size() > 1 && (count[0] == 'x' || count[0] == 'X');
      const char* first = count.data() + 1;
      const char* last = count.data() + count.size();
      // An unmarked count gets a made-up error result, so that one test below refuses every bad
      // form: `3` lacks the x, `x3a` stops short of the end, `x0` and `x-2` are below 1, and a
      // number too big for an int sets the error.
      const auto [end, error] = marked ? std::from_chars(first, last, repeat)
                                       : std::from_chars_result{first, std::errc::invalid_argument};
      if (error != std::errc{} || end != last || repeat < 1 || repeat > kMaxKeyRepeat) {
        return Fail(number, text::TrFormat("'{1}' is not a count x1 to x{2}",
                                           {count, text::Arg(kMaxKeyRepeat)}));
      }
    }
    ScriptItem item;
    item.kind = ScriptItem::Kind::Key;
    item.line = number;
    item.key = *key;
    // The count stays on a single item; the front end that plays the script repeats the key.
    item.repeat = repeat;
    result_.script.items.push_back(item);
    return true;
  }

  bool ParseWait(const std::vector<std::string_view>& words, int number) {
    // No word, or more than one, fails in the same way as a malformed number.
    const auto wait = words.size() == 1 ? ParseSeconds(words[0]) : std::nullopt;
    if (!wait) {
      return Fail(number, text::TrFormat("wait needs seconds as a decimal, for instance wait 2.5 "
                                         "(at most {1})",
                                         {text::Arg(kMaxWaitSeconds)}));
    }
    ScriptItem item;
    item.kind = ScriptItem::Kind::Wait;
    item.line = number;
    item.wait = *wait;
    result_.script.items.push_back(item);
    return true;
  }

  bool ParseSnap(const std::vector<std::string_view>& words, int number) {
    // The size is tested first, so words[0] is read only when it exists.
    bool valid = words.size() == 1 && words[0].front() != '.';
    if (valid) {
      for (const char c : words[0]) valid = valid && IsSnapNameCharacter(c);
    }
    if (!valid) {
      return Fail(number, text::Tr("snap needs one name of letters, digits, '-', '_' and '.' "
                                   "(not first), for instance snap title"));
    }
    ScriptItem item;
    item.kind = ScriptItem::Kind::Snap;
    item.line = number;
    // Copied, as the word is only a view into the script's text.
    item.snap_name = std::string(words[0]);
    result_.script.items.push_back(item);
    return true;
  }

  ParsedScript result_;
};

}  // namespace

ParsedScript ParseKeyScript(std::string_view utf8, std::string_view name) {
  // The name is used for messages only and need not be a file's.
  return Parser(name).Parse(utf8);
}

ParsedScript LoadKeyScript(const std::filesystem::path& path) {
  std::string error;
  const std::optional<std::vector<std::uint8_t>> bytes = common::ReadWholeFile(path, error);
  if (!bytes) {
    ParsedScript failed;
    // No line number here, as no line has been read; the script stays empty beside the error.
    failed.error = path.string() + ": " + text::Tr("cannot read the key script");
    return failed;
  }
  return ParseKeyScript(common::AsText(*bytes), path.string());
}

}  // namespace kv::host
