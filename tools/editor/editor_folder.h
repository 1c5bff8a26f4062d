// SPDX-License-Identifier: Apache-2.0
// A station folder as the editor works on it: its manifest read into the
// model, a task checked and drawn as the builder and the station would,
// pictures taken in under names of the editor's choosing, and the manifest
// saved and built. Nothing here reaches outside the folder except Try's
// temporary folder.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/outcome.h"
#include "tools/library/manifest_model.h"

namespace kv::tools::editor {

inline constexpr std::size_t kMostPictureBytes = 20 << 20;

struct TaskView {
  // Every fault the builder names in the task, without file, line and
  // task number; empty for a task that builds.
  std::vector<std::string> faults;
  std::uint32_t record_bytes = 0;  // of the task as drawn; 0 when it cannot be encoded
  std::vector<std::uint8_t> png;   // as the station draws it; empty when it cannot be drawn
  int width = 0;
  int height = 0;
  std::vector<std::pair<int, int>> image_sizes;  // each image's width and height as drawn
  std::array<std::uint32_t, 16> colours{};       // 0xRRGGBB of each colour index as shown
};

struct StoredPicture {
  std::string file;  // "images/picture-3.png"
  int width = 0;
  int height = 0;
};

enum class SaveStatus : std::uint8_t {
  kSaved,       // tasks.toml written; the library too when `built`
  kConflict,    // another tab saved, or the file changed on disk
  kNotWritten,  // the disk refused; `message` says why
};

struct SaveOutcome {
  SaveStatus status = SaveStatus::kNotWritten;
  std::string message;
  bool built = false;
  std::vector<std::string> faults;  // when not built, as the builder names them
  std::string kept_library;         // the previous library kept for its results, or ""
  std::uint64_t version = 0;
};

class EditorFolder {
 public:
  explicit EditorFolder(std::filesystem::path folder);

  // Reads FOLDER/tasks.toml, or starts an empty manifest with `create`;
  // done or why not.
  common::Outcome<void> Open(bool create);

  const ManifestModel& model() const { return model_; }
  const std::filesystem::path& folder() const { return folder_; }
  // Counts the saves of this session; a save names the version it edited.
  std::uint64_t version() const { return version_; }
  // The library the folder's KVALCONF names (its file name), else kval_lib.tsk.
  std::string LibraryName() const;
  // The folder's results file (KVALCONF's Output, else kvaler.res) when it
  // holds results, else "".
  std::string ResultsFile() const;

  TaskView ViewTask(std::int64_t format, const ManifestTask& task) const;

  // A PNG or JPEG taken into images/ under a new name, or why not.
  common::Outcome<StoredPicture> StorePicture(std::string_view bytes);

  // Writes tasks.toml (the previous one kept as tasks.toml.bak) and builds
  // the library when the manifest is sound. Without `overwrite`, a save
  // over a version other than the current one, or over a tasks.toml that
  // changed on disk since it was read or written here, is a conflict.
  SaveOutcome Save(const ManifestModel& model, std::uint64_t version, bool overwrite);

  // A temporary station folder with a library of the one task and a
  // configuration of its own; the folder, or why not.
  common::Outcome<std::filesystem::path> PrepareTry(std::int64_t format,
                                                    const ManifestTask& task) const;

 private:
  std::string ConfigValue(std::string_view key) const;

  std::filesystem::path folder_;
  ManifestModel model_;
  std::uint64_t version_ = 1;
  std::optional<std::string> disk_text_;  // tasks.toml as last read or written
};

}  // namespace kv::tools::editor
