// SPDX-License-Identifier: Apache-2.0
#include "tools/files/text_file_faults.h"

#include <algorithm>
#include <cstdint>

#include "common/cp866.h"
#include "common/escaped_text.h"
#include "common/messages.h"
#include "config/text_file.h"

namespace kv::tools {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The lines as an editor shows them: each ends at LF, CR LF or a lone CR.
struct EditorLine {
  std::string_view text;
  std::string_view end;  // "\n", "\r\n", "\r" or "" for the last
};

// The views point into `bytes`, which must outlive the result. "a\r\nb\rc" gives "a" with CR LF,
// "b" with CR and "c" with no end.
std::vector<EditorLine> EditorLines(std::string_view bytes) {
  std::vector<EditorLine> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\n' && bytes[i] != '\r') continue;
    const std::size_t end_bytes =
        bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n' ? 2 : 1;
    lines.push_back({bytes.substr(start, i - start), bytes.substr(i, end_bytes)});
    // Steps over the LF of a CR LF, which would otherwise count as an empty line of its own.
    i += end_bytes - 1;
    start = i + 1;
  }
  // Only text behind the last line end makes another line, so "a\n" is one line and empty input is
  // none.
  if (start < bytes.size()) lines.push_back({bytes.substr(start), ""});
  return lines;
}

// A UTF-8 sequence of a Cyrillic letter (U+0400 to U+04FF) at the start.
bool IsUtf8Cyrillic(std::string_view text, std::size_t at) {
  if (at + 1 >= text.size()) return false;
  const auto lead = static_cast<std::uint8_t>(text[at]);
  const auto next = static_cast<std::uint8_t>(text[at + 1]);
  // Lead bytes D0 to D3 cover the whole range: D0 80 is U+0400 and D3 BF is U+04FF.
  return (lead == 0xD0 || lead == 0xD1 || lead == 0xD2 || lead == 0xD3) && (next & 0xC0) == 0x80;
}

// The first 24 characters, never part of one.
std::string Shown(std::string_view text) {
  // DecodeUtf8 moves `cut` on by a whole character, so the cut falls between two characters.
  std::size_t cut = 0;
  for (int characters = 0; cut < text.size() && characters < 24; ++characters) {
    text::DecodeUtf8(text, cut);
  }
  return "\"" + common::EscapeControls(text.substr(0, cut)) + (cut < text.size() ? "..." : "") +
         "\"";
}

}  // namespace

EditorLineNumbers::EditorLineNumbers(std::string_view bytes) {
  // The first line starts at 0 even in an empty text, so At returns at least 1.
  starts_.push_back(0);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The CR of a CR LF is passed over; the LF then records the one start behind the pair.
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    if (bytes[i] == '\n' || bytes[i] == '\r') starts_.push_back(i + 1);
  }
}

int EditorLineNumbers::At(std::size_t offset) const {
  return static_cast<int>(std::upper_bound(starts_.begin(), starts_.end(), offset) -
                          starts_.begin());
}

// Pure ASCII gives false, as its bytes are the same in UTF-8 and code page 866 and need no
// conversion. One malformed sequence makes the whole text count as not UTF-8.
bool LooksLikeUtf8(std::string_view bytes) {
  bool beyond_ascii = false;
  for (std::size_t i = 0; i < bytes.size();) {
    if (static_cast<std::uint8_t>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    if (text::DecodeUtf8(bytes, i) == 0xFFFD) return false;
    beyond_ascii = true;
  }
  return beyond_ascii;
}

std::vector<TextFault> TextFileFaults(std::string_view bytes) {
  std::vector<TextFault> faults;
  if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    faults.push_back({1, text::Tr("the file begins with a UTF-8 byte order mark (EF BB BF): the "
                                  "station takes it for three characters of the first line")});
  }
  const std::size_t mark = bytes.find(program::kEndMark);
  // Without an end mark `mark` is npos, and the content is the whole text. A byte order mark is
  // not removed here, so its three bytes count in the length of the first line.
  const std::string_view content = bytes.substr(0, mark);
  const std::vector<EditorLine> lines = EditorLines(content);
  const bool utf8 = LooksLikeUtf8(content);
  // These three faults usually run through a whole file, so each is named only at its first line.
  // A line that is too long is named each time.
  bool lf_named = false;
  bool cr_named = false;
  bool utf8_named = false;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const int line = static_cast<int>(k + 1);
    const EditorLine& here = lines[k];
    if (here.end == "\n" && !lf_named) {
      lf_named = true;
      faults.push_back(
          {line, text::Tr("the line ends with LF alone (as Linux editors save): the "
                          "station ends lines only at CR LF, so it reads this line and "
                          "the next as one (kvaltool config --fix writes CR LF)")});
    }
    if (here.end == "\r" && !cr_named) {
      cr_named = true;
      faults.push_back({line, text::Tr("the line ends with CR alone: the station drops the first "
                                       "character of the next line as the second byte of the line "
                                       "end")});
    }
    if (utf8 && !utf8_named) {
      // Trying every byte offset is enough: a continuation byte lies between 80 and BF and cannot
      // be mistaken for a lead byte. The test for `utf8` matters, since code page 866 text can
      // hold the same byte pairs.
      for (std::size_t i = 0; i < here.text.size(); ++i) {
        if (!IsUtf8Cyrillic(here.text, i)) continue;
        utf8_named = true;
        faults.push_back(
            {line, text::TrFormat("Cyrillic letters in UTF-8 ({1}): the station reads code page "
                                  "866 and shows {2} (kvaltool config --fix converts the file)",
                                  {Shown(here.text), Shown(text::Cp866ToUtf8(here.text))})});
        break;
      }
    }
    // Lines that the station does not end are named above already.
    if ((here.end == "\r\n" || here.end.empty()) &&
        here.text.size() > static_cast<std::size_t>(program::kLineLimit)) {
      // The length is in bytes, which is what the station counts as characters: 50 Cyrillic
      // letters in UTF-8 count as 100.
      faults.push_back({line, text::TrFormat("the line has {1} characters: the station reads 80 "
                                             "at a time and takes the rest for a line of its own",
                                             {text::Arg(here.text.size())})});
    }
  }
  if (mark != std::string_view::npos) {
    const std::string_view behind = bytes.substr(mark + 1);
    // Line ends and further end marks behind the first are not reported as text.
    if (behind.find_first_not_of(std::string_view("\r\n\x1A", 3)) != std::string_view::npos) {
      // The mark stands on the last line, or on a line of its own behind it.
      const bool own_line = lines.empty() || !lines.back().end.empty();
      faults.push_back({static_cast<int>(lines.size()) + (own_line ? 1 : 0),
                        text::Tr("text behind the end mark (0x1A): the station reads nothing "
                                 "of it")});
    }
  }
  return faults;
}

