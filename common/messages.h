// SPDX-License-Identifier: Apache-2.0
// The operator's language for the messages of kvaltool and of the host
// (not the station's own screen texts, which stay as they are): gettext
// with the "kvalitor" catalogues, Russian under a Russian locale
// (LANG=ru_RU.UTF-8), English, as written in the source, otherwise.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace kv::text {

// Takes the message language from the environment (LC_ALL, LC_MESSAGES,
// LANG) and finds the catalogues installed with the program: share/locale
// beside the folder of the executable, else the build tree's locale/.
// The messages and character type categories are set (so the C library's
// texts, strerror among them, come in the operator's language and
// characters); numbers keep the C locale's dot.
void StartMessages();

// The message in the operator's language; the English text when there is
// no translation. Valid for the whole run.
const char* Tr(const char* english);

// Marks an English text for the catalogue where it stays English (written
// tables) and is handed to Tr where it is shown to the operator.
constexpr const char* TrLater(const char* english) {
  return english;
}

// The translated message with {1}, {2}, ... replaced by the arguments in
// that order, so that a translation may place them where its language
// needs them.
std::string TrFormat(const char* english, std::initializer_list<std::string_view> arguments);

// As TrFormat, the message chosen by the count n in the language's plural
// forms (English: one for n = 1, many otherwise).
std::string TrCount(const char* one, const char* many, unsigned long n,
                    std::initializer_list<std::string_view> arguments);

// The message TrCount fills for the count n, unfilled. Valid for the whole
// run.
const char* TrPlural(const char* one, const char* many, unsigned long n);

// Calls sink(piece) for each piece of the format filled as TrFormat fills
// it: the text between the places, and the argument of each place.
template <typename Sink>
void FillPieces(std::string_view format, std::initializer_list<std::string_view> arguments,
                Sink&& sink) {
  std::size_t from = 0;
  for (std::size_t i = format.find('{'); i != std::string_view::npos; i = format.find('{', i + 1)) {
    if (i + 2 >= format.size() || format[i + 1] < '1' || format[i + 1] > '9' ||
        format[i + 2] != '}') {
      continue;
    }
    if (i > from) sink(format.substr(from, i - from));
    const auto index = static_cast<std::size_t>(format[i + 1] - '1');
    if (index < arguments.size()) sink(*(arguments.begin() + index));
    from = i + 3;
    i += 2;
  }
  if (from < format.size()) sink(format.substr(from));
}

// The arguments of TrFormat: numbers in decimal, texts as they are.
inline std::string Arg(long long number) {
  return std::to_string(number);
}

// A value the operator gave, in single quotes, as a message names it.
inline std::string Quoted(std::string_view text) {
  return "'" + std::string(text) + "'";
}

}  // namespace kv::text
