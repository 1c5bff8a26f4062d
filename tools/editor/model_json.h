// The manifest model as the editor's page holds it: JSON with the same
// names as tasks.toml ("mode", "palette", "images", "regions", "correct",
// "texts"; an image's "scale" is "fit" or absent).
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "tools/library/manifest_model.h"

namespace kv::tools::editor {

nlohmann::json TaskToJson(const ManifestTask& task);
nlohmann::json ModelToJson(const ManifestModel& model);

// nullopt, and what is wrong in `error`, for JSON that is not a task or a
// model of this shape; numbers must be whole.
std::optional<ManifestTask> TaskFromJson(const nlohmann::json& json, std::string& error);
std::optional<ManifestModel> ModelFromJson(const nlohmann::json& json, std::string& error);

}  // namespace kv::tools::editor
