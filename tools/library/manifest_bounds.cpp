// SPDX-License-Identifier: Apache-2.0
#include "tools/library/manifest_bounds.h"

#include "common/messages.h"

namespace kv::tools {

namespace {

// Walks a manifest's text once, byte by byte, and gives the first place where a dotted key has too
// many parts or brackets stand open too deep. The lexeme the walk is in decides what a byte means:
// dots and brackets count in Plain alone, while the other states look just for their own end.
// Newlines are handled ahead of the states, so the line in a fault stays right inside strings too.
enum class Lexeme : std::uint8_t { Plain, Comment, Basic, Literal, MultiBasic, MultiLiteral };

bool ThreeQuotes(std::string_view text, std::size_t at, char quote) {
  return at + 2 < text.size() && text[at] == quote && text[at + 1] == quote &&
         text[at + 2] == quote;
}

}  // namespace

std::optional<ManifestBoundsFault> ManifestBeyondBounds(std::string_view text) {
  Lexeme in = Lexeme::Plain;
  int line = 1;
  int dots = 0;     // dots since the last '=', ',', bracket or line end
  int nesting = 0;  // brackets and braces open
  // Where a quote of three ends, with up to two quotes more that belong to
  // the string.
  const auto close_three = [text](std::size_t& i, char quote) {
    // Leaves i on the last quote taken, since the loop's own ++i then steps past it. Of five
    // quotes in a row two are text and three close the string, so i moves on by 4.
    if (!ThreeQuotes(text, i, quote)) return false;
    i += 2;
    for (int extra = 0; extra < 2 && i + 1 < text.size() && text[i + 1] == quote; ++extra) ++i;
    return true;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') {
      ++line;
      // Single-line strings and comments end with their line; so does a key.
      if (in == Lexeme::Comment || in == Lexeme::Basic || in == Lexeme::Literal) in = Lexeme::Plain;
      // Dots start afresh, but nesting is kept, as a list may stay open over many lines.
      if (in == Lexeme::Plain) dots = 0;
      continue;
    }
    switch (in) {
      case Lexeme::Comment:
        break;
      case Lexeme::Basic:
        // The escaped character is stepped over, so \" does not end the string. A newline is left
        // to the loop, which has to count it.
        if (c == '\\' && i + 1 < text.size() && text[i + 1] != '\n') {
          ++i;
        } else if (c == '"') {
          in = Lexeme::Plain;
        }
        break;
      case Lexeme::Literal:
        if (c == '\'') in = Lexeme::Plain;
        break;
      case Lexeme::MultiBasic:
        if (c == '\\' && i + 1 < text.size() && text[i + 1] != '\n') {
          ++i;
        } else if (c == '"' && close_three(i, '"')) {
          in = Lexeme::Plain;
        }
        break;
      case Lexeme::MultiLiteral:
        if (c == '\'' && close_three(i, '\'')) in = Lexeme::Plain;
        break;
      case Lexeme::Plain:
        switch (c) {
          case '#':
            in = Lexeme::Comment;
            break;
          case '"':
          case '\'':
            // An empty "" fails this test: its first quote opens Basic and its second closes it.
            if (ThreeQuotes(text, i, c)) {
              in = c == '"' ? Lexeme::MultiBasic : Lexeme::MultiLiteral;
              i += 2;
            } else {
              in = c == '"' ? Lexeme::Basic : Lexeme::Literal;
            }
            break;
          case '.':
            // A key has one part more than dots: 31 dots make 32 parts and pass, the 32nd makes
            // 33.
            if (++dots >= kManifestMostKeyParts) {
              return ManifestBoundsFault{line, text::TrFormat("a key of more than {1} dotted parts",
                                                              {text::Arg(kManifestMostKeyParts)})};
            }
            break;
          case '[':
          case '{':
            dots = 0;
            if (++nesting > kManifestMostNesting) {
              return ManifestBoundsFault{
                  line, text::TrFormat("tables and lists nested more than {1} deep",
                                       {text::Arg(kManifestMostNesting)})};
            }
            break;
          case ']':
          case '}':
            dots = 0;
            // A stray closing bracket must not take the depth below 0, which would let later text
            // nest deeper.
            if (nesting > 0) --nesting;
            break;
          case '=':
          case ',':
            dots = 0;
            break;
          default:
            break;
        }
        break;
    }
  }
  return std::nullopt;
}

}  // namespace kv::tools
