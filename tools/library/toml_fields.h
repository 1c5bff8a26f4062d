// SPDX-License-Identifier: Apache-2.0
// The fields of a manifest's TOML tables, read alike by the builder and
// by the editor's model. A field of the wrong kind is a fault, said to
// `fault` with the line of its node (and `where` in front of what is
// wrong); a field that is not there is no fault here.
#pragma once

#include <toml++/toml.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace kv::tools {

using TomlFault = std::function<void(int line, const std::string& what)>;

int TomlLine(const toml::node& node);

// A fault for each key of `table` that is not `known`; `list_known` names
// the known ones in it.
void CheckTomlKeys(const toml::table& table, std::initializer_list<std::string_view> known,
                   const std::string& where, bool list_known, const TomlFault& fault);

struct IntegerRange {
  std::int64_t least = 0;
  std::int64_t most = 0;
};

// The whole number at `key`; nullopt when it is not there, or (a fault)
// when it is no whole number or lies outside `range`.
std::optional<std::int64_t> TomlInteger(const toml::table& table, std::string_view key,
                                        const std::string& where, const TomlFault& fault,
                                        std::optional<IntegerRange> range = std::nullopt);

// The list of tables at `key`; null when it is not there, or (a fault)
// when it is anything else.
const toml::array* TomlTables(const toml::table& table, std::string_view key,
                              const std::string& where, const TomlFault& fault);

}  // namespace kv::tools
