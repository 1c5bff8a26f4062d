// SPDX-License-Identifier: Apache-2.0
// The configuration's parameters, one row each, in the order the station
// looks them up: key, range, default, the station's own texts and the
// comment a new configuration gives the operator. The station's reader,
// `kvaltool config` and the configuration `kvaltool init` writes all take
// their keys, limits and defaults from this table.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kv::program {

// What a bound is counted in: a fixed number, or a value settled before
// the parameter is read (the library's task count, known once LibName has
// opened the library, or a parameter of an earlier row).
enum class Measure : std::uint8_t { Fixed, LibraryTaskCount, ManyTask, TotalTime };

// A limit or a default. Fixed: Amount itself; otherwise Amount twentieths
// of the measure (20: the measure itself), the product taken in 32 bits and
// the fraction dropped.
struct Bound {
  Measure Of = Measure::Fixed;
  std::int16_t Amount = 0;
};

enum class ParameterKind : std::uint8_t { Number, Path };

struct ConfigParameter {
  const char* Key = "";         // as the station looks it up and its messages name it
  const char* WrittenKey = "";  // as a configuration writes it and kvaltool shows it
  ParameterKind Kind = ParameterKind::Number;

  // Numbers: valid from Minimum to Maximum; Default taken, with a message,
  // when the value is missing or invalid. The field holds the value less
  // StoredLess.
  std::int16_t Minimum = 1;
  Bound Maximum{};
  Bound Default{};
  std::int16_t* Number = nullptr;
  std::int16_t StoredLess = 0;
  bool Seconds = false;
  std::string_view TooLarge{};  // CP866, printed when the value exceeds Maximum; "" none

  // Paths: at most kPathChars characters into the field. A missing key is
  // fatal when Required; otherwise the field takes PathDefault, and
  // DefaultNotice (CP866, printf with the field) is printed, or it stays
  // empty when there is none.
  char* Path = nullptr;
  bool Required = false;
  const char* PathDefault = nullptr;
  std::string_view DefaultNotice{};

  std::string_view Description{};  // CP866, inside the missing and invalid messages
  // UTF-8, the comment lines above the key in a new configuration ('\n'
  // between them; "" when the row above speaks for this one too). {min},
  // {max} and {default} stand for fixed bounds and a path's default.
  std::string_view Comment{};
  const char* Example = "";  // the value a new station folder's configuration gives
};

// The rows in the order of lookup; each bound reads only values that rows
// before it settle.
std::span<const ConfigParameter> ConfigParameterRows();

// The bound's value now: a measure is read from the state it names, so a
// bound of a later row sees the values the rows before it settled.
std::int16_t BoundValue(const Bound& bound);

}  // namespace kv::program
