// SPDX-License-Identifier: Apache-2.0
// The two CSV styles of kvaltool: `ru` for people, as Russian LibreOffice
// and Excel read a CSV file (";" between fields, a decimal comma, Russian
// headers), and `plain` for scripts ("," between fields, a decimal point,
// English headers).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kv::tools {

enum class CsvStyle : std::uint8_t { Ru, Plain };

// Ru under a Russian message locale, Plain otherwise.
CsvStyle DefaultCsvStyle();

// "ru" or "plain"; nullopt for anything else.
std::optional<CsvStyle> CsvStyleNamed(std::string_view name);

inline char CsvSeparator(CsvStyle style) {
  return style == CsvStyle::Ru ? ';' : ',';
}

// The value with `decimals` digits after the decimal mark of the style.
std::string CsvNumber(double value, int decimals, CsvStyle style);

// A header or a word of the table: its Russian translation from the
// catalogue in the Ru style (whatever the locale), the English text in
// the Plain style.
std::string CsvWord(const char* english, CsvStyle style);

}  // namespace kv::tools