namespace {

// The plain form of a typographic character, or "".
std::string_view PlainForm(char32_t c) {
  // An empty result means that there is no plain form; FixTextFile then refuses the character.
  switch (c) {
    case U'«':
    case U'»':
    case U'“':
    case U'”':
    case U'„':
      return "\"";
    case U'‘':
    case U'’':
    case U'‚':
      return "'";
    case U'–':
    case U'—':
    case U'‑':
    case U'−':
      return "-";
    case U'…':
      return "...";
    case U'\u00A0':
    case U'\u202F':
      return " ";
    default:
      return "";
  }
}

}  // namespace

std::string EditableText(std::string_view bytes) {
  if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    bytes.remove_prefix(kByteOrderMark.size());
  }
  const std::string_view content = bytes.substr(0, bytes.find(program::kEndMark));
  // The encoding is judged once for the whole content, so the lines are all read the same way.
  const bool utf8 = LooksLikeUtf8(content);
  std::string text;
  for (const EditorLine& line : EditorLines(content)) {
    text += utf8 ? std::string(line.text) : text::Cp866ToUtf8(line.text);
    // The last line gets an LF too, even if it had no end.
    text += '\n';
  }
  return text;
}

FixedText FixTextFile(std::string_view bytes,
                      const std::function<bool(std::string_view)>& plain_forms) {
  FixedText fixed;
  if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    bytes.remove_prefix(kByteOrderMark.size());
  }
  const std::size_t mark = bytes.find(program::kEndMark);
  const std::string_view content = bytes.substr(0, mark);
  const bool utf8 = LooksLikeUtf8(content);
  const std::vector<EditorLine> lines = EditorLines(content);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::string_view text = lines[k].text;
    if (!utf8) {
      // Text that is not taken for UTF-8 keeps its bytes; only its line ends change.
      fixed.bytes += text;
    } else {
      // The caller decides line by line whether plain forms may be used; without a function none
      // are.
      const bool plain = plain_forms && plain_forms(text);
      int column = 1;
      // `i` moves on by the bytes of each character and `column` by one, so the messages count
      // characters.
      for (std::size_t i = 0; i < text.size(); ++column) {
        const std::size_t at = i;
        const char32_t c = text::DecodeUtf8(text, i);
        const auto byte = text::UnicodeToCp866(c);
        if (byte) {
          // A character with a code page 866 byte keeps it; a plain form is tried only when there
          // is none.
          fixed.bytes.push_back(static_cast<char>(*byte));
        } else if (plain && !PlainForm(c).empty()) {
          fixed.bytes += PlainForm(c);
          fixed.replaced.push_back(
              {static_cast<int>(k + 1),
               text::TrFormat("column {1}: {2} written as {3}",
                              {text::Arg(column), text.substr(at, i - at), PlainForm(c)})});
        } else {
          // The loop goes on after a refusal, so that one run names all the characters that cannot
          // be converted.
          fixed.refusals.push_back({static_cast<int>(k + 1),
                                    text::TrFormat("column {1}: \"{2}\" has no code page 866 byte",
                                                   {text::Arg(column), text.substr(at, i - at)})});
        }
      }
    }
    fixed.bytes += "\r\n";
  }
  // The end mark is written back, but the text behind it is dropped.
  if (mark != std::string_view::npos) fixed.bytes += program::kEndMark;
  // One refusal empties the result, so an incomplete conversion cannot be saved; `replaced` stays
  // filled.
  if (!fixed.refusals.empty()) fixed.bytes.clear();
  return fixed;
}

}  // namespace kv::tools
