/*
 * Passes the arguments, the home's default database path and the standard streams to qvdata::run,
 * whose result becomes the exit code.
 */
#include <iostream>
#include <string>
#include <vector>

#include "platform/system/sandbox.h"
#include "tools/qvdata/qvdata_commands.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return qvdata::run(args, qvdata::databasePathForHome(pf::Sandbox::home()), std::cout, std::cerr);
}
