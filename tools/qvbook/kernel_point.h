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
#include "tools/qvbook/point_args.h"

namespace qvbook {

struct KernelPointCommand : PointArgs {
  StyleOptions style;
  pf::Ref<QVKernel> kernel;
  KernelPage target;
};

// Parses the line, opens the book and finds the page. 0 when ready;
// otherwise the exit code (2 bad usage, 1 failure, with the problem printed).
inline int prepareKernelPointCommand(const Args& args, const char* name, size_t numbers,
                                     KernelPointCommand* command) {
  const auto takeOption = [command](const Args& line, size_t& i) {
    return takeStyleOption(line, i, command->style);
  };
  if (!parsePointArgs(args, takeOption, command) || command->numbers.size() != numbers ||
      !leavesTextArea(command->style))
    return usageError(name);
  const BookLocation location = splitBookLocation(command->bookArg);
  if (isPdfBookPath(location.book))
    return refuseBookKind(name, location.book,
                          "needs an EPUB or TXT book (PDF pages have no text layout to touch)");
  if (!startTypesetSession(command->style, name))
    return 1;
  command->kernel = openThroughFactory(location.book, name);
  if (!command->kernel)
    return 1;
  if (!kernelOpened(command->kernel))
    return reportUnopened(name, location.book, command->kernel);
  const auto target = locateKernelPage(command->kernel, location, command->page, name);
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
