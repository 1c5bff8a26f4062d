// SPDX-License-Identifier: Apache-2.0
#include "tools/editor/editor_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "machine/frame.h"
#include "machine/frame_png.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/station_files.h"

namespace kv::tools::editor {
namespace {

using kv::testing::files::ReadBytes;
using kv::testing::files::WriteBytes;

// Drives the editor's folder object through drawing a task, storing a picture and saving the
// manifest, and looks at the files this leaves on disk. The fixture makes a temporary folder,
// hands it to the editor and removes it at the end. Each test opens the folder first and then
// works on a sound task that it may spoil in chosen places. Saving depends on a version number
// that the caller passes back, so the order of the saves matters.
class EditorFolderTest : public ::testing::Test {
 protected:
  EditorFolderTest() : folder_(kv::testing::MakeTempFolder()), editor_(folder_) {}
  ~EditorFolderTest() override { std::filesystem::remove_all(folder_); }

  // The base that tests spoil: two answer regions side by side, one of them correct, and a line of
  // text below, all within a 640 by 350 screen.
  static ManifestTask SoundTask() {
    ManifestTask task;
    task.regions = {{10, 10, 50, 20, 0}, {100, 10, 50, 20, 0}};
    task.correct = 1;
    ManifestText line;
    line.x = 8;
    line.y = 100;
    line.text = "Где лампа?";
    task.texts = {line};
    return task;
  }

  std::filesystem::path folder_;
  // Has to stay below folder_: members are initialised in the order of declaration, and this one
  // is built from the folder's path.
  EditorFolder editor_;
};

// The faults are the builder's own words, without file, line and task, and
// a task with faults is still drawn as far as it can be.
TEST_F(EditorFolderTest, ATaskIsDrawnWithTheBuildersFaultsNamed) {
  ASSERT_TRUE(editor_.Open(true));
  const TaskView sound = editor_.ViewTask(2, SoundTask());
  // The streamed part is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(sound.faults.empty()) << sound.faults.front();
  EXPECT_EQ(sound.width, 640);
  EXPECT_EQ(sound.height, 350);
  EXPECT_FALSE(sound.png.empty());
  EXPECT_GT(sound.record_bytes, 0u);

  ManifestTask faulty = SoundTask();
  // Three faults at once: a character the builder refuses, a region beginning right of the 640
  // pixel wide screen, and a correct answer 5 where there are two regions.
  faulty.texts[0].text = "Где € лампа?";
  faulty.regions[1].x = 700;
  faulty.correct = 5;
  const TaskView view = editor_.ViewTask(2, faulty);
  ASSERT_FALSE(view.faults.empty());
  // rfind with position 0 finds the text only at the very start, so this compares a prefix.
  EXPECT_EQ(view.faults[0].rfind("text 0: the character \"€\"", 0), 0u) << view.faults[0];
  for (const std::string& fault : view.faults) {
    EXPECT_EQ(fault.find("tasks.toml"), std::string::npos) << fault;
    // The same prefix search turned round: a fault must not begin with the number of the task.
    EXPECT_NE(fault.rfind("task 0", 0), 0u) << fault;
  }
  EXPECT_FALSE(view.png.empty()) << "the task is not drawn while its text is being typed";
}

TEST_F(EditorFolderTest, PicturesAreCheckedAndStoredUnderNewNames) {
  ASSERT_TRUE(editor_.Open(true));
  const auto gif = editor_.StorePicture("GIF89a...");
  ASSERT_FALSE(gif);
  EXPECT_EQ(gif.diagnostics().front().what, "this is no PNG or JPEG picture");
  // The eight bytes are the genuine PNG signature, so this picture has to be refused for what
  // follows them.
  const auto cut = editor_.StorePicture(std::string("\x89PNG\r\n\x1a\n", 8) + "cut off");
  ASSERT_FALSE(cut);
  EXPECT_FALSE(cut.diagnostics().front().what.empty());
  const auto png = machine::PngBytes(machine::Frame{3, 2, std::vector<std::uint32_t>(6, 0xAA0000)});
  const std::string bytes(png->begin(), png->end());
  // Takes the first name beforehand. The editor must then move on to picture-2 and leave this file
  // as it is, which the checks below confirm.
  WriteBytes(folder_ / "images/picture-1.png", "someone's own picture");
  const auto stored = editor_.StorePicture(bytes);
  ASSERT_TRUE(stored) << stored.diagnostics().front().what;
  EXPECT_EQ(stored->file, "images/picture-2.png");
  EXPECT_EQ(stored->width, 3);
  EXPECT_EQ(stored->height, 2);
  EXPECT_EQ(ReadBytes(folder_ / "images/picture-1.png"), "someone's own picture");
  EXPECT_EQ(ReadBytes(folder_ / stored->file), bytes);
  // Only the two pictures: no temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_ / "images"),
                          std::filesystem::directory_iterator()),
            2);
}

TEST_F(EditorFolderTest, SavingBuildsAndNoticesOtherVersions) {
  ASSERT_TRUE(editor_.Open(true));
  ManifestModel model = editor_.model();
  model.tasks = {SoundTask()};
  const SaveOutcome first = editor_.Save(model, 1, false);
  // Version 1 goes in and 2 comes out; the next save has to name the version it was given.
  ASSERT_EQ(first.status, SaveStatus::kSaved) << first.message;
  EXPECT_TRUE(first.built);
  EXPECT_EQ(first.version, 2u);
  EXPECT_TRUE(std::filesystem::is_regular_file(folder_ / "kval_lib.tsk"));

  // A save over the version before is a conflict, and so is a change on disk.
  EXPECT_EQ(editor_.Save(model, 1, false).status, SaveStatus::kConflict);
  // The version passed next is the current one, so only the changed content of the file can reveal
  // this edit.
  WriteBytes(folder_ / "tasks.toml", ReadBytes(folder_ / "tasks.toml") + "# by hand\n");
  EXPECT_EQ(editor_.Save(model, 2, false).status, SaveStatus::kConflict);
  // The forced save goes through, and the text it replaces is kept in the .bak file.
  const SaveOutcome forced = editor_.Save(model, 2, true);
  ASSERT_EQ(forced.status, SaveStatus::kSaved);
  EXPECT_NE(ReadBytes(folder_ / "tasks.toml.bak").find("# by hand"), std::string::npos);

  // A manifest with faults is saved, not built; the library stays.
  const std::string library = ReadBytes(folder_ / "kval_lib.tsk");
  // A task without regions cannot be built. The library is read beforehand to show that the failed
  // build leaves its bytes alone.
  model.tasks[0].regions.clear();
  const SaveOutcome faulty = editor_.Save(model, forced.version, false);
  EXPECT_EQ(faulty.status, SaveStatus::kSaved);
  EXPECT_FALSE(faulty.built);
  EXPECT_FALSE(faulty.faults.empty());
  EXPECT_EQ(ReadBytes(folder_ / "kval_lib.tsk"), library);

  // The library named in KVALCONF.
  WriteBytes(folder_ / "KVALCONF", "LibName\tC:\\TESTS\\PHYSICS.TSK\r\n");
  // Only the last part of the DOS path counts, and the new file is noticed without opening the
  // folder again.
  EXPECT_EQ(editor_.LibraryName(), "PHYSICS.TSK");
}

}  // namespace
}  // namespace kv::tools::editor
