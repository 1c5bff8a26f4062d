// SPDX-License-Identifier: Apache-2.0
#include "tools/library/toml_error_text.h"

#include <regex>
#include <vector>

#include "common/messages.h"

namespace kv::tools {

namespace {

// One row of a phrase table. Said compares english for exact equality with the parser's words, so
// that column has to follow toml++'s wording letter for letter, while operators can be reworded
// freely together with the catalogue.
struct Words {
  const char* english;
  const char* operators;  // marked for the catalogue, handed to Tr
};

// What the parser was reading.
constexpr Words kScopes[] = {
    {"key-value pair", text::TrLater("key-value pair")},
    {"string", text::TrLater("string")},
    {"literal string", text::TrLater("literal string")},
    {"table header", text::TrLater("table header")},
    {"array", text::TrLater("array")},
    {"inline table", text::TrLater("inline table")},
    {"root table", text::TrLater("top level of the file")},
    {"value", text::TrLater("value")},
    {"key", text::TrLater("key")},
    {"boolean", text::TrLater("boolean")},
    {"decimal integer", text::TrLater("decimal integer")},
    {"hexadecimal integer", text::TrLater("hexadecimal integer")},
    {"octal integer", text::TrLater("octal integer")},
    {"binary integer", text::TrLater("binary integer")},
    {"floating-point", text::TrLater("floating-point number")},
    {"date", text::TrLater("date")},
    {"time", text::TrLater("time")},
    {"date-time", text::TrLater("date-time")},
    {"comment", text::TrLater("comment")},
};

// What the parser expected instead, and the kinds of value it names.
constexpr Words kThings[] = {
    {"value", text::TrLater("a value")},
    {"a comment or whitespace", text::TrLater("a comment or the end of the line")},
    {"keys, tables, whitespace or comments",
     text::TrLater("a key, a table header, a blank or a comment")},
    {"key or closing '}'", text::TrLater("a key or the closing '}'")},
    {"bare key starting character or string delimiter",
     text::TrLater("a key (letters, digits, - and _) or a quotation mark")},
    {"decimal digit", text::TrLater("a decimal digit")},
    {"digit", text::TrLater("a digit")},
    {"hex digit", text::TrLater("a hexadecimal digit")},
    {"integer", text::TrLater("integer")},
    {"floating-point", text::TrLater("floating-point number")},
    {"table", text::TrLater("table")},
    {"array", text::TrLater("array")},
    {"array-of-tables", text::TrLater("array of tables")},
};

// Searches the table from the top and returns the translation of the first row that matches
// exactly. A phrase without a row comes back in English, so a wording new to the tables still
// reaches the reader inside a translated sentence. N is deduced from the array, so rows can be
// added without touching a count.
template <std::size_t N>
std::string Said(const Words (&table)[N], const std::string& english) {
  for (const Words& words : table) {
    if (english == words.english) return text::Tr(words.operators);
  }
  return english;
}

// The character the parser saw, as it quotes it.
std::string Seen(const std::string& quoted) {
  // Both spellings are escaped text, a backslash followed by letters or digits, and not a real
  // line break.
  if (quoted == "\\n" || quoted == "\\x0A") return text::Tr("the end of the line");
  return "'" + quoted + "'";
}

// Tries the known reason patterns one after another and rebuilds the sentence from the captured
// pieces. The pieces that name a kind of value go through Said with kThings; key names and escape
// sequences are inserted as the parser gave them.
std::string Reason(const std::string& reason) {
  static const std::regex kExpected("^expected (.+), saw '(.*)'$");
  static const std::regex kRedefined("^cannot redefine existing (\\S+) '(.*)'$");
  static const std::regex kRedefinedAs("^cannot redefine existing (\\S+) '(.*)' as (\\S+)$");
  static const std::regex kEscape("^unknown escape sequence '(.*)'$");
  static const std::regex kControl(
      "^(unescaped )?control characters other than TAB \\(U\\+0009\\) are explicitly prohibited$");
  // The matches point into reason and are overwritten by the next regex_match, so each branch
  // copies out what it needs with str().
  std::smatch parts;
  if (std::regex_match(reason, parts, kExpected)) {
    // For "expected key or closing '}', saw '\n'", group 1 is the phrase up to the last ", saw '"
    // and is found in kThings, and group 2 is the escaped line break. The result is "expected a
    // key or the closing '}', saw the end of the line".
    return text::TrFormat("expected {1}, saw {2}",
                          {Said(kThings, parts[1].str()), Seen(parts[2].str())});
  }
  if (std::regex_match(reason, parts, kRedefinedAs)) {
    // The key name is group 2 but comes first in the sentence, so the arguments are reordered:
    // "cannot redefine existing table 'a' as array" becomes "'a' is already defined as table and
    // cannot be defined again as array".
    return text::TrFormat(
        "'{1}' is already defined as {2} and cannot be defined again as {3}",
        {parts[2].str(), Said(kThings, parts[1].str()), Said(kThings, parts[3].str())});
  }
  if (std::regex_match(reason, parts, kRedefined)) {
    return text::TrFormat("'{1}' is already defined ({2})",
                          {parts[2].str(), Said(kThings, parts[1].str())});
  }
  if (std::regex_match(reason, parts, kEscape)) {
    return text::TrFormat("unknown escape sequence '{1}' (a backslash is written \\\\)",
                          {parts[1].str()});
  }
  if (std::regex_match(reason, kControl)) {
    return text::Tr("a control character inside a string: is a closing quotation mark missing?");
  }
  if (reason == "encountered end-of-file") {
    return text::Tr("the file ends too early: is a closing quotation mark or bracket missing?");
  }
  if (reason == "leading zeroes are prohibited") return text::Tr("a number may not begin with 0");
  if (reason == "could not determine value type") {
    return text::Tr("not a value: a text is written in quotation marks");
  }
  if (reason == "underscores must be followed by digits" ||
      reason == "underscores may only follow digits") {
    return text::Tr("an underscore in a number stands only between digits");
  }
  // An unknown reason is passed on in the parser's English, so no detail is lost.
  return reason;
}

}  // namespace

std::string TomlErrorText(std::string_view description) {
  // The scope ends at the first colon, since its group excludes colons; later colons belong to the
  // reason.
  static const std::regex kFrame("^Error while parsing ([^:]+): (.*)$");
  // A named string is needed here: smatch keeps iterators into it, and they must stay valid until
  // the return statement has copied the groups.
  std::string whole(description);
  std::smatch parts;
  // Text that does not have this frame is returned whole and unchanged.
  if (!std::regex_match(whole, parts, kFrame)) return whole;
  return text::TrFormat("Error while parsing {1}: {2}",
                        {Said(kScopes, parts[1].str()), Reason(parts[2].str())});
}

}  // namespace kv::tools
