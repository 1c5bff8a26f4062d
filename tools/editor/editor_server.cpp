// SPDX-License-Identifier: Apache-2.0
#include "tools/editor/editor_server.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <span>

#include "common/base64.h"
#include "common/cp866.h"
#include "common/messages.h"
#include "tools/editor/model_json.h"
#include "tools/library/png_palette.h"
#include "web/static_files.h"

namespace kv::web::embedded {
// The extern is what lets this file name the table without defining it: a const at namespace scope
// is otherwise private to its own file and needs an initializer. AddEditorRoutes hands the whole
// table to the static file routes and searches it again for the start page.
extern const std::span<const StaticFile> kEditorPages;
}  // namespace kv::web::embedded

namespace kv::tools::editor {

namespace {

using nlohmann::json;

// The page's own words, served in the operator's language.
constexpr const char* kPageTexts[] = {
    text::TrLater("Task editor"),
    text::TrLater("Tasks"),
    text::TrLater("Add"),
    text::TrLater("Duplicate"),
    text::TrLater("Delete"),
    text::TrLater("Up"),
    text::TrLater("Down"),
    text::TrLater("Save"),
    text::TrLater("Try"),
    text::TrLater("Undo"),
    text::TrLater("Redo"),
    text::TrLater("Mode"),
    text::TrLater("Palette"),
    text::TrLater("Pictures"),
    text::TrLater("Add a picture"),
    text::TrLater("or drop a PNG or JPEG file on the task"),
    text::TrLater("Colours"),
    text::TrLater("nearest"),
    text::TrLater("dither"),
    text::TrLater("exact"),
    text::TrLater("fit to the screen"),
    text::TrLater("Regions"),
    text::TrLater("Drag on the picture to draw a region."),
    text::TrLater("Click on the picture where a text line stands; drag a line to move it."),
    text::TrLater("Drag a picture to move it."),
    text::TrLater("correct"),
    text::TrLater("Texts"),
    text::TrLater("Add a text line"),
    text::TrLater("slant"),
    text::TrLater("colour"),
    text::TrLater("Faults"),
    text::TrLater("No faults: the task builds."),
    text::TrLater("bytes of 65535"),
    text::TrLater("Saved and built"),
    text::TrLater("Saved, not built: the manifest has faults."),
    text::TrLater("Save anyway, over the other version?"),
    text::TrLater("Results files exist beside the library. Reordered or deleted tasks get new "
                  "numbers; the previous library is kept under a name of its own. Save?"),
    text::TrLater("The previous library is kept as"),
    text::TrLater("These characters have no code page 866 byte:"),
    text::TrLater("regions"),
    text::TrLater("task"),
    text::TrLater("The station is started with this task."),
    text::TrLater("The picture is larger than 20 MiB."),
    text::TrLater("The answer frame runs"),
    text::TrLater("Keys: arrows move (Shift: 8 pixels), Alt+arrows resize, C marks correct, Del "
                  "deletes, Ctrl+Z undo, Ctrl+Shift+Z redo."),
};

web::Response Error(int status, const std::string& what) {
  return web::Response::Json(json{{"error", what}}.dump(), status);
}

common::Outcome<json> Body(const web::Request& request) {
  // The false turns parse exceptions off, so broken JSON comes back as a discarded value and is
  // refused by the same test as a list or a bare number.
  json body = json::parse(request.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) {
    return common::Said(text::Tr("the request is no JSON object"));
  }
  return body;
}

// The answer to a request that cannot be taken.
web::Response Refused(const common::Diagnostics& why) {
  // Only the first diagnostic reaches the page, so the list must not be empty; callers pass the
  // diagnostics of an Outcome that has just failed.
  return Error(400, common::Text(why.front()));
}

std::string RgbName(std::uint32_t rgb) {
  // Seven characters and the closing zero fill the eight bytes exactly. The mask keeps any bits
  // above the low 24 from adding digits, and the zero padding turns 0x00AA into "#0000AA".
  char name[8] = {};
  std::snprintf(name, sizeof name, "#%06X", rgb & 0xFFFFFF);
  return name;
}

json ViewJson(const TaskView& view) {
  json out = {{"faults", view.faults},
              {"bytes", view.record_bytes},
              {"width", view.width},
              {"height", view.height}};
  // Starting from json::array() makes a task without images answer [] and not null. Each pair of
  // numbers becomes a list of two, so an image of 320 by 200 is sent as [320,200].
  json sizes = json::array();
  for (const auto& [width, height] : view.image_sizes) sizes.push_back({width, height});
  out["image_sizes"] = sizes;
  json colours = json::array();
  for (const std::uint32_t rgb : view.colours) colours.push_back(RgbName(rgb));
  out["colours"] = colours;
  // The picture travels inside the answer as a data URL, so no second request is needed for it.
  // When the task could not be drawn the key is left out, while the faults and sizes are still
  // sent.
  if (!view.png.empty()) out["picture"] = "data:image/png;base64," + common::Base64(view.png);
  return out;
}

// {"format": N, "task": {...}} of a request.
common::Outcome<std::pair<std::int64_t, ManifestTask>> FormatAndTask(const web::Request& request) {
  const common::Outcome<json> body = Body(request);
  if (!body) return body.diagnostics();
  const auto format = body->find("format");
  const auto task = body->find("task");
  // The order matters: the end() test must come before the iterator is read. Of "task" only its
  // presence is checked here, and TaskFromJson judges its shape. A format of 2.0 is refused,
  // because the JSON library keeps it as a floating-point number.
  if (format == body->end() || !format->is_number_integer() || task == body->end()) {
    return common::Said(text::Tr("the request needs \"format\" and \"task\""));
  }
  common::Outcome<ManifestTask> parsed = TaskFromJson(*task);
  if (!parsed) return parsed.diagnostics();
  return std::pair{format->get<std::int64_t>(), std::move(parsed).value()};
}

}  // namespace

// Each handler turns the request into model types, calls one EditorFolder operation and turns the
// result back into JSON. The folder is captured by reference and so must outlive the router's use
// of these routes, while the starter is copied into its handler and need not.
void AddEditorRoutes(web::Router& router, EditorFolder& folder, const TryStarter& try_starter) {
  web::AddStaticFiles(router, web::embedded::kEditorPages, kEditorScope);
  // The start page is looked up in the same table under "/index.html", so "/" and that path give
  // the same bytes. A table without that entry ends in the 404 below.
  router.Add({"GET", "/", kEditorScope, 0, [](const web::Request&) {
                for (const web::StaticFile& file : web::embedded::kEditorPages) {
                  if (file.path == "/index.html") {
                    return web::Response::Bytes(std::string(file.content_type),
                                                std::string(file.bytes));
                  }
                }
                return web::Response::Text(404, "Nothing is at this address.\n");
              }});
  router.Add({"GET", "/api/texts", kEditorScope, 0, [](const web::Request&) {
                json texts = json::object();
                // The English sentence is the key and its translation the value, looked up on each
                // request. The page must therefore ask with exactly the wording in kPageTexts;
                // "cp866" shares this object and cannot be used as a page text.
                for (const char* english : kPageTexts) texts[english] = text::Tr(english);
                // The characters a text line may hold, for the page to name
                // the others as they are typed.
                std::string cp866;
                // The counter is an int because an 8-bit one could never pass 0xFF and the loop
                // would not end. It gathers 224 bytes, leaving out the control codes below 0x20,
                // and the result is converted since JSON text must be UTF-8.
                for (int byte = 0x20; byte <= 0xFF; ++byte) cp866 += static_cast<char>(byte);
                texts["cp866"] = text::Cp866ToUtf8(cp866);
                return web::Response::Json(texts.dump());
              }});
  router.Add({"GET", "/api/manifest", kEditorScope, 0, [&folder](const web::Request&) {
                // Per mode, the colour each adapter value 0 to 63 shows, for
                // the page to snap a chosen colour to.
                json adapter = json::array();
                // The result is indexed by mode and then by value: adapter_colours[1][5] is what
                // value 5 shows in mode 1.
                for (std::int16_t mode = 0; mode <= 2; ++mode) {
                  json shown = json::array();
                  for (int value = 0; value <= 63; ++value) {
                    // Only the first slot gets the value and the other fifteen are zero, so the
                    // call passes a palette count of 1 and just colour 0 is read back.
                    const std::array<std::int8_t, 16> palette{static_cast<std::int8_t>(value)};
                    shown.push_back(RgbName(TaskColours(mode, 1, palette)[0]));
                  }
                  adapter.push_back(std::move(shown));
                }
                // The model is the one held in memory, sent together with its version. The page
                // has to return that version with /api/save, where it shows which state was
                // edited.
                return web::Response::Json(json{
                    {"version", folder.version()},
                    {"adapter_colours", adapter},
                    {"model", ModelToJson(folder.model())},
                    {"folder", folder.folder().string()},
                    {"library", folder.LibraryName()},
                    {"results",
                     folder.ResultsFile()}}.dump());
              }});
  router.Add({"POST", "/api/task", kEditorScope, web::kDefaultBodyBytes,
              [&folder](const web::Request& request) {
                const auto asked = FormatAndTask(request);
                if (!asked) return Refused(asked.diagnostics());
                // A task with faults is still a normal answer that lists them; 400 is kept for
                // requests that cannot be read. ViewTask is const, so looking at a draft leaves
                // the folder's own model as it was.
                return web::Response::Json(
                    ViewJson(folder.ViewTask(asked->first, asked->second)).dump());
              }});
  router.Add({"POST", "/api/picture", kEditorScope, kMostPictureBytes,
              [&folder](const web::Request& request) {
                // The body is the picture's raw bytes, not JSON. The name is chosen by the folder,
                // so the page must take "file" from the answer to refer to the picture.
                const common::Outcome<StoredPicture> stored = folder.StorePicture(request.body);
                if (!stored) return Refused(stored.diagnostics());
                return web::Response::Json(json{
                    {"file", stored->file},
                    {"width", stored->width},
                    {"height", stored->height}}.dump());
              }});
  router.Add({"POST", "/api/save", kEditorScope, 64 << 20, [&folder](const web::Request& request) {
                const common::Outcome<json> body = Body(request);
                if (!body) return Refused(body.diagnostics());
                const auto version = body->find("version");
                const auto model_json = body->find("model");
                // Parsed whole numbers from 0 up count as unsigned, so -1 and 1.0 are refused here
                // and the conversion to uint64 below loses nothing.
                if (version == body->end() || !version->is_number_unsigned() ||
                    model_json == body->end()) {
                  return Error(400, text::Tr("the request needs \"version\" and \"model\""));
                }
                const common::Outcome<ManifestModel> model = ModelFromJson(*model_json);
                if (!model) return Refused(model.diagnostics());
                // Leaving "overwrite" out means false, so the version and disk checks in Save
                // apply unless the page asks to skip them.
                const bool overwrite = body->value("overwrite", false);
                const SaveOutcome outcome =
                    folder.Save(*model, version->get<std::uint64_t>(), overwrite);
                // Saved and conflict share this answer. A save that did not build is still 200,
                // with "built" false and the faults listed; a conflict adds its message and goes
                // out as 409, so the page can tell it from a failure and may send again with
                // "overwrite".
                json answer = {{"version", outcome.version},
                               {"built", outcome.built},
                               {"library", folder.LibraryName()},
                               {"faults", outcome.faults},
                               {"kept_library", outcome.kept_library}};
                switch (outcome.status) {
                  case SaveStatus::kSaved:
                    return web::Response::Json(answer.dump());
                  case SaveStatus::kConflict:
                    answer["conflict"] = outcome.message;
                    return web::Response::Json(answer.dump(), 409);
                  // Leaves the switch for the 500 below, where only the message is sent and the
                  // prepared answer is dropped.
                  case SaveStatus::kNotWritten:
                    break;
                }
                return Error(500, outcome.message);
              }});
  router.Add({"POST", "/api/try", kEditorScope, web::kDefaultBodyBytes,
              [&folder, try_starter](const web::Request& request) {
                const auto asked = FormatAndTask(request);
                if (!asked) return Refused(asked.diagnostics());
                const common::Outcome<std::filesystem::path> prepared =
                    folder.PrepareTry(asked->first, asked->second);
                if (!prepared) return Refused(prepared.diagnostics());
                // An empty string means the station was started. Otherwise nobody will use the
                // prepared folder, so it is removed here; after a start it must stay, because the
                // station runs in it.
                if (std::string started = try_starter(*prepared); !started.empty()) {
                  std::error_code ignored;
                  // The error_code form keeps a failed removal from throwing, so the starter's own
                  // reason still reaches the page.
                  std::filesystem::remove_all(*prepared, ignored);
                  return Error(500, started);
                }
                return web::Response::Json(json{{"folder", prepared->string()}}.dump());
              }});
}

}  // namespace kv::tools::editor
