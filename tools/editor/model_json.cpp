// SPDX-License-Identifier: Apache-2.0
#include "tools/editor/model_json.h"

namespace kv::tools::editor {

namespace {

using nlohmann::json;

// The readers throw this, caught once at the top with the path to the value.
struct Wrong {
  // A whole sentence for the user, naming the key or kind of value at fault; ModelFromJson puts
  // the task's number in front.
  std::string what;
};

// A null counts as absent, so both take the caller's default. The pointer leads into the object
// itself and is good only while that object lives unchanged.
const json* Member(const json& object, const char* key) {
  const auto found = object.find(key);
  return found == object.end() || found->is_null() ? nullptr : &*found;
}

// The fallback stands in for a missing value, never for one of the wrong type, which throws.
// Ranges are not checked here: a mode of 99 passes through unchanged.
std::int64_t Whole(const json& object, const char* key, std::int64_t fallback) {
  const json* value = Member(object, key);
  if (value == nullptr) return fallback;
  if (!value->is_number_integer())
    throw Wrong{std::string("\"") + key + "\" must be a whole number"};
  return value->get<std::int64_t>();
}

std::string Text(const json& object, const char* key) {
  const json* value = Member(object, key);
  if (value == nullptr) return "";
  if (!value->is_string()) throw Wrong{std::string("\"") + key + "\" must be a string"};
  return value->get<std::string>();
}

bool Flag(const json& object, const char* key) {
  const json* value = Member(object, key);
  if (value == nullptr) return false;
  if (!value->is_boolean()) throw Wrong{std::string("\"") + key + "\" must be true or false"};
  return value->get<bool>();
}

const json& List(const json& object, const char* key) {
  // Static because a reference is returned; a local empty list would be gone before the caller's
  // loop began.
  static const json kEmpty = json::array();
  const json* value = Member(object, key);
  if (value == nullptr) return kEmpty;
  if (!value->is_array()) throw Wrong{std::string("\"") + key + "\" must be a list"};
  return *value;
}

void Object(const json& value, const char* what) {
  // This test has to come before any member is read. Looking up a key in a value that is no object
  // simply finds nothing, so without it a bare string in "images" would become an image made of
  // defaults.
  if (!value.is_object()) throw Wrong{std::string(what) + " must be an object"};
}

ManifestTask ReadTask(const json& object) {
  Object(object, "a task");
  ManifestTask task;
  task.mode = Whole(object, "mode", 1);
  for (const json& entry : List(object, "palette")) {
    if (!entry.is_string()) throw Wrong{"a palette entry must be a string"};
    task.palette.push_back(entry.get<std::string>());
  }
  // Set only when the key is there, which keeps "not given" apart from a count of 0. The fallback
  // passed here is therefore never used.
  if (Member(object, "palette_count")) task.palette_count = Whole(object, "palette_count", 0);
  task.correct = Whole(object, "correct", 0);
  for (const json& entry : List(object, "images")) {
    Object(entry, "an image");
    ManifestImage image;
    image.file = Text(entry, "file");
    image.x = Whole(entry, "x", 0);
    image.y = Whole(entry, "y", 0);
    image.colours = Text(entry, "colours");
    // Any string other than "fit" reads as no fitting, without complaint.
    image.fit = Text(entry, "scale") == "fit";
    image.reserved = Whole(entry, "reserved", 0);
    image.extra_length = Whole(entry, "extra_length", 0);
    image.extra = Text(entry, "extra");
    task.images.push_back(std::move(image));
  }
  for (const json& entry : List(object, "regions")) {
    Object(entry, "a region");
    // The values go in by position, so their order must follow ManifestRegion. A region given only
    // x and y comes out 1 by 1.
    task.regions.push_back({Whole(entry, "x", 0), Whole(entry, "y", 0), Whole(entry, "width", 1),
                            Whole(entry, "height", 1), Whole(entry, "reserved", 0)});
  }
  for (const json& entry : List(object, "texts")) {
    Object(entry, "a text line");
    ManifestText line;
    line.x = Whole(entry, "x", 0);
    line.y = Whole(entry, "y", 0);
    line.colour = Whole(entry, "colour", 15);
    line.slant = Flag(entry, "slant");
    line.flags = Whole(entry, "flags", 0);
    line.reserved = Whole(entry, "reserved", 0);
    line.text = Text(entry, "text");
    task.texts.push_back(std::move(line));
  }
  return task;
}

}  // namespace

// Optional keys are written only when they differ from what ReadTask assumes for a missing one, so
// a task survives the trip to the page and back. Changing a default there means changing the
// matching condition here.
json TaskToJson(const ManifestTask& task) {
  json images = json::array();
  for (const ManifestImage& image : task.images) {
    json entry = {{"file", image.file}, {"x", image.x}, {"y", image.y}};
    if (!image.colours.empty()) entry["colours"] = image.colours;
    if (image.fit) entry["scale"] = "fit";
    if (image.reserved != 0) entry["reserved"] = image.reserved;
    if (image.extra_length != 0) entry["extra_length"] = image.extra_length;
    if (!image.extra.empty()) entry["extra"] = image.extra;
    images.push_back(std::move(entry));
  }
  json regions = json::array();
  for (const ManifestRegion& region : task.regions) {
    json entry = {
        {"x", region.x}, {"y", region.y}, {"width", region.width}, {"height", region.height}};
    if (region.reserved != 0) entry["reserved"] = region.reserved;
    regions.push_back(std::move(entry));
  }
  json texts = json::array();
  for (const ManifestText& line : task.texts) {
    json entry = {{"x", line.x}, {"y", line.y}, {"colour", line.colour}, {"text", line.text}};
    if (line.slant) entry["slant"] = true;
    if (line.flags != 0) entry["flags"] = line.flags;
    if (line.reserved != 0) entry["reserved"] = line.reserved;
    texts.push_back(std::move(entry));
  }
  json object = {{"mode", task.mode},  {"palette", task.palette}, {"images", images},
                 {"regions", regions}, {"correct", task.correct}, {"texts", texts}};
  // Tests whether a count is set, not whether it is above zero, so an explicit 0 is written too.
  if (task.palette_count) object["palette_count"] = *task.palette_count;
  return object;
}

json ModelToJson(const ManifestModel& model) {
  json tasks = json::array();
  for (const ManifestTask& task : model.tasks) tasks.push_back(TaskToJson(task));
  return {{"format", model.format},
          {"header_reserved", model.header_reserved},
          {"comment", model.comment},
          {"tasks", tasks}};
}

// Both kinds of exception, ReadTask's own and the JSON library's, end here as an Outcome, so
// callers need only test the result.
common::Outcome<ManifestTask> TaskFromJson(const json& json) {
  try {
    return ReadTask(json);
  } catch (const Wrong& wrong) {
    return common::Said(wrong.what);
  } catch (const nlohmann::json::exception& fault) {
    return common::Said(fault.what());
  }
}

common::Outcome<ManifestModel> ModelFromJson(const json& json) {
  try {
    Object(json, "the manifest");
    ManifestModel model;
    model.format = Whole(json, "format", 2);
    model.header_reserved = Whole(json, "header_reserved", 0);
    model.comment = Text(json, "comment");
    // Tasks are numbered from 0, so a bad mode in the third one reads: task 2: "mode" must be a
    // whole number.
    std::size_t k = 0;
    // The type is spelled in full because the parameter named json hides the alias of the same
    // name.
    for (const nlohmann::json& task : List(json, "tasks")) {
      try {
        model.tasks.push_back(ReadTask(task));
      } catch (const Wrong& wrong) {
        // Thrown from inside a handler, this goes to the outer catch, which gives up the whole
        // model: one bad task means no partial result.
        throw Wrong{"task " + std::to_string(k) + ": " + wrong.what};
      }
      ++k;
    }
    return model;
  } catch (const Wrong& wrong) {
    return common::Said(wrong.what);
  } catch (const nlohmann::json::exception& fault) {
    return common::Said(fault.what());
  }
}

}  // namespace kv::tools::editor
