// SPDX-License-Identifier: Apache-2.0
#include "host/terminal/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/operator_exit.h"

namespace kv::host {
namespace {

using Keys = std::vector<machine::KeyCode>;

// Feeds everything in one go to a fresh decoder, then flushes. Without the flush a lone Esc at the
// end would stay pending and be missing from the result.
Keys Decode(std::string_view bytes) {
  TerminalKeyDecoder decoder;
  Keys keys;
  decoder.Feed(bytes, keys);
  decoder.Flush(keys);
  return keys;
}

TEST(TerminalKeysTest, BytesAndSequencesAsKeyCodes) {
  struct Case {
    const char* what;
    std::string bytes;
    // The high byte is the key's scan code and the low byte its character in CP866: 'a' is 0x1E61,
    // scan code 0x1E and character 0x61. Arrows, function keys and Alt with a letter have a low
    // byte of zero.
    Keys keys;
  };
  // A literal is split where a digit follows a hex escape, since "\x1B1" would be read as one
  // longer escape. The last cases matter as a group: the same openers that begin a terminal's
  // reply are also what Alt with ']' or Shift+P sends, so an opener without a reply behind it has
  // to come out as keys.
  const Case cases[] = {
      {"digits", "12", {0x0231, 0x0332}},
      {"Enter", "\r", {0x1C0D}},
      {"Ctrl+Enter", "\n", {0x1C0A}},
      {"Tab", "\t", {0x0F09}},
      {"Backspace as DEL", "\x7F", {0x0E08}},
      {"Backspace as BS", "\b", {0x0E08}},
      {"Ctrl+C is a key", "\x03", {0x2E03}},
      {"Ctrl+Z is a key", "\x1A", {0x2C1A}},
      {"Ctrl+backslash", "\x1C", {0x2B1C}},
      {"Esc alone", "\x1B", {0x011B}},
      {"Esc Esc", "\x1B\x1B", {0x011B, 0x011B}},
      {"Cyrillic in UTF-8", "Ив", {0x3088, 0x20A2}},
      {"ё", "ё", {0x29F1}},
      {"not in CP866", "€a", {0x1E61}},
      {"Up", "\x1B[A", {0x4800}},
      {"Up, application mode", "\x1BOA", {0x4800}},
      {"Ctrl+Right", "\x1B[1;5C", {0x7400}},
      {"Shift+Tab", "\x1B[Z", {0x0F00}},
      {"Home", "\x1B[1~", {0x4700}},
      {"Home, xterm", "\x1B[H", {0x4700}},
      {"End, rxvt", "\x1B[8~", {0x4F00}},
      {"Delete", "\x1B[3~", {0x5300}},
      {"Ctrl+Delete", "\x1B[3;5~", {0x9300}},
      {"PgDn", "\x1B[6~", {0x5100}},
      {"F1", "\x1BOP", {0x3B00}},
      {"Shift+F1", "\x1B[1;2P", {0x5400}},
      {"F5", "\x1B[15~", {0x3F00}},
      {"Alt+F4", "\x1B[14;3~", {0x6B00}},
      {"F12", "\x1B[24~", {0x8600}},
      {"F3 on the Linux console", "\x1B[[C", {0x3D00}},
      {"keypad Enter is not Enter", "\x1BOM", {0xE00D}},
      {"keypad 1 in application mode", "\x1BOq", {0x4F31}},
      {"Alt+x", "\x1Bx", {0x2D00}},
      {"Alt+1",
       "\x1B"
       "1",
       {0x7800}},
      {"Alt+Backspace", "\x1B\x7F", {0x0E00}},
      {"Alt+Cyrillic letter", "\x1Bй", {0x1000}},
      {"unknown sequence dropped", "\x1B[99~a", {0x1E61}},
      {"keys around a sequence", "a\x1B[Bb", {0x1E61, 0x5000, 0x3062}},
      // The terminal's replies are no keys.
      {"device attributes", "1\x1B[?62;4c2", {0x0231, 0x0332}},
      {"secondary device attributes", "\x1B[>41;380;0c", {}},
      {"kitty graphics answer", "\x1B_Gi=31;OK\x1B\\1", {0x0231}},
      {"colour answer ended by BEL",
       "\x1B]11;rgb:0000/0000/0000\x07"
       "1",
       {0x0231}},
      {"version answer", "\x1BP>|xterm(380)\x1B\\1", {0x0231}},
      {"mode report", "\x1B[?2026;2$y", {}},
      {"cursor position", "\x1B[12;40R1", {0x0231}},
      {"8-bit device attributes in UTF-8",
       "\xC2\x9B?64;4c"
       "1",
       {0x0231}},
      {"mouse report", "\x1B[M #!1", {0x0231}},
      {"a reply cut short by Esc", "\x1B]11;rgb\x1B[A", {0x4800}},
      {"Alt+] typed alone", "\x1B]", {0x1B00}},
      {"Alt+Shift+P and a key", "\x1BPa", {0x1900, 0x1E61}},
  };
  // Each case gets its own decoder, so nothing pending carries over, and a failing case doesn't
  // stop the rest.
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << c.what;
}

TEST(TerminalKeysTest, SequencesCutBetweenReadsWaitForTheirRest) {
  TerminalKeyDecoder decoder;
  Keys keys;
  // Three kinds of cut are covered: inside a sequence with parameters, between the two UTF-8 bytes
  // of a letter, and inside a three-byte function key.
  const std::string bytes =
      "\x1B[1;5A"
      "Я\x1BOP";
  for (const char byte : bytes) decoder.Feed(std::string_view(&byte, 1), keys);
  // There is no flush here, so each key has to come out of the Feed call that brings its last
  // byte.
  EXPECT_EQ(keys, (Keys{0x8D00, 0x2C9F, 0x3B00}));
  EXPECT_FALSE(decoder.HasPending());
}

TEST(TerminalKeysTest, RepliesCutBetweenReadsAreDroppedWhole) {
  TerminalKeyDecoder decoder;
  Keys keys;
  // Three replies with different endings, then a digit and Enter. The Esc that opens each two-byte
  // ending arrives on its own, and must not be taken for the Esc key or for Alt with a backslash.
  const std::string bytes = "\x1B_Gi=31;OK\x1B\\\x1B[?62;22c\x1B]10;rgb:ffff/ffff/ffff\x1B\\7\r";
  for (const char byte : bytes) decoder.Feed(std::string_view(&byte, 1), keys);
  EXPECT_EQ(keys, (Keys{0x0837, 0x1C0D}));
  EXPECT_FALSE(decoder.HasPending());
}

TEST(TerminalKeysTest, EscWaitsUntilFlushedThenStandsAlone) {
  TerminalKeyDecoder decoder;
  Keys keys;
  decoder.Feed("\x1B", keys);
  // A lone Esc may be the start of a sequence, so Feed holds it back and HasPending tells the
  // caller that a Flush may be due.
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(decoder.HasPending());
  decoder.Flush(keys);
  EXPECT_EQ(keys, Keys{0x011B});
  // An unfinished sequence at a flush: Esc and what followed, as typed.
  keys.clear();
  decoder.Feed("\x1B[", keys);
  decoder.Flush(keys);
  EXPECT_EQ(keys, Keys{0x1A00});  // Alt+[
  EXPECT_FALSE(decoder.HasPending());
}

// Editing and function keys with Ctrl and Alt in xterm's forms give no key
// but are told as chord presses, with Shift; fewer modifiers give a key and
// no press.
TEST(TerminalKeysTest, CtrlAltChordsAreToldAndGiveNoKey) {
  TerminalKeyDecoder decoder;
  Keys keys;
  // The modifier parameter is 1 plus 1 for Shift, 2 for Alt and 4 for Ctrl: 7 is Ctrl+Alt and 8 is
  // Ctrl+Alt+Shift. End comes in both its spellings, F and 4~. The plain digits around the chords
  // show that typing goes on undisturbed.
  decoder.Feed("1\x1B[1;7F\x1B[4;7~\x1B[1;8F\x1B[24;8~\x1B[3;7~2", keys);
  EXPECT_EQ(keys, (Keys{0x0231, 0x0332}));
  const std::vector<TerminalKeyDecoder::ChordPress> presses = decoder.TakeChordPresses();
  const ExitChord end{PcKey::End, false};
  const ExitChord shift_f12{PcKey::F12, true};
  // An assertion, because the lines below index the presses.
  ASSERT_EQ(presses.size(), 5u);
  EXPECT_TRUE(end.Matches(presses[0].key, presses[0].modifiers));
  EXPECT_TRUE(end.Matches(presses[1].key, presses[1].modifiers));
  EXPECT_FALSE(end.Matches(presses[2].key, presses[2].modifiers));  // Shift too
  // Shift has to agree exactly: a chord defined with it matches the press that has it, while End
  // defined without it refused the shifted press above.
  EXPECT_TRUE(shift_f12.Matches(presses[3].key, presses[3].modifiers));
  EXPECT_EQ(presses[4].key, PcKey::Delete);
  // Taking the presses empties the list, so a chord is reported once.
  EXPECT_TRUE(decoder.TakeChordPresses().empty());
  keys.clear();
  // Ctrl alone (5), Alt alone (3) and no modifier each give End its own key code and add no press.
  decoder.Feed("\x1B[1;5F\x1B[1;3F\x1B[F", keys);
  EXPECT_EQ(keys, (Keys{0x7500, 0x9F00, 0x4F00}));
  EXPECT_TRUE(decoder.TakeChordPresses().empty());
}

}  // namespace
}  // namespace kv::host
