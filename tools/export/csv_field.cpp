// SPDX-License-Identifier: Apache-2.0
#include "tools/export/csv_field.h"

namespace kv::tools {

namespace {

// The first characters by which spreadsheets recognise a formula (tab and
// CR too, since some drop them and read what follows).
constexpr std::string_view kFormulaStarts = "=+-@\t\r";
constexpr std::string_view kNeedQuotes = ",;\"\r\n";

}  // namespace

std::string CsvField(std::string_view text) {
  std::string field;
  if (!text.empty() && kFormulaStarts.find(text.front()) != std::string_view::npos) field = "'";
  field += text;
  if (field.find_first_of(kNeedQuotes) == std::string::npos) return field;
  std::string quoted = "\"";
  for (const char c : field) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace kv::tools
