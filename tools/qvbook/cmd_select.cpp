// qvbook select BOOK[:ENTRY] --page N X Y X2 Y2: what a drag from one point
// to another selects, asked of the book's kernel as the reading screen asks:
// the element pair in the order of the points, the rectangles to paint and
// the text.
#include <cstdio>

#include "tools/qvbook/kernel_point.h"

namespace {

int runSelect(const qvbook::Args& args) {
  qvbook::KernelPointCommand command;
  if (const int code = qvbook::prepareKernelPointCommand(args, "select", 4, &command); code != 0)
    return code;
  const auto& kernel = command.kernel;
  const auto page = qvbook::pageModel(kernel, command.target);
  const std::vector<double>& n = command.numbers;
  const pf::Point start = qvbook::pointOfPixel(n[0], n[1]);
  const pf::Point end = qvbook::pointOfPixel(n[2], n[3]);
  const auto pair =
      kernel->selectedElementLocationOnPage_startPoint_endPoint_error(page, start, end, nullptr);
  if (!pair) {
    std::printf("selection none\n");
    return 0;
  }
  std::printf("elements %u %u\n", pair->first, pair->second);
  const auto rects =
      kernel->selectedRectsOnPage_startPoint_endPoint_error(page, start, end, nullptr);
  qvbook::printPixelRects(rects.value_or(std::vector<pf::Rect>()));
  const auto text =
      kernel->selectContentOnPage_startPoint_endPoint_error(page, start, end, nullptr);
  std::printf("text \"%s\"\n", text.value_or("").c_str());
  return 0;
}

}  // namespace

QVBOOK_COMMAND("select",
               "BOOK[:ENTRY] --page N X Y X2 Y2 [--size WxH] [--margins L,T,R,B] "
               "[--chars N | --font-size PX] [--font FILE[#INDEX]]",
               "the elements, rectangles and text a drag selects", runSelect);
