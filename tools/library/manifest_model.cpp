// SPDX-License-Identifier: Apache-2.0
#include "tools/library/manifest_model.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <sstream>

#include "common/messages.h"
#include "tools/library/manifest_bounds.h"
#include "tools/library/task_facts.h"
#include "tools/library/toml_fields.h"

namespace kv::tools {

namespace {

// Turns manifest text into a ManifestModel and a model back into text. Reading goes through the
// bounds check, the TOML parser and then the walk over the tables; the first two stop at their
// first fault, while the walk goes on and gathers its faults in errors_ through fault_. A model
// comes out only if nothing was gathered. Writing leaves out many keys whose value equals the one
// the reader falls back to, so the fallbacks in Read and Task and the conditions in WriteTask and
// ManifestToml have to change together.
class ModelReader {
 public:
  explicit ModelReader(std::string name) : name_(std::move(name)) {}

  // The model, or every reason there is none.
  common::Outcome<ManifestModel> Outcome(std::string_view text) {
    // Each path on which Read gives nullopt has put at least one entry in errors_, so a failure
    // carries a reason. The list is moved out, which makes a reader good for one text.
    std::optional<ManifestModel> model = Read(text);
    if (!model) return std::move(errors_);
    return std::move(*model);
  }

 private:
  std::optional<ManifestModel> Read(std::string_view text);
  void Error(const toml::node& node, const std::string& what) { fault_(TomlLine(node), what); }
  void Keys(const toml::table& table, std::initializer_list<std::string_view> known,
            const std::string& where) {
    CheckTomlKeys(table, known, where, false, fault_);
  }
  // The fallback stands in whenever TomlInteger yields no value, so the walk can go on to the next
  // key.
  std::int64_t Integer(const toml::table& table, std::string_view key, std::int64_t fallback,
                       const std::string& where) {
    return TomlInteger(table, key, where, fault_).value_or(fallback);
  }
  std::string String(const toml::table& table, std::string_view key, const std::string& where);
  bool Boolean(const toml::table& table, std::string_view key, const std::string& where);
  const toml::array* Tables(const toml::table& table, std::string_view key,
                            const std::string& where) {
    return TomlTables(table, key, where, fault_);
  }
  void Task(const toml::table& table, ManifestTask& task, const std::string& where);

