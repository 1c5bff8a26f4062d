// SPDX-License-Identifier: Apache-2.0
#include "tools/library/manifest_bounds.h"

#include <gtest/gtest.h>

#include <string>

namespace kv::tools {
namespace {

std::string Parts(int count, const std::string& part) {
  std::string key = part;
  for (int k = 1; k < count; ++k) key += "." + part;
  return key;
}

TEST(ManifestBoundsTest, KeysOfTooManyPartsAndDeepNestingAreFoundWhereTheyStand) {
  const std::string many_dots(100, '.');
  const struct {
    std::string text;
    int line;  // 0: within the bounds
  } cases[] = {
      {"[[task]]\n" + Parts(32, "a") + " = 1\n", 0},
      {"[[task]]\n" + Parts(33, "a") + " = 1\n", 2},
      {"[" + Parts(33, "a") + "]\n", 1},
      {"x = {" + Parts(33, "\"a\"") + " = 1}\n", 1},
      {"a . a . a . a = 1\n" + Parts(33, " 'a' ") + " = 2\n", 2},
      // Dots in strings and comments, and floats in a list, are no key parts.
      {"t = \"" + many_dots + "\"\nu = '" + many_dots + "'\n# " + many_dots + "\n", 0},
      {"t = \"\"\"\n" + many_dots + "\n\\\"\"\"\n" + many_dots + "\"\"\"\"\"\n", 0},
      {"t = '''" + many_dots + "''''' \n", 0},
      {"x = [" + Parts(40, "1.5,") + "]\n", 0},
      {"x = \"\\\"" + many_dots + "\"\n", 0},
      // A string left open ends with its line; what follows still counts.
      {"x = \"" + many_dots + "\n" + Parts(33, "a") + " = 1\n", 2},
      {std::string(32, '[') + std::string(32, ']') + "\n", 0},
      {"x = " + std::string(33, '[') + std::string(33, ']') + "\n", 1},
      {"x = [\n" + Parts(32, "{a=") + "1" + std::string(31, '}') + "]\n", 2},
  };
  for (const auto& c : cases) {
    const auto fault = ManifestBeyondBounds(c.text);
    EXPECT_EQ(fault ? fault->line : 0, c.line) << c.text << (fault ? fault->what : "");
  }
}

}  // namespace
}  // namespace kv::tools
