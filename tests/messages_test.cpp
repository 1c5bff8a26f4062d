// SPDX-License-Identifier: Apache-2.0
#include "common/messages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/machine_fixture.h"
#include "tests/support/station_files.h"
#include "tests/support/station_run.h"

namespace kv::text {
namespace {

using kv::testing::RunProgram;

// A Russian operator's environment, whatever the test's own is.
const std::vector<std::pair<std::string, std::string>> kRussian = {
    {"LANG", "ru_RU.UTF-8"}, {"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANGUAGE", ""}};
// The three empty variables matter as much as LANG: a non-empty LC_ALL or LC_MESSAGES inherited
// from the shell would override LANG, and gettext consults LANGUAGE before them. An empty value
// counts as unset, so LANG alone decides here.
const std::vector<std::pair<std::string, std::string>> kEnglish = {
    {"LANG", "C.UTF-8"}, {"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANGUAGE", ""}};

// The catalogue is held against the sources themselves, not against a stored template. xgettext
// collects the messages into all.pot, msgcmp looks for each of them in po/ru.po, and msgfmt then
// judges the catalogue by itself. The three gettext programs must be installed where the test
// runs.
TEST(Messages, EveryMessageOfKvaltoolAndTheHostHasItsRussianTranslation) {
  const std::filesystem::path folder = kv::testing::MakeTempFolder();
  // The numbers behind a keyword say which arguments hold message text: TrFormat:1 takes the
  // first, TrCount:1,2 takes a singular and its plural. A keyword without numbers means the first
  // argument. A new translating function has to be listed here too, or its messages never reach
  // all.pot and their missing translations go unnoticed.
  std::vector<std::string> xgettext = {"xgettext",
                                       "--language=C++",
                                       "--from-code=UTF-8",
                                       "--keyword=Tr",
                                       "--keyword=TrLater",
                                       "--keyword=TrFormat:1",
                                       "--keyword=TrCount:1,2",
                                       "--keyword=TrPlural:1,2",
                                       "-o",
                                       (folder / "all.pot").string()};
  for (const char* layer : {"common", "host", "tools"}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(
             std::filesystem::path(KV_SOURCE_DIR) / layer)) {
      // Messages are gathered from .cpp files alone, so a text passed to a translating function
      // inside a header of these layers would not be compared.
      if (entry.path().extension() == ".cpp") xgettext.push_back(entry.path().string());
    }
  }
  const auto extracted = RunProgram(xgettext, folder);
  // Fatal on purpose, since msgcmp below reads the all.pot that this run writes.
  ASSERT_EQ(extracted.exit_code, 0) << extracted.output;
  const std::string catalogue = std::string(KV_SOURCE_DIR) + "/po/ru.po";
  // The order of the two arguments carries the meaning: the catalogue comes first and the template
  // of wanted messages second. Swapped, the run would ask whether the sources use every catalogue
  // entry.
  const auto compared = RunProgram({"msgcmp", catalogue, (folder / "all.pot").string()}, folder);
  EXPECT_EQ(compared.exit_code, 0) << compared.output;
  // msgfmt succeeds even when entries are untranslated or fuzzy, so its exit code only covers what
  // --check finds. The statistics line mentions either word only when its count is above zero,
  // which is why the two searches below expect to find nothing. The compiled catalogue itself goes
  // to /dev/null.
  const auto counted =
      RunProgram({"msgfmt", "--check", "--statistics", "-o", "/dev/null", catalogue}, folder);
  EXPECT_EQ(counted.exit_code, 0) << counted.output;
  EXPECT_EQ(counted.output.find("untranslated"), std::string::npos) << counted.output;
  EXPECT_EQ(counted.output.find("fuzzy"), std::string::npos) << counted.output;
  std::filesystem::remove_all(folder);
}

// Each case runs the same command line twice, once in each environment, and looks for a fragment
// of the output. The exit code is compared for the Russian run; the English one is judged by its
// text.
TEST(Messages, KvaltoolAndTheHostSpeakRussianUnderARussianLocaleAndEnglishOtherwise) {
  const std::filesystem::path folder = kv::testing::MakeTempFolder();
  kv::testing::files::WriteBytes(folder / "class.txt", "1\tИванов\n1\tПетров\n");
  kv::testing::files::WriteBytes(folder / "bad.toml", "[[task]]\nmode = \n");
  kv::testing::files::WriteBytes(folder / "bad.keys", "text 1\nkey Foo\n");
  const std::string library = std::string(KV_BUILD_DIR) + "/examples/kval_lib.tsk";
  // The expected texts are fragments, so a case may stop where the output starts to depend on
  // something else, such as the list of commands or the parser's own wording. In the none.cfg case
  // the line quoted from the station is Russian on both sides; only the tool's frame around it
  // changes.
  const struct {
    std::vector<std::string> argv;
    int exit_code;
    std::string russian;
    std::string english;
  } cases[] = {
      {{KV_KVALITOR_BINARY, "--scale=9"},
       2,
       "kvalitor: --scale: '9' - не целое число от 1 до 8\n",
       "kvalitor: --scale: '9' is not a whole number from 1 to 8\n"},
      {{KV_KVALTOOL_BINARY, "persons", "import", "class.txt", "-o", "s.nam"},
       1,
       "class.txt:2: номер 1 уже есть в строке 1\nkvaltool persons import: 1 ошибка; s.nam не "
       "записан\n",
       "class.txt:2: number 1 stands already on line 1\nkvaltool persons import: 1 mistake; s.nam "
       "is not written\n"},
      {{KV_KVALTOOL_BINARY, "config", "none.cfg"},
       1,
       "none.cfg: станция не может его открыть\nСтанция при запуске пишет:\n  | Нет файла "
       "конфигурации: none.cfg\n",
       "none.cfg: the station cannot open it\nThe station says at start-up:\n  | Нет файла "
       "конфигурации: none.cfg\n"},
      {{KV_KVALTOOL_BINARY, "collect", "class.txt", "--db", "r.db"},
       1,
       "kvaltool collect: class.txt: не файл результатов станции: ",
       "kvaltool collect: class.txt: not a results file of the station: "},
      {{KV_KVALTOOL_BINARY, "info", "class.txt", "--bogus"},
       2,
       "Лишний аргумент: --bogus\nПодробности: запустите с --help.\n",
       "The following argument was not expected: --bogus\nRun with --help for more information.\n"},
      {{KV_KVALTOOL_BINARY, "collect", "class.txt"},
       2,
       "Нужно указать --db\n",
       "--db is required\n"},
      {{KV_KVALTOOL_BINARY},
       2,
       "Не указана команда\nПодробности: запустите с --help.\n",
       "A subcommand is required\nRun with --help for more information.\n"},
      {{KV_KVALTOOL_BINARY, "render", "class.txt", "--task", "abc"},
       2,
       "--task: значение abc не подходит\n",
       "Could not convert: --task = abc\n"},
      {{KV_KVALTOOL_BINARY, "config", "--drive"},
       2,
       "--drive: не хватает 1 значения (TEXT)\n",
       "--drive: 1 required TEXT missing\n"},
      {{KV_KVALTOOL_BINARY, "render", "class.txt", "-o", "out", "--task", "1", "--task", "2"},
       2,
       "Ошибка в командной строке: --task: ",
       "Wrong command line: --task: "},
      {{KV_KVALTOOL_BINARY, "frobnicate"},
       2,
       "kvaltool: неизвестная команда \"frobnicate\" (команды: build, extract, ",
       "kvaltool: unknown command \"frobnicate\" (the commands: build, extract, "},
      {{KV_KVALTOOL_BINARY, "persons", "frob", "x"},
       2,
       "kvaltool persons: неизвестная команда \"frob\" (команды: import, show)\n",
       "kvaltool persons: unknown command \"frob\" (the commands: import, show)\n"},
      // The C library's own texts in the operator's language and letters.
      {{KV_KVALTOOL_BINARY, "persons", "import", "absent.csv", "-o", "s.nam"},
       1,
       "absent.csv: не открывается: Нет такого файла или каталога\n",
       "absent.csv: cannot be opened: No such file or directory\n"},
      {{KV_KVALTOOL_BINARY, "render", library, "--sheet", "sheet.html"},
       0,
       "sheet.html: 13 задач\n",
       "sheet.html: 13 tasks\n"},
      {{KV_KVALTOOL_BINARY, "build", "bad.toml", "-o", "bad.tsk"},
       1,
       "bad.toml:2: ошибка в записи (ключ = значение): ожидается значение, а стоит конец строки\n",
       "bad.toml:2: Error while parsing key-value pair: expected a value, saw the end of the "
       "line\n"},
      {{KV_KVALITOR_BINARY, "--keys=bad.keys"},
       2,
       "kvalitor: bad.keys:2: неизвестная клавиша «Foo» (Esc Enter",
       "kvalitor: bad.keys:2: unknown key 'Foo' (Esc Enter"},
      // CLI11's frame, its columns counted in letters.
      {{KV_KVALTOOL_BINARY, "--help"},
       0,
       "[ПАРАМЕТРЫ] КОМАНДА\n\nПараметры:\n  -h,--help                   Показать эту справку и "
       "выйти\n",
       "[OPTIONS] SUBCOMMAND\n\nOptions:\n  -h,--help                   Print this help message "
       "and exit\n"},
      {{KV_KVALTOOL_BINARY, "persons", "--help"},
       0,
       "\nКоманды:\n  import                      ",
       "\nSubcommands:\n  import                      "},
      {{KV_KVALTOOL_BINARY, "render", "--help"}, 0, "Запуск: ", "Usage: "},
      {{KV_KVALTOOL_BINARY, "render", "--help"},
       0,
       "Аргументы:\n  library ТЕКСТ ОБЯЗАТЕЛЬНО   файл библиотеки\n",
       "Positionals:\n  library TEXT REQUIRED       the library file\n"},
  };
  for (const auto& c : cases) {
    const auto russian = RunProgram(c.argv, folder, kRussian);
    EXPECT_EQ(russian.exit_code, c.exit_code);
    EXPECT_NE(russian.output.find(c.russian), std::string::npos) << russian.output;
    const auto english = RunProgram(c.argv, folder, kEnglish);
    EXPECT_NE(english.output.find(c.english), std::string::npos) << english.output;
  }
  // The sheet itself.
  ASSERT_EQ(
      RunProgram({KV_KVALTOOL_BINARY, "render", library, "--sheet", "sheet.html"}, folder, kRussian)
          .exit_code,
      0);
  // The sheet had to be rendered once more under the Russian locale before this read: in the loop
  // the English run came second and left its own sheet.html in the folder.
  const std::string sheet = kv::testing::files::ReadBytes(folder / "sheet.html");
  // Numbering from 0 makes the last of the 13 tasks number 12, so its heading shows that the sheet
  // reaches the end of the library.
  for (const char* part :
       {"13 задач. Области пронумерованы с 0", "<h3>Задача 12 ", "640x480, 4 области, верная 0"}) {
    EXPECT_NE(sheet.find(part), std::string::npos) << part;
  }
  const auto help = RunProgram({KV_KVALTOOL_BINARY, "init", "--help"}, folder, kRussian);
  EXPECT_NE(help.output.find("Папка станции: KVALCONF с комментариями"), std::string::npos)
      << help.output;
  std::filesystem::remove_all(folder);
}

TEST(Messages, ArgumentsStandWhereTheTranslationPutsThem) {
  // No catalogue is bound in this test program: the English text is the
  // message, its numbered places filled in any order.
  EXPECT_EQ(TrFormat("{2} before {1}, {1} again", {"one", "two"}), "two before one, one again");
  // The count picks the form but does not fill the place; it has to be passed again as an
  // argument. With 1 the first text is taken, with 3 the second.
  EXPECT_EQ(TrCount("{1} task", "{1} tasks", 1, {Arg(1)}), "1 task");
  EXPECT_EQ(TrCount("{1} task", "{1} tasks", 3, {Arg(3)}), "3 tasks");
  // A place beyond the given arguments becomes empty text, so only the blank behind {3} is left at
  // the front. A translator's wrong number therefore costs a word, not the whole message.
  EXPECT_EQ(TrFormat("{3} has no argument", {"x"}), " has no argument");
}

}  // namespace
}  // namespace kv::text
