// SPDX-License-Identifier: Apache-2.0
#include "common/outcome.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace kv::common {
namespace {

// Both returns convert implicitly into an Outcome, one from a list of diagnostics and one from a
// plain value.
Outcome<std::string> Named(bool found) {
  if (!found) return Diagnostics{{"a.tsk", 0, "cannot be read"}, {"b.tsk", 2, "too short"}};
  return std::string("kval_lib.tsk");
}

TEST(OutcomeTest, HoldsTheValueOrEveryDiagnostic) {
  Outcome<std::string> found = Named(true);
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(*found, "kval_lib.tsk");
  EXPECT_EQ(found->size(), 12u);
  EXPECT_TRUE(found.diagnostics().empty());
  // Stays last among the checks of found, because it moves the string out.
  EXPECT_EQ(std::move(found).value(), "kval_lib.tsk");

  const Outcome<std::string> missing = Named(false);
  EXPECT_FALSE(missing);
  ASSERT_EQ(missing.diagnostics().size(), 2u);
  EXPECT_EQ(missing.diagnostics()[1].line, 2);
  EXPECT_EQ(missing.diagnostics()[1].what, "too short");

  EXPECT_TRUE(Outcome<void>().ok());
  const Outcome<void> failed = Said("disk full");
  EXPECT_FALSE(failed.ok());
  // Said is given only a text here, so the diagnostic names no file.
  EXPECT_EQ(failed.diagnostics()[0].file, "");
}

}  // namespace
}  // namespace kv::common
