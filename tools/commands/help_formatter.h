// SPDX-License-Identifier: Apache-2.0
// CLI11's --help frame in the operator's language: its headings
// ("Usage:", "Options:", "Positionals:", "Subcommands:") and the words it
// puts beside an option (REQUIRED, TEXT, INT, ...), through the catalogue.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace kv::tools {

class HelpFormatter : public CLI::Formatter {
 public:
  HelpFormatter();
  std::string make_group(std::string group, bool is_positional,
                         std::vector<const CLI::Option*> opts) const override;
  std::string make_subcommands(const CLI::App* app, CLI::AppFormatMode mode) const override;
  // The option and its description in columns counted in characters, so
  // that Cyrillic words (two bytes a letter) keep the columns straight.
  std::string make_option(const CLI::Option* opt, bool is_positional) const override;
  std::string make_subcommand(const CLI::App* sub) const override;
};

// The formatter and the help flag's own text on `app`; its subcommands
// take both over when they are added after this.
void UseHelpInOperatorsLanguage(CLI::App& app);

}  // namespace kv::tools
