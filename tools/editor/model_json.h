// SPDX-License-Identifier: Apache-2.0
// The manifest model as the editor's page holds it: JSON with the same
// names as tasks.toml ("mode", "palette", "images", "regions", "correct",
// "texts"; an image's "scale" is "fit" or absent).
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "common/outcome.h"
#include "tools/library/manifest_model.h"

namespace kv::tools::editor {

nlohmann::json TaskToJson(const ManifestTask& task);
nlohmann::json ModelToJson(const ManifestModel& model);

// The task or the model, or what is wrong with JSON that is not one of
// this shape; numbers must be whole.
common::Outcome<ManifestTask> TaskFromJson(const nlohmann::json& json);
common::Outcome<ManifestModel> ModelFromJson(const nlohmann::json& json);

}  // namespace kv::tools::editor
