/*
 * Parses the command line with CLI11 and returns the exit status.
 */
#include "tools/kvaltool.h"

#include <CLI/CLI.hpp>

namespace kv::tools {

int KvaltoolMain(int argc, char** argv) {
  CLI::App app{"kvaltool: task libraries and results of the testing station"};
  app.require_subcommand(1);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Help also arrives here, as 0; real errors become 2.
    return app.exit(error) == 0 ? 0 : 2;
  }
  return 0;
}

}  // namespace kv::tools
