// The command line of the commands that touch a page at points (hit, word,
// select, tap):
//
//   BOOK[:ENTRY] --page N X Y [X2 Y2] [page-style options]
//
// The book is the first argument that is not an option, the numbers the
// ones after it; points are page pixels.
#pragma once

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/qvbook/command.h"

namespace qvbook {

struct PointArgs {
  std::string bookArg;  // BOOK or BOOK:ENTRY as given
  long page = -1;
  std::vector<double> numbers;  // X Y [X2 Y2]
};

// `takeOption(args, i)` takes the page-style option at args[i] (and its
// value): 1 taken, 0 not such an option, -1 a bad value. False for a line
// that is not this command line: an unknown option, a bad value, no book or
// no page. The count of numbers is the caller's to check.
template <typename TakeOption>
bool parsePointArgs(const Args& args, TakeOption takeOption, PointArgs* out) {
  for (size_t i = 0; i < args.size(); ++i) {
    const int taken = takeOption(args, i);
    if (taken < 0)
      return false;
    if (taken > 0)
      continue;
    const std::string& arg = args[i];
    if (arg == "--page" && i + 1 < args.size()) {
      if (!parseWholeNumber(arg, args[++i], 0, LONG_MAX, &out->page))
        return false;
    } else if (arg.compare(0, 2, "--") == 0) {
      return false;
    } else if (out->bookArg.empty()) {
      out->bookArg = arg;
    } else {
      char* end = nullptr;
      const double value = std::strtod(arg.c_str(), &end);
      if (end == arg.c_str() || *end != '\0' || !(value > -1e6 && value < 1e6)) {
        refuseArgument("point coordinate", arg, "expected page pixels, a number between -1e6 and 1e6");
        return false;
      }
      out->numbers.push_back(value);
    }
  }
  return !out->bookArg.empty() && out->page >= 0;
}

}  // namespace qvbook
