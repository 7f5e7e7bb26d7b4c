// What qvbook select and tap share: the command line
//
//   BOOK[:ENTRY] --page N X Y [X2 Y2] [page-style options]
//
// (pages as kernel_page.h numbers them, page-style options as the kernel
// sessions take them), opening the book through its kernel and finding the
// page. Points are page pixels; the kernel is given them in points.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/qvbook/kernel_page.h"
#include "tools/qvbook/kernel_render.h"

namespace qvbook {

struct KernelPointCommand {
  StyleOptions style;
  std::string spec;
  long page = -1;
  std::vector<double> numbers;  // X Y [X2 Y2], pixels
  pf::Ref<QVKernel> kernel;
  KernelPage target;
};

// Parses the line, opens the book and finds the page. 0 when ready;
// otherwise the exit code (2 bad usage, 1 failure, with the problem printed).
inline int prepareKernelPointCommand(const Args& args, const char* name, size_t numbers,
                                     KernelPointCommand* command) {
  for (size_t i = 0; i < args.size(); ++i) {
    const int taken = takeStyleOption(args, i, command->style);
    if (taken < 0)
      return usageError(name);
    if (taken > 0)
      continue;
    const std::string& arg = args[i];
    if (arg == "--page" && i + 1 < args.size()) {
      char tail = 0;
      if (std::sscanf(args[++i].c_str(), "%ld%c", &command->page, &tail) != 1 ||
          command->page < 0)
        return usageError(name);
    } else if (command->spec.empty() && arg.compare(0, 2, "--") != 0) {
      command->spec = arg;
    } else if (arg.compare(0, 2, "--") != 0) {
      char* end = nullptr;
      const double value = std::strtod(arg.c_str(), &end);
      if (end == arg.c_str() || *end != '\0' || !(value > -1e6 && value < 1e6))
        return usageError(name);
      command->numbers.push_back(value);
    } else {
      return usageError(name);
    }
  }
  if (command->spec.empty() || command->page < 0 || command->numbers.size() != numbers)
    return usageError(name);
  const BookSpec spec = splitBookSpec(command->spec);
  if (!startTypesetSession(command->style, name))
    return 1;
  command->kernel = openThroughFactory(spec.book, name);
  if (!command->kernel)
    return 1;
  if (pf::cast<QVPdfKernel>(command->kernel)) {
    std::fprintf(stderr, "qvbook %s: %s: PDF pages have no text to %s here\n", name,
                 spec.book.c_str(), name);
    return 1;
  }
  if (!kernelOpened(command->kernel))
    return reportUnopened(name, spec.book, command->kernel);
  const auto target = locateKernelPage(command->kernel, spec, command->page, name);
  if (!target)
    return 1;
  command->target = *target;
  // A finger touches a page the screen shows: the page is drawn first, which
  // also leaves it laid out in full (a count lays pages out for numbers only).
  if (!command->kernel->imageOfPageNumber_inChapterNumber(target->page, target->outline)) {
    std::fprintf(stderr, "qvbook %s: %s page %u cannot be drawn\n", name, target->name.c_str(),
                 target->page);
    return 1;
  }
  std::printf("%s page %u\n", target->name.c_str(), target->page);
  return 0;
}

}  // namespace qvbook
