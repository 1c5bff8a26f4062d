// SPDX-License-Identifier: Apache-2.0
#include "tools/library/toml_fields.h"

#include <algorithm>

#include "common/messages.h"

namespace kv::tools {

// toml++ counts lines from 1 and gives 0 to a node that has no source position.
int TomlLine(const toml::node& node) {
  return static_cast<int>(node.source().begin.line);
}

void CheckTomlKeys(const toml::table& table, std::initializer_list<std::string_view> known,
                   const std::string& where, bool list_known, const TomlFault& fault) {
  // toml++ keeps a table sorted by key, so the faults come in key order and not in the order of
  // the file. The loop goes on after a fault, so one call reports all unknown keys.
  for (const auto& [key, node] : table) {
    if (std::find(known.begin(), known.end(), key.str()) != known.end()) continue;
    if (!list_known) {
      fault(TomlLine(node), where + text::TrFormat("unknown key \"{1}\"", {key.str()}));
      continue;
    }
    std::string list;
    for (const std::string_view name : known)
      list += (list.empty() ? "" : ", ") + std::string(name);
    fault(TomlLine(node),
          where + text::TrFormat("unknown key \"{1}\" (known: {2})", {key.str(), list}));
  }
}

std::optional<std::int64_t> TomlInteger(const toml::table& table, std::string_view key,
                                        const std::string& where, const TomlFault& fault,
                                        std::optional<IntegerRange> range) {
  const toml::node* node = table.get(key);
  if (node == nullptr) return std::nullopt;
  // value_exact does not convert: 3.0 or "3" yields no value, though both could be read as 3.
  const auto value = node->value_exact<std::int64_t>();
  if (!range) {
    if (!value)
      fault(TomlLine(*node), where + text::TrFormat("\"{1}\" must be a whole number", {key}));
    // After a fault value is already empty, so this return serves both outcomes.
    return value;
  }
  // Both bounds are inclusive. The test for a missing value has to stand first, because the
  // comparisons dereference it.
  if (!value || *value < range->least || *value > range->most) {
    fault(TomlLine(*node),
          where + text::TrFormat("\"{1}\" must be a whole number from {2} to {3}",
                                 {key, text::Arg(range->least), text::Arg(range->most)}));
    return std::nullopt;
  }
  return value;
}

// The returned pointer refers to the array inside table, so it is valid only while that table
// lives and is not changed.
const toml::array* TomlTables(const toml::table& table, std::string_view key,
                              const std::string& where, const TomlFault& fault) {
  const toml::node* node = table.get(key);
  if (node == nullptr) return nullptr;
  const toml::array* array = node->as_array();
  // An empty array passes as a list of no tables. A single item of another kind rejects the whole
  // list, with one fault at the line of the array and not of the item.
  bool tables = array != nullptr;
  if (array) {
    for (const toml::node& item : *array) tables = tables && item.is_table();
  }
  if (!tables) {
    fault(TomlLine(*node),
          where + text::TrFormat("\"{1}\" must be a list of tables { ... }", {key}));
    return nullptr;
  }
  return array;
}

}  // namespace kv::tools
