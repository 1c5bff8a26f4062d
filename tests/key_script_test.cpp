// SPDX-License-Identifier: Apache-2.0
#include "host/headless/key_script.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/cp866.h"
#include "host/character_keys.h"
#include "tests/support/machine_fixture.h"

namespace kv::host {
namespace {

using Kind = ScriptItem::Kind;
using std::chrono::microseconds;

// The keys a script types, in order, repeats expanded.
std::vector<machine::KeyCode> Keys(const KeyScript& script) {
  std::vector<machine::KeyCode> keys;
  for (const ScriptItem& item : script.items) {
    // One item can stand for several presses, so its key goes in repeat times. Waits and snaps
    // type nothing and are passed over.
    if (item.kind == Kind::Key) keys.insert(keys.end(), item.repeat, item.key);
  }
  return keys;
}

std::vector<machine::KeyCode> Typed(std::string_view cp866) {
  std::vector<machine::KeyCode> keys;
  // char may be signed, and without the cast the CP866 codes from 0x80 up, Cyrillic among them,
  // would turn negative.
  for (const char c : cp866) keys.push_back(KeyForCharacter(static_cast<std::uint8_t>(c)));
  return keys;
}

TEST(KeyScriptTest, ReadsEveryKindOfItemWithItsLine) {
  const ParsedScript parsed = ParseKeyScript(
      "# identification\n"
      "text 1234            # the personal number\n"
      "key Enter\n"
      "\n"
      "   key Down x3\n"
      "wait 2.5  # let the clock run\n"
      "snap title\n",
      "run.keys");
  ASSERT_EQ(parsed.error, "");
  const std::vector<ScriptItem>& items = parsed.script.items;
  ASSERT_EQ(items.size(), 8u);
  EXPECT_EQ(Keys(parsed.script), (std::vector<machine::KeyCode>{0x0231, 0x0332, 0x0433, 0x0534,
                                                                0x1C0D, 0x5000, 0x5000, 0x5000}));
  EXPECT_EQ(items[0].line, 2);
  EXPECT_EQ(items[3].line, 2);
  EXPECT_EQ(items[4].line, 3);
  EXPECT_EQ(items[5].line, 5);
  EXPECT_EQ(items[5].repeat, 3);
  EXPECT_EQ(items[6].kind, Kind::Wait);
  EXPECT_EQ(items[6].wait, microseconds(2'500'000));
  EXPECT_EQ(items[6].line, 6);
  EXPECT_EQ(items[7].kind, Kind::Snap);
  EXPECT_EQ(items[7].snap_name, "title");
  EXPECT_EQ(items[7].line, 7);
}

TEST(KeyScriptTest, TextIsTheRestOfTheLineAfterOneBlank) {
  using namespace kv::literals;
  struct Case {
    std::string_view line;
    std::string_view typed;  // CP866
  };
  // One blank or tab after the word text is the separator, and what follows is typed as it stands.
  // A # starts a comment only after a blank or at the start of the text.
  const Case cases[] = {
      {"text Иванов И.И.", "Иванов И.И."_cp866},
      {"text  two  blanks ", " two  blanks "},  // leading and trailing blanks count
      {"text a#b", "a#b"},                      // # inside a word is typed
      {"text a  # comment", "a"},               // blanks before the comment are not
      {"text\ttab", "tab"},
      {"text Ёлка\r", "Ёлка"_cp866},  // CR LF line ends
      {"text №5", "№5"_cp866},
  };
  for (const Case& c : cases) {
    const ParsedScript parsed = ParseKeyScript(c.line, "k");
    ASSERT_EQ(parsed.error, "") << c.line;
    EXPECT_EQ(Keys(parsed.script), Typed(c.typed)) << c.line;
  }
}

TEST(KeyScriptTest, AcceptsAByteOrderMarkAndEmptyScripts) {
  // The mark is skipped before the first word is read; otherwise key would not be recognised.
  EXPECT_EQ(Keys(ParseKeyScript("\xEF\xBB\xBFkey Esc\r\n", "k").script),
            (std::vector<machine::KeyCode>{0x011B}));
  for (const std::string_view empty : {"", "\n\n", "# nothing\n   # at all"}) {
    const ParsedScript parsed = ParseKeyScript(empty, "k");
    EXPECT_EQ(parsed.error, "");
    EXPECT_TRUE(parsed.script.items.empty());
  }
}

TEST(KeyScriptTest, WaitsAreExactDecimals) {
  struct Case {
    std::string_view line;
    long micros;
  };
  // Expected values are whole microseconds, so 0.016667 must give exactly 16667. Six decimals is
  // therefore the finest step, and a seventh is an error in the test below.
  for (const Case c : {Case{"wait 0", 0}, Case{"wait 3", 3'000'000}, Case{"wait 0.016667", 16'667},
                       Case{"wait 10.05", 10'050'000}}) {
    const ParsedScript parsed = ParseKeyScript(c.line, "k");
    ASSERT_EQ(parsed.error, "") << c.line;
    EXPECT_EQ(parsed.script.items.at(0).wait, microseconds(c.micros)) << c.line;
  }
}

TEST(KeyScriptTest, ErrorsNameTheFileAndLine) {
  struct Case {
    std::string_view script;
    std::string_view message_part;
  };
  // Most cases sit just past a limit: counts of 0 and 10001, a wait of 1000001 seconds, a number
  // ending in its point. Snap names with a path or a leading dot are refused. The blank lines
  // before Entr check that the line number counts them.
  const Case cases[] = {
      {"key Enter\npress Enter\n", "run.keys:2: unknown item 'press'"},
      {"key\n", "run.keys:1: key needs a key name"},
      {"key Enter x3 x4\n", "run.keys:1: key needs a key name"},
      {"\n\nkey Entr\n", "run.keys:3: unknown key 'Entr'"},
      {"key Down 3\n", "run.keys:1: '3' is not a count"},
      {"key Down x0\n", "run.keys:1: 'x0' is not a count"},
      {"key Down x10001\n", "run.keys:1: 'x10001' is not a count"},
      {"wait\n", "run.keys:1: wait needs seconds"},
      {"wait -1\n", "run.keys:1: wait needs seconds"},
      {"wait 1.\n", "run.keys:1: wait needs seconds"},
      {"wait 1.2345678\n", "run.keys:1: wait needs seconds"},
      {"wait 2 s\n", "run.keys:1: wait needs seconds"},
      {"wait 1000001\n", "run.keys:1: wait needs seconds"},
      {"snap\n", "run.keys:1: snap needs one name"},
      {"snap ../escape\n", "run.keys:1: snap needs one name"},
      {"snap .hidden\n", "run.keys:1: snap needs one name"},
      {"snap two words\n", "run.keys:1: snap needs one name"},
      {"text\n", "run.keys:1: text needs the characters"},
      {"text #\n", "run.keys:1: text needs the characters"},
      {"text 5 €\n", "run.keys:1: '€' has no code page 866 character"},
      {"text \xFF\xFE\n", "run.keys:1: text is not UTF-8"},
  };
  for (const Case& c : cases) {
    const ParsedScript parsed = ParseKeyScript(c.script, "run.keys");
    EXPECT_NE(parsed.error.find(c.message_part), std::string::npos)
        << c.script << " gave: " << parsed.error;
    EXPECT_TRUE(parsed.script.items.empty());
  }
}

TEST(KeyScriptTest, LoadsAFileAndSaysWhenItCannot) {
  const std::string folder = kv::testing::MakeTempFolder();
  const std::filesystem::path path = std::filesystem::path(folder) / "a.keys";
  // The unnamed stream closes at the end of this statement, so the text is on disk before the
  // script is loaded.
  std::ofstream(path) << "text ab\nkey Enter\n";
  const ParsedScript loaded = LoadKeyScript(path);
  EXPECT_EQ(loaded.error, "");
  EXPECT_EQ(loaded.script.name, path.string());
  EXPECT_EQ(Keys(loaded.script), (std::vector<machine::KeyCode>{0x1E61, 0x3062, 0x1C0D}));

  // The folder itself is tried as well as a missing file, because on Linux opening a folder for
  // reading can succeed and only the read then fails.
  for (const std::filesystem::path& bad :
       {std::filesystem::path(folder) / "missing.keys", std::filesystem::path(folder)}) {
    const ParsedScript failed = LoadKeyScript(bad);
    EXPECT_NE(failed.error.find("cannot read the key script"), std::string::npos) << bad;
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kv::host
