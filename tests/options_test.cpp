// SPDX-License-Identifier: Apache-2.0
#include "host/options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/machine_fixture.h"

namespace kv::host {
namespace {

// Supplies the program name that main would find in argv[0], so callers list only what follows it.
// The pointers are borrowed: a std::string whose c_str() is passed must live until the call
// returns.
ParsedOptions Parse(std::initializer_list<const char*> arguments) {
  std::vector<const char*> argv = {"kvalitor"};
  argv.insert(argv.end(), arguments);
  return ParseHostOptions(static_cast<int>(argv.size()), argv.data());
}

// Host options and program arguments are mixed here deliberately. Everything behind the bare --
// belongs to the program, so --memory=1 must come out as an argument while memory_kib keeps the 64
// given earlier.
TEST(HostOptionsTest, StripsHostOptionsAnywhereAndKeepsTheProgramLineInOrder) {
  // A real folder is needed because --drive and --snapshots are refused when theirs does not
  // exist.
  const std::string folder = kv::testing::MakeTempFolder();
  const std::string drive = "--drive=d:" + folder;
  const std::string snapshots = "--snapshots=" + folder;
  const ParsedOptions parsed =
      Parse({"--keys=run.keys", "KVALCONF", "--clock=virtual:2024-02-29T23:59:58", "-x",
             drive.c_str(), snapshots.c_str(), "--transcript=out.txt", "--memory=64",
             "--printer=|lp -d class", "--printer-timeout=5", "--scale=3", "--fullscreen",
             "--kiosk", "--terminal-graphics=sixel", "--", "--memory=1"});
  ASSERT_EQ(parsed.error, "");
  const HostOptions& o = parsed.options;
  // The -- itself is dropped, and -x passes through untouched, for one dash does not make a host
  // option.
  EXPECT_EQ(o.program_arguments, (std::vector<std::string>{"KVALCONF", "-x", "--memory=1"}));
  EXPECT_EQ(o.display, Display::Headless);  // --keys implies it
  EXPECT_EQ(o.keys_path, "run.keys");
  EXPECT_EQ(o.clock, ClockChoice::Virtual);
  ASSERT_TRUE(o.virtual_start.has_value());
  EXPECT_EQ(o.virtual_start->year, 2024);
  EXPECT_EQ(o.virtual_start->month, 2);
  EXPECT_EQ(o.virtual_start->day, 29);
  EXPECT_EQ(o.virtual_start->hours, 23);
  EXPECT_EQ(o.virtual_start->seconds, 58);
  // The weekday is worked out from the date, as the option does not carry it. Sunday counts as 0,
  // which makes Thursday 4.
  EXPECT_EQ(o.virtual_start->day_of_week, 4);  // a Thursday
  ASSERT_EQ(o.drives.size(), 1u);
  // Given as a small d; the letter is stored as a capital, and that lets two spellings of one
  // drive meet in a single entry.
  EXPECT_EQ(o.drives[0].letter, 'D');
  EXPECT_EQ(o.drives[0].folder, folder);
  EXPECT_EQ(o.snapshots_folder, folder);
  EXPECT_EQ(o.transcript_path, "out.txt");
  EXPECT_EQ(o.memory_kib, 64u);
  EXPECT_EQ(o.printer, "|lp -d class");
  EXPECT_EQ(o.printer_timeout_seconds, 5);
  EXPECT_EQ(o.scale, 3);
  EXPECT_TRUE(o.fullscreen);
  EXPECT_TRUE(o.kiosk);
  EXPECT_EQ(o.terminal_graphics, TerminalGraphics::Sixel);
  std::filesystem::remove_all(folder);
}

TEST(HostOptionsTest, DefaultsWithoutOptions) {
  const ParsedOptions parsed = Parse({"CONF"});
  ASSERT_EQ(parsed.error, "");
  // Left empty rather than set to a display: ChooseDisplay needs to tell an explicit choice from
  // none.
  EXPECT_FALSE(parsed.options.display.has_value());
  EXPECT_EQ(parsed.options.clock, ClockChoice::Default);
  EXPECT_EQ(parsed.options.memory_kib, 560u);
  EXPECT_EQ(parsed.options.printer, "");
  EXPECT_EQ(parsed.options.printer_timeout_seconds, 30);
  EXPECT_FALSE(parsed.options.help || parsed.options.version);
  EXPECT_FALSE(parsed.options.kiosk || parsed.options.fullscreen);
  EXPECT_EQ(parsed.options.terminal_graphics, TerminalGraphics::Auto);
  EXPECT_EQ(parsed.options.kiosk_exit, (ExitChord{PcKey::End, false}));
  EXPECT_EQ(parsed.options.screenshots_folder, "");
}

// Names are matched without regard to case, modifiers come in any order, and control is accepted
// for ctrl. The flag in ExitChord stands for Shift, the only modifier that is optional. An empty
// optional means that no chord ends the session, which differs from leaving the option out, where
// Ctrl+Alt+End applies.
TEST(HostOptionsTest, KioskExitIsNoneOrAChordOfCtrlAltAndAKey) {
  struct Case {
    const char* argument;
    std::optional<ExitChord> chord;
  };
  const Case cases[] = {
      {"--kiosk-exit=none", std::nullopt},
      {"--kiosk-exit=NONE", std::nullopt},
      {"--kiosk-exit=ctrl+alt+end", ExitChord{PcKey::End, false}},
      {"--kiosk-exit=Alt+Ctrl+End", ExitChord{PcKey::End, false}},
      {"--kiosk-exit=ctrl+alt+shift+f12", ExitChord{PcKey::F12, true}},
      {"--kiosk-exit=shift+control+alt+PgDn", ExitChord{PcKey::PageDown, true}},
      {"--kiosk-exit=ctrl+alt+del", ExitChord{PcKey::Delete, false}},
  };
  for (const Case& c : cases) {
    const ParsedOptions parsed = Parse({"--kiosk", c.argument});
    ASSERT_EQ(parsed.error, "") << c.argument;
    EXPECT_EQ(parsed.options.kiosk_exit, c.chord) << c.argument;
  }
}

// The first words of FILE's line that begins with key, parsed.
ParsedOptions StarterOptions(const std::filesystem::path& file, std::string_view key) {
  std::ifstream in(file);
  std::string command;
  for (std::string line; std::getline(in, line);) {
    // The key is cut off, so the command starts with the program's own path, which then fills
    // argv[0] as ParseHostOptions expects. If several lines begin with the key, the last one
    // counts.
    if (line.starts_with(key)) command = line.substr(key.size());
  }
  // Words between blanks; double quotes group, as both Exec= and
  // ExecStart= have them.
  std::vector<std::string> argv;
  std::string word;
  bool in_word = false, quoted = false;
  // The blank added at the end closes the last word, which would otherwise never be pushed. For
  // example, a "b c" gives the two words a and b c.
  for (const char c : command + " ") {
    if (c == '"') {
      quoted = !quoted;
      // A quote opens a word even if nothing stands inside it, so "" yields an empty argument
      // instead of vanishing.
      in_word = true;
    } else if (c == ' ' && !quoted) {
      if (in_word) argv.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  // Collected only after argv is complete: a push_back that moved the strings could leave earlier
  // pointers dangling.
  std::vector<const char*> pointers;
  for (const std::string& word : argv) pointers.push_back(word.c_str());
  return ParseHostOptions(static_cast<int>(pointers.size()), pointers.data());
}

// The published chord is no secret: the shipped starters let no keys end
// the session, keep the class private, and start in ~/Kvalitor as the menu
// entry does, though neither Exec= nor ExecStart= expands a `~`.
TEST(HostOptionsTest, TheShippedKioskStartersLetNoKeysEndTheSession) {
  const char* home = std::getenv("HOME");
  // Copied before HOME is changed, because setenv may invalidate the text that getenv pointed to.
  const std::string saved_home = home ? home : "";
  // A fixed home makes the expanded folder predictable: the starters must come out at
  // /home/station/Kvalitor whoever runs the test. Since no shell takes part here, that expansion
  // has to happen in the option parser.
  setenv("HOME", "/home/station", 1);
  const std::filesystem::path source(KV_SOURCE_DIR);
  const ParsedOptions menu = StarterOptions(source / "packaging" / "kvalitor.desktop", "Exec=");
  EXPECT_EQ(menu.error, "");
  EXPECT_EQ(menu.options.start_folder, "/home/station/Kvalitor");
  EXPECT_FALSE(menu.options.kiosk || menu.options.private_classroom);
  for (const auto& [file, key] :
       {std::pair<const char*, const char*>{"kvalitor-kiosk.service", "ExecStart="},
        {"kvalitor-kiosk.desktop", "Exec="}}) {
    const ParsedOptions parsed = StarterOptions(source / "examples" / "kiosk" / file, key);
    EXPECT_EQ(parsed.error, "") << file;
    EXPECT_TRUE(parsed.options.kiosk) << file;
    EXPECT_TRUE(parsed.options.private_classroom) << file;
    EXPECT_EQ(parsed.options.start_folder, "/home/station/Kvalitor") << file;
    // The starters must say none explicitly; without the option the chord would be the default
    // Ctrl+Alt+End.
    EXPECT_EQ(parsed.options.kiosk_exit, std::nullopt) << file;
  }
  setenv("HOME", saved_home.c_str(), 1);
}

// Covers the values when given, the defaults when not, and the exact refusals. A start folder is
// judged less strictly than the folder of a drive: it may be missing, but it may not be a plain
// file.
TEST(HostOptionsTest, FolderPrivateAndPrinterEncoding) {
  const std::string folder = kv::testing::MakeTempFolder();
  const std::string given = "--folder=" + folder;
  ParsedOptions parsed = Parse({given.c_str(), "--private", "--printer-encoding=utf-8"});
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.options.start_folder, folder);
  EXPECT_TRUE(parsed.options.private_classroom);
  EXPECT_EQ(parsed.options.printer_encoding, machine::PrinterEncoding::Utf8);
  parsed = Parse({"CONF"});
  EXPECT_EQ(parsed.options.start_folder, "");
  EXPECT_FALSE(parsed.options.private_classroom);
  EXPECT_EQ(parsed.options.printer_encoding, std::nullopt);
  // A folder that is not there yet is no error (the station says how to
  // make it); a file is.
  std::ofstream(folder + "/file") << "x";
  const std::string missing = "--folder=" + folder + "/later";
  const std::string file = "--folder=" + folder + "/file";
  EXPECT_EQ(Parse({missing.c_str()}).error, "");
  struct Case {
    std::string argument, error;
  };
  // Whole messages are compared here, not parts as in the table of wrong options further down, so
  // a change of wording has to be repeated in this list.
  for (const Case& c : {Case{file, "--folder: '" + folder + "/file' is not a folder"},
                        Case{"--folder", "--folder needs a value: --folder=DIR"},
                        Case{"--private=yes", "--private takes no value"},
                        Case{"--printer-encoding=koi8-r",
                             "--printer-encoding: unknown encoding 'koi8-r' (cp866 or utf-8)"}}) {
    EXPECT_EQ(Parse({c.argument.c_str()}).error, c.error) << c.argument;
  }
  std::filesystem::remove_all(folder);
}

// The option --fullscreen is not given; kiosk mode sets the flag by itself and leaves the chosen
// scale alone.
TEST(HostOptionsTest, KioskMakesTheWindowFullScreen) {
  const ParsedOptions parsed = Parse({"--kiosk", "--scale=2"});
  ASSERT_EQ(parsed.error, "");
  EXPECT_TRUE(parsed.options.kiosk);
  EXPECT_TRUE(parsed.options.fullscreen);
  EXPECT_EQ(parsed.options.scale, 2);
}

// C: and c: name the same drive. The second folder replaces the first in its entry, so the list
// holds one drive and not two.
TEST(HostOptionsTest, LaterDriveOfTheSameLetterWins) {
  const std::string a = kv::testing::MakeTempFolder(), b = kv::testing::MakeTempFolder();
  const std::string first = "--drive=C:" + a, second = "--drive=c:" + b;
  const ParsedOptions parsed = Parse({first.c_str(), second.c_str()});
  ASSERT_EQ(parsed.error, "");
  ASSERT_EQ(parsed.options.drives.size(), 1u);
  EXPECT_EQ(parsed.options.drives[0].folder, b);
  std::filesystem::remove_all(a);
  std::filesystem::remove_all(b);
}

TEST(HostOptionsTest, WrongOptionsNameWhatIsWrong) {
  struct Case {
    std::vector<const char*> arguments;
    std::string_view message_part;
  };
  // A name of 300 letters is longer than the 255 bytes that common Linux file systems allow.
  // Looking it up fails with an error of its own, so the message is "cannot be used" and not "is
  // not a folder".
  const std::string long_folder = "--drive=C:/" + std::string(300, 'a');
  // Many rows sit just outside a limit: 609 where 608 is the most, a printer timeout of 0 where 1
  // is the least, February 29 in 2001, which is no leap year, the last second before 1980, and
  // hour 24. Others hold a number with something behind it, like 12k or 2.5, which must not be
  // read as far as it goes and then accepted.
  const Case cases[] = {
      {{"--colour=red"}, "unknown option '--colour'"},
      {{"--display"}, "--display needs a value"},
      {{"--display=tv"}, "unknown display 'tv'"},
      {{"--keys="}, "--keys needs a value"},
      {{"--keys=a", "--display=window"}, "--keys runs headless"},
      {{"--clock=fast"}, "neither real nor virtual"},
      {{"--clock=virtual:2001-02-29T09:00:00"}, "not a moment"},
      {{"--clock=virtual:2000-01-03 09:00:00"}, "not a moment"},
      {{"--clock=virtual:1979-12-31T23:59:59"}, "not a moment"},
      {{"--clock=virtual:2000-01-03T24:00:00"}, "not a moment"},
      {{"--clock=virtualx"}, "not a moment"},
      {{"--memory=609"}, "from 0 to 608"},
      {{"--memory=-1"}, "from 0 to 608"},
      {{"--memory=12k"}, "from 0 to 608"},
      {{"--drive=C"}, "is not LETTER:DIR"},
      {{"--drive=1:/tmp"}, "is not LETTER:DIR"},
      {{"--drive=C:/no/such/folder/here"}, "is not a folder"},
      {{long_folder.c_str()}, "cannot be used: "},
      {{"--snapshots=/no/such/folder/here"}, "is not a folder"},
      {{"--printer="}, "--printer needs a value"},
      {{"--printer=|"}, "--printer needs a value"},
      {{"--printer-timeout=0"}, "from 1 to 3600"},
      {{"--printer-timeout=1.5"}, "from 1 to 3600"},
      {{"--scale=0"}, "from 1 to 8"},
      {{"--scale=2.5"}, "from 1 to 8"},
      {{"--fullscreen=yes"}, "takes no value"},
      {{"--help=me"}, "takes no value"},
      {{"--kiosk=1"}, "takes no value"},
      {{"--terminal-graphics"}, "--terminal-graphics needs a value"},
      {{"--terminal-graphics=iterm"}, "unknown kind 'iterm'"},
      {{"--kiosk-exit"}, "--kiosk-exit needs a value: --kiosk-exit=none|CHORD"},
      {{"--kiosk-exit=ctrl+alt+x"}, "'x' is no key of a chord"},
      {{"--kiosk-exit=ctrl+alt+F13"}, "'F13' is no key of a chord"},
      {{"--kiosk-exit=ctrl+shift+f12"}, "must hold both Ctrl and Alt"},
      {{"--kiosk-exit=end"}, "must hold both Ctrl and Alt"},
      {{"--kiosk-exit=ctrl+ctrl+alt+end"}, "is not none nor modifiers and one key"},
      {{"--kiosk-exit=ctrl+alt+end+home"}, "is not none nor modifiers and one key"},
      {{"--kiosk-exit=ctrl+alt"}, "is not none nor modifiers and one key"},
      {{"--kiosk-exit=ctrl+alt+"}, "is not none nor modifiers and one key"},
      {{"--kiosk-exit=ctrl alt end"}, "is no key of a chord"},
      {{"--screenshots="}, "--screenshots needs a value"},
      {{"--screenshots=/no/such/folder/here"},
       "--screenshots: '/no/such/folder/here' is not a folder"},
  };
  for (const Case& c : cases) {
    // The argument vector is built by hand because Parse takes an initializer_list, which cannot
    // be made from a vector at run time.
    std::vector<const char*> argv = {"kvalitor"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const ParsedOptions parsed = ParseHostOptions(static_cast<int>(argv.size()), argv.data());
    EXPECT_NE(parsed.error.find(c.message_part), std::string::npos)
        << c.arguments[0] << " gave: " << parsed.error;
  }
}

// The second argument tells whether a window is possible in this build. Either session variable is
// then enough for a window; without one, or without window support, the terminal is chosen. An
// explicit display overrides all of this.
TEST(HostOptionsTest, DisplayDefaultFollowsTheSessionAndTheBuild) {
  const char* saved_display = std::getenv("DISPLAY");
  const char* saved_wayland = std::getenv("WAYLAND_DISPLAY");
  // The values are copied while the pointers are still good. After the changes below, the pointers
  // serve only to tell whether a variable was set at all.
  const std::string display = saved_display ? saved_display : "";
  const std::string wayland = saved_wayland ? saved_wayland : "";
  HostOptions none;

  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  EXPECT_EQ(ChooseDisplay(none, true), Display::Terminal);
  setenv("WAYLAND_DISPLAY", "wayland-0", 1);
  EXPECT_EQ(ChooseDisplay(none, true), Display::Window);
  unsetenv("WAYLAND_DISPLAY");
  setenv("DISPLAY", ":0", 1);
  EXPECT_EQ(ChooseDisplay(none, true), Display::Window);
  EXPECT_EQ(ChooseDisplay(none, false), Display::Terminal);
  HostOptions headless;
  headless.display = Display::Headless;
  EXPECT_EQ(ChooseDisplay(headless, true), Display::Headless);

  // A variable that was absent has to be removed again, not set to empty. WAYLAND_DISPLAY needs no
  // such branch, as it was already unset above.
  if (saved_display)
    setenv("DISPLAY", display.c_str(), 1);
  else
    unsetenv("DISPLAY");
  if (saved_wayland) setenv("WAYLAND_DISPLAY", wayland.c_str(), 1);
}

// The help (and so the manual pages, which a test holds to it) names every
// option the parser takes, but the class server's own channel to its seats.
TEST(HostOptionsTest, TheHelpNamesEveryOption) {
  // HostOptionNames gives the bare names, so the dashes are put in front before searching. An
  // option added to the parser without a line in the help fails here by name.
  const std::string help = HostOptionsHelp();
  for (const std::string_view name : HostOptionNames()) {
    if (name == "seat-channel") continue;
    EXPECT_NE(help.find("--" + std::string(name)), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace kv::host
