// SPDX-License-Identifier: Apache-2.0
// The item analysis as plain text (UTF-8) for the terminal, and the
// number formats that every output of it shares.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "results/item_analysis.h"

namespace kv::tools {

// "62.5 %"; "—" for none.
std::string Percent(std::optional<double> share);
// Two decimals, "-0.25"; "—" for none.
std::string Decimal(std::optional<double> value);
// One decimal without a trailing ".0": "9.5", "10".
std::string Seconds(std::optional<double> value);

// The sittings of a repeat sitter by the name each was sat under, the
// names in the order of their first sitting.
struct NamedSittings {
  std::string name;
  std::vector<const results::Sitting*> sittings;  // in date order
};
std::vector<NamedSittings> ByName(const results::RepeatSitter& repeat);

// Per task, then per test; `source` names where the results came from.
// "Test of N tasks: N sittings of N candidates", the heading of a test's
// figures in every output.
std::string TestHeading(const results::TestFigures& test);

std::string AnalysisText(const results::Analysis& analysis, const std::string& source);

}  // namespace kv::tools
