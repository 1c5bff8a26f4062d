// SPDX-License-Identifier: Apache-2.0
#include "tests/support/console_text.h"

#include "common/cp866.h"

namespace kv::testing {

// Turns console bytes into text that tests can compare with plain string literals, and holds the
// start-up texts expected in that same form.
std::string ConsoleText(std::string_view cp866) {
  const std::string text = kv::text::Cp866ToUtf8(cp866);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only the CR of a CR LF pair is dropped: a lone CR, also one at the very end, stays, and CR
    // CR LF becomes CR LF.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

// The comparison is exact, so the space before the two line ends belongs to the text.
const std::string kBanner = "Квалитор - система тестирования. Разработка: команда Kvalitor \n\n";
const std::string kHelp =
    "\nКраткая справка:\n\nДля запуска \"Квалитор\" должен найти в текущей директории файл "
    "конфигурации:\nKVALCONF, содержащий значения переменных в виде строк ASCII, например:\n\n"
    "\tLibName\t\tC:\\KVAL\\KVAL_LIB.TSK\n\nчто в данном случае определяет путь к используемой "
    "библиотеке задач, вопросы\nиз которой и будут предлагаться. Библиотеку можно создать при "
    "помощи редактора\nKVALEDIT.EXE\n";
const std::string kNumberPrompt = "\nПожалуйста, введите Ваш личный номер :\n";

}  // namespace kv::testing
