// The desktop shell's command line.
//
//   [--size WxH] [--scale 1|2|3] [--snapshot OUT.png [--wait SECONDS] [--script FILE]]
//
// Anything else is left, in order, for the application (a gallery's page
// name, say). Sizes are points; the window is points x scale pixels.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/core/geometry.h"

namespace pf::shell {

struct Options {
  Size points{320, 568};
  double scale = 2;
  // Headless: no window, the virtual clock, the key window written here.
  std::string snapshotPath;
  // Seconds on the virtual clock between launch and the script.
  double wait = 1;
  std::string scriptPath;
  // What the shell does not know, for the application.
  std::vector<std::string> rest;

  bool headless() const { return !snapshotPath.empty(); }
};

// nullopt with `error` set (one line naming the option and the value) when
// an option is malformed or lacks its value.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string* error);

}  // namespace pf::shell
