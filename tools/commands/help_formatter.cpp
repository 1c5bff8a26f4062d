// SPDX-License-Identifier: Apache-2.0
#include "tools/commands/help_formatter.h"

#include <memory>

#include "common/messages.h"

namespace kv::tools {

namespace {

// CLI11's own group names.
std::string GroupTitle(const std::string& group) {
  // A name other than these three comes back unchanged, so it is shown exactly as the group was
  // titled.
  if (group == "Options") return text::Tr("Options");
  if (group == "Positionals") return text::Tr("Positionals");
  if (group == "Subcommands") return text::Tr("Subcommands");
  return group;
}

// CLI11's two columns, the left one `width` characters wide.
std::string Columns(const std::string& left, const std::string& description, std::size_t width) {
  const std::string name = "  " + left;
  std::size_t characters = 0;
  // A UTF-8 continuation byte has the form 10xxxxxx, which the mask turns into 0x80, so it is not
  // counted: a Cyrillic letter of two bytes adds 1.
  for (const char c : name) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  std::string line = name;
  if (!description.empty()) {
    // With width 30, a left part of 12 characters is followed by 18 blanks; one of 30 leaves no
    // gap, so its description starts on the next line, indented by 30.
    if (characters >= width) {
      line += "\n" + std::string(width, ' ');
    } else {
      line += std::string(width - characters, ' ');
    }
    for (const char c : description) {
      line += c;
      // A description of several lines stays in its own column.
      if (c == '\n') line += std::string(width, ' ');
    }
  }
  return line + "\n";
}

}  // namespace

HelpFormatter::HelpFormatter() {
  // The first argument is CLI11's lookup key and must stay in English; only the second is shown.
  label("Usage", text::Tr("Usage"));
  label("OPTIONS", text::Tr("OPTIONS"));
  label("SUBCOMMAND", text::Tr("SUBCOMMAND"));
  label("SUBCOMMANDS", text::Tr("SUBCOMMANDS"));
  label("REQUIRED", text::Tr("REQUIRED"));
  label("TEXT", text::Tr("TEXT"));
  label("INT", text::Tr("INT"));
  label("UINT", text::Tr("UINT"));
  label("FLOAT", text::Tr("FLOAT"));
}

std::string HelpFormatter::make_group(std::string group, bool is_positional,
                                      std::vector<const CLI::Option*> opts) const {
  // The base class calls the overridden make_option for each row, so the rows still come from
  // Columns.
  return CLI::Formatter::make_group(GroupTitle(group), is_positional, std::move(opts));
}

std::string HelpFormatter::make_subcommands(const CLI::App* app, CLI::AppFormatMode mode) const {
  // The heading is exchanged in the finished listing and must match to the byte; a listing without
  // it is returned as it is.
  const std::string english = "\nSubcommands:\n";
  std::string listed = CLI::Formatter::make_subcommands(app, mode);
  if (const std::size_t at = listed.find(english); at != std::string::npos) {
    listed.replace(at, english.size(), "\n" + GroupTitle("Subcommands") + ":\n");
  }
  return listed;
}

std::string HelpFormatter::make_option(const CLI::Option* opt, bool is_positional) const {
  return Columns(make_option_name(opt, is_positional) + make_option_opts(opt),
                 make_option_desc(opt), get_column_width());
}

std::string HelpFormatter::make_subcommand(const CLI::App* sub) const {
  return Columns(sub->get_display_name(true), sub->get_description(), get_column_width());
}

void UseHelpInOperatorsLanguage(CLI::App& app) {
  app.formatter(std::make_shared<HelpFormatter>());
  app.set_help_flag("-h,--help", text::Tr("Print this help message and exit"));
}

}  // namespace kv::tools
