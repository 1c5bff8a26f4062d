// SPDX-License-Identifier: Apache-2.0
#include "tools/library/manifest_model.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/station_files.h"
#include "tools/library/manifest.h"

namespace kv::tools {
namespace {

// The example manifest read into the model and written again builds the
// same records: the writer keeps everything the builder reads.
TEST(ManifestModel, WritingTheModelOfAManifestBuildsTheSameLibrary) {
  const std::filesystem::path example =
      std::filesystem::path(KV_SOURCE_DIR) / "examples/tasks.toml";
  const std::string text = kv::testing::files::ReadBytes(example);
  const auto model = ParseManifestModel(text, example.string());
  ASSERT_TRUE(model) << model.diagnostics().front().what;
  const auto original = ReadManifest(example);
  const auto rewritten = ReadManifestText(ManifestToml(*model), example);
  ASSERT_TRUE(original && rewritten);
  EXPECT_EQ(original->records, rewritten->records);
  // The writer's text is a fixed point of the model.
  const auto again = ParseManifestModel(ManifestToml(*model), "again");
  ASSERT_TRUE(again);
  EXPECT_EQ(ManifestToml(*again), ManifestToml(*model));
}

TEST(ManifestModel, AValueTheModelCannotHoldIsNamedWithItsLine) {
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"[[task]]\nmode = 1\ncolour = 3\n", "name:3: task 0: unknown key \"colour\""},
      {"[[task]]\nmode = 1\nregions = [{ x = \"ten\", y = 0, width = 1, height = 1 }]\n",
       "name:3: task 0: \"x\" must be a whole number"},
      {"[[task]]\nmode = \"640x100\"\n", "name:2: task 0: \"mode\" must be"},
      {"[[task]\n", "name:1: "},
  };
  for (const auto& c : cases) {
    const auto model = ParseManifestModel(c.text, "name");
    EXPECT_FALSE(model) << c.text;
    ASSERT_EQ(model.diagnostics().size(), 1u) << c.text;
    const std::string said = common::Text(model.diagnostics()[0]);
    EXPECT_EQ(said.rfind(c.expected, 0), 0u) << said;
  }
}

// Values outside their ranges are the builder's to name, so the model keeps
// them as written.
TEST(ManifestModel, ValuesOutOfRangeAreKeptForTheBuilderToName) {
  const auto model = ParseManifestModel(
      "format = 2\n[[task]]\nmode = 7\npalette = [\"blue\", 99, \"#123456\"]\n"
      "regions = [{ x = -5, y = 0, width = 1, height = 1 }]\ncorrect = 4\n"
      "texts = [{ x = 0, y = 0, text = \"€\" }]\n",
      "name");
  ASSERT_TRUE(model);
  ASSERT_EQ(model->tasks.size(), 1u);
  const ManifestTask& task = model->tasks[0];
  EXPECT_EQ(task.mode, 7);
  EXPECT_EQ(task.palette, (std::vector<std::string>{"blue", "99", "#123456"}));
  EXPECT_EQ(task.regions[0].x, -5);
  EXPECT_EQ(task.correct, 4);
  EXPECT_EQ(task.texts[0].text, "€");
  const auto nowhere = ReadManifestText(ManifestToml(*model), "/nowhere/tasks.toml");
  EXPECT_GE(nowhere.diagnostics().size(), 2u);
}

}  // namespace
}  // namespace kv::tools
