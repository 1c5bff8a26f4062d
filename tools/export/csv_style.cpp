// SPDX-License-Identifier: Apache-2.0
#include "tools/export/csv_style.h"

#include <libintl.h>

#include <clocale>
#include <cstdio>
#include <cstring>

#include "common/messages.h"

namespace kv::tools {

namespace {

// The gettext domain that text::StartMessages binds.
constexpr const char* kCatalogue = "kvalitor";

bool RussianMessages() {
  const char* locale = std::setlocale(LC_MESSAGES, nullptr);
  return locale != nullptr && std::strncmp(locale, "ru", 2) == 0;
}

}  // namespace

CsvStyle DefaultCsvStyle() {
  return RussianMessages() ? CsvStyle::Ru : CsvStyle::Plain;
}

std::optional<CsvStyle> CsvStyleNamed(std::string_view name) {
  if (name == "ru") return CsvStyle::Ru;
  if (name == "plain") return CsvStyle::Plain;
  return std::nullopt;
}

std::string CsvNumber(double value, int decimals, CsvStyle style) {
  char text[48] = {};
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string number = text;
  if (number.starts_with('-') && number.find_first_not_of("-0.") == std::string::npos)
    number.erase(0, 1);
  if (style == CsvStyle::Ru) {
    if (const std::size_t point = number.find('.'); point != std::string::npos) number[point] = ',';
  }
  return number;
}

std::string CsvWord(const char* english, CsvStyle style) {
  if (style == CsvStyle::Plain) return english;
  if (RussianMessages()) return text::Tr(english);
  // The Russian catalogue, looked up under a Russian message locale for
  // this word alone: straight from gettext, as text::Tr keeps what it found
  // in the operator's language.
  const std::string before = std::setlocale(LC_MESSAGES, nullptr);
  if (std::setlocale(LC_MESSAGES, "ru_RU.UTF-8") == nullptr) return english;
  std::string word = dgettext(kCatalogue, english);
  std::setlocale(LC_MESSAGES, before.c_str());
  return word;
}

}  // namespace kv::tools
