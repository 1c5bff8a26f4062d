/*
 * Hands the command line to KvaltoolMain and returns its result as the exit status.
 */
#include "tools/kvaltool.h"

int main(int argc, char** argv) {
  return kv::tools::KvaltoolMain(argc, argv);
}
