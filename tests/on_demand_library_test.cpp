// SPDX-License-Identifier: Apache-2.0
// A library opened by its soname when a function of it is first asked for.
#include "common/on_demand_library.h"

#include <gtest/gtest.h>

#include <string>

namespace kv::common {
namespace {

TEST(OnDemandLibraryTest, GivesTheLibrarysFunctionsAndSaysWhyWhenItCannot) {
  OnDemandLibrary zlib("libz.so.1");
  using Version = const char*();
  Version* version = zlib.Find<Version>("zlibVersion");
  ASSERT_NE(version, nullptr) << zlib.why();
  EXPECT_EQ(std::string(version()).substr(0, 2), "1.");
  EXPECT_EQ(zlib.Find<Version>("noSuchFunction"), nullptr);
  EXPECT_NE(zlib.why().find("noSuchFunction"), std::string::npos) << zlib.why();

  OnDemandLibrary missing("libkv-not-installed.so.7");
  EXPECT_EQ(missing.Find<Version>("zlibVersion"), nullptr);
  EXPECT_NE(missing.why().find("libkv-not-installed.so.7"), std::string::npos) << missing.why();
}

}  // namespace
}  // namespace kv::common