  std::string name_;
  common::Diagnostics errors_;
  // Holds this, so a copied reader would still report into the list of the one it was copied from.
  const TomlFault fault_ = [this](int line, const std::string& what) {
    errors_.push_back({name_, line, what});
  };
};

std::string ModelReader::String(const toml::table& table, std::string_view key,
                                const std::string& where) {
  const toml::node* node = table.get(key);
  if (node == nullptr) return "";
  // value_exact converts nothing: file = 5 is a fault and does not become "5". A missing key and
  // an empty string both give "".
  if (const auto value = node->value_exact<std::string>()) return *value;
  Error(*node, where + text::TrFormat("\"{1}\" must be a string", {key}));
  return "";
}

bool ModelReader::Boolean(const toml::table& table, std::string_view key,
                          const std::string& where) {
  const toml::node* node = table.get(key);
  if (node == nullptr) return false;
  // Here too nothing is converted, so slant = 1 is a fault.
  if (const auto value = node->value_exact<bool>()) return *value;
  Error(*node, where + text::TrFormat("\"{1}\" must be true or false", {key}));
  return false;
}

void ModelReader::Task(const toml::table& table, ManifestTask& task, const std::string& where) {
  Keys(table, {"mode", "palette", "palette_count", "images", "regions", "correct", "texts"}, where);
  // A number is kept whatever its size, while a name must be one ModeOfName knows, as only its
  // number is stored. Without the key the task keeps its default mode, 1.
  if (const toml::node* mode = table.get("mode")) {
    if (const auto number = mode->value_exact<std::int64_t>()) {
      task.mode = *number;
    } else if (const auto name = mode->value_exact<std::string>(); name && ModeOfName(*name)) {
      task.mode = *ModeOfName(*name);
    } else {
      Error(*mode, where + text::Tr("\"mode\" must be 0, 1, 2 or \"640x200\", \"640x350\", "
                                    "\"640x480\""));
    }
  }
  if (const toml::node* palette = table.get("palette")) {
    if (const toml::array* entries = palette->as_array()) {
      for (const toml::node& entry : *entries) {
        if (const auto value = entry.value_exact<std::int64_t>()) {
          // Numbers are held as decimal text beside the names: 0x3F becomes "63". WriteTask tells
          // the two apart again with IsWholeNumber.
          task.palette.push_back(std::to_string(*value));
        } else if (const auto name = entry.value_exact<std::string>()) {
          task.palette.push_back(*name);
        } else {
          Error(entry, where + text::Tr("palette: an entry must be a number or a string"));
        }
      }
    } else if (palette->value_exact<std::string>() != "default") {
      // An empty optional differs from "default" as well, so palette = 5 is reported here too.
      // "default" itself leaves the list empty, which is the form WriteTask writes as "default".
      Error(*palette, where + text::Tr("palette: must be \"default\" or a list of colours"));
    }
  }
  // Presence is tested apart from the value, because a count of 0 and no count at all are kept as
  // different things.
  if (table.get("palette_count") != nullptr) {
    task.palette_count = Integer(table, "palette_count", 0, where);
  }
  task.correct = Integer(table, "correct", 0, where);
  if (const toml::array* images = Tables(table, "images", where)) {
    for (const toml::node& node : *images) {
      // as_table gives null for any other kind of node, so this relies on Tables handing back only
      // lists made up of tables.
      const toml::table& entry = *node.as_table();
      Keys(entry, {"file", "x", "y", "reserved", "extra_length", "extra", "colours", "scale"},
           where);
      ManifestImage image;
      image.file = String(entry, "file", where);
      image.x = Integer(entry, "x", 0, where);
      image.y = Integer(entry, "y", 0, where);
      image.colours = String(entry, "colours", where);
      image.fit = String(entry, "scale", where) == "fit";
      image.reserved = Integer(entry, "reserved", 0, where);
      image.extra_length = Integer(entry, "extra_length", 0, where);
      image.extra = String(entry, "extra", where);
      task.images.push_back(std::move(image));
    }
  }
  if (const toml::array* regions = Tables(table, "regions", where)) {
    for (const toml::node& node : *regions) {
      const toml::table& entry = *node.as_table();
      Keys(entry, {"x", "y", "width", "height", "reserved"}, where);
      // The values fill ManifestRegion by position, so their order must follow its fields. Braces
      // evaluate from left to right, which also keeps the faults of one region in that order.
      task.regions.push_back({Integer(entry, "x", 0, where), Integer(entry, "y", 0, where),
                              Integer(entry, "width", 1, where), Integer(entry, "height", 1, where),
                              Integer(entry, "reserved", 0, where)});
    }
  }
  if (const toml::array* texts = Tables(table, "texts", where)) {
    for (const toml::node& node : *texts) {
      const toml::table& entry = *node.as_table();
      Keys(entry, {"x", "y", "colour", "text", "slant", "flags", "reserved"}, where);
      ManifestText line;
      line.x = Integer(entry, "x", 0, where);
      line.y = Integer(entry, "y", 0, where);
      line.colour = Integer(entry, "colour", 15, where);
      line.slant = Boolean(entry, "slant", where);
      line.flags = Integer(entry, "flags", 0, where);
      line.reserved = Integer(entry, "reserved", 0, where);
      line.text = String(entry, "text", where);
      task.texts.push_back(std::move(line));
    }
  }
}

std::optional<ManifestModel> ModelReader::Read(std::string_view text) {
  // Has to come before the parse: the catch below handles a syntax error, but a stack used up by
  // deep descent cannot be caught.
  if (const auto fault = ManifestBeyondBounds(text)) {
    errors_.push_back({name_, fault->line, fault->what});
    return std::nullopt;
  }
  toml::table root;
  try {
    root = toml::parse(text, name_);
  } catch (const toml::parse_error& error) {
    errors_.push_back(
        {name_, static_cast<int>(error.source().begin.line), std::string(error.description())});
    return std::nullopt;
  }
  // From here on a fault no longer ends the reading, so one run can report several. The count is
  // compared at the end to see whether any came up.
  const std::size_t errors_before = errors_.size();
  ManifestModel model;
  Keys(root, {"format", "task", "header_reserved"}, "");
  // A text without the key is format 1, although a fresh ManifestModel starts at 2. ManifestToml
  // therefore has to write a 2 out.
  model.format = Integer(root, "format", 1, "");
  model.header_reserved = Integer(root, "header_reserved", 0, "");
  // The comment lines at the top, up to the first line of anything else.
  std::istringstream lines{std::string(text)};
  // Works on the raw text, since the parsed tree holds no comments. "# map" and "#map" both give
  // "map", and a lone "#" gives an empty line; a blank line ends the block.
  for (std::string line; std::getline(lines, line) && line.starts_with('#');) {
    model.comment += line.substr(line.starts_with("# ") ? 2 : 1) + "\n";
  }
  if (const toml::array* tasks = Tables(root, "task", "")) {
    model.tasks.resize(tasks->size());
    for (std::size_t k = 0; k < tasks->size(); ++k) {
      Task(*tasks->get(k)->as_table(), model.tasks[k],
           text::TrFormat("task {1}: ", {text::Arg(static_cast<long long>(k))}));
    }
  }
  // Values replaced by fallbacks must not get out as if they had been written, so the whole model
  // is dropped.
  if (errors_.size() != errors_before) return std::nullopt;
  return model;
}

// At least one digit is needed: "-12" passes, while "", "-" and "+5" do not.
bool IsWholeNumber(const std::string& text) {
  const std::size_t digits = text.starts_with('-') ? 1 : 0;
  return text.size() > digits && std::all_of(text.begin() + std::ptrdiff_t(digits), text.end(),
                                             [](char c) { return c >= '0' && c <= '9'; });
}

// Pads to four digits, so 5 gives 0x0005, and widens for larger values. The longest result, 0x
// with 16 digits and the end byte, takes 19 of the 24 bytes.
std::string Hex(std::int64_t value) {
  char text[24] = {};
  std::snprintf(text, sizeof text, "0x%04llX", static_cast<unsigned long long>(value));
  return text;
}

void WriteTask(std::ostream& out, const ManifestTask& task, std::size_t number) {
  out << "\n[[task]]  # task " << number << "\n";
  out << "mode = " << task.mode;
  // The range is tested before the value is narrowed: 65537 would turn into 1 as an int16_t and
  // get that mode's name.
  if (task.mode >= 0 && task.mode <= 2) out << "  # " << ModeName(std::int16_t(task.mode));
  out << "\n";
  if (task.palette.empty()) {
    out << "palette = \"default\"\n";
  } else {
    out << "palette = [";
    for (std::size_t k = 0; k < task.palette.size(); ++k) {
      out << (k == 0 ? "" : ", ");
      out << (IsWholeNumber(task.palette[k]) ? task.palette[k] : TomlString(task.palette[k]));
    }
    out << "]\n";
  }
  if (task.palette_count) out << "palette_count = " << *task.palette_count << "\n";
  if (!task.images.empty()) {
    out << "images = [\n";
    for (const ManifestImage& image : task.images) {
      // TOML 1.0 wants an inline table on a single line, which holds because TomlString escapes
      // line breaks. The list around it may span lines and end in a comma.
      out << "  { file = " << TomlString(image.file) << ", x = " << image.x << ", y = " << image.y;
      if (!image.colours.empty()) out << ", colours = " << TomlString(image.colours);
      if (image.fit) out << ", scale = \"fit\"";
      if (image.reserved != 0) out << ", reserved = " << Hex(image.reserved);
      if (image.extra_length != 0) out << ", extra_length = " << image.extra_length;
      if (!image.extra.empty()) out << ", extra = " << TomlString(image.extra);
      out << " },\n";
    }
    out << "]\n";
  }
  // Written even when there are no regions, unlike images and texts.
  out << "regions = [\n";
  for (const ManifestRegion& region : task.regions) {
    out << "  { x = " << region.x << ", y = " << region.y << ", width = " << region.width
        << ", height = " << region.height;
    if (region.reserved != 0) out << ", reserved = " << Hex(region.reserved);
    out << " },\n";
  }
  out << "]\n";
  out << "correct = " << task.correct << "\n";
  if (!task.texts.empty()) {
    out << "texts = [\n";
    for (const ManifestText& line : task.texts) {
      out << "  { x = " << line.x << ", y = " << line.y << ", colour = " << line.colour;
      if (line.slant) out << ", slant = true";
      if (line.flags != 0) out << ", flags = " << Hex(line.flags);
      if (line.reserved != 0) out << ", reserved = " << line.reserved;
      out << ", text = " << TomlString(line.text) << " },\n";
    }
    out << "]\n";
  }
}

}  // namespace

common::Outcome<ManifestModel> ParseManifestModel(std::string_view text, const std::string& name) {
  return ModelReader(name).Outcome(text);
}

std::string ManifestToml(const ManifestModel& model) {
  std::ostringstream out;
  std::istringstream comment(model.comment);
  for (std::string line; std::getline(comment, line);) {
    // An empty line is written as "#", because a blank one would end the comment when the text is
    // read again.
    out << (line.empty() ? "#" : "# " + line) << "\n";
  }
  // These two keys must stand above the first [[task]]; below it TOML would count them as part of
  // that task.
  if (model.format != 1) out << "\nformat = " << model.format << "\n";
  if (model.header_reserved != 0) out << "header_reserved = " << model.header_reserved << "\n";
  for (std::size_t k = 0; k < model.tasks.size(); ++k) WriteTask(out, model.tasks[k], k);
  return out.str();
}

std::string TomlString(const std::string& utf8) {
  std::string out = "\"";
  for (const char c : utf8) {
    // Where char is signed, a UTF-8 byte from 0x80 up is negative and would pass for a control
    // character below. As unsigned it is copied unchanged.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (byte < 0x20 || byte == 0x7F) {
      char escape[8] = {};
      std::snprintf(escape, sizeof escape, "\\u%04X", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace kv::tools
