#include "app/program.h"
#include "host/run.h"

int main(int argc, char** argv) { return kv::host::RunHost(argc, argv, kv::program::KvalitorMain); }
