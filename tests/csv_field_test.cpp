// SPDX-License-Identifier: Apache-2.0
#include "tools/export/csv_field.h"

#include <gtest/gtest.h>

#include <string>

namespace kv::tools {
namespace {

// Compares CsvField's whole result for a table of texts: a comma, quote or line break puts the
// field in quotes with inner quotes doubled, and a leading =, +, -, @, tab or CR gets an
// apostrophe.
TEST(CsvFieldTest, QuotesWhereNeededAndDisarmsFormulas) {
  const struct {
    std::string text;
    std::string field;
  } cases[] = {
      {"", ""},
      {"Иванов Иван", "Иванов Иван"},
      {"Smith, \"Jo\"", "\"Smith, \"\"Jo\"\"\""},
      {"a\r\nb", "\"a\r\nb\""},
      {"=2+5", "'=2+5"},
      {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
      {"+1", "'+1"},
      {"-1+1", "'-1+1"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\t=1", "'\t=1"},
      {"\r=1", "\"'\r=1\""},
      {"a=1", "a=1"},  // only the first character starts a formula
      {"'quoted", "'quoted"},
  };
  // When both rules apply, the apostrophe stands inside the quotes.
  for (const auto& c : cases) EXPECT_EQ(CsvField(c.text), c.field) << c.text;
}

}  // namespace
}  // namespace kv::tools
