// qvbook select BOOK[:ENTRY] --page N X Y X2 Y2: what a drag from one point
// to another selects: the element pair in the order of the points, the
// rectangles to paint and the text.
#include <cstdio>

#include "tools/qvbook/page_point.h"

namespace {

int runSelect(const qvbook::Args& args) {
  qvbook::PointCommand command;
  if (const int code = qvbook::preparePointCommand(args, "select", 4, 4, &command); code != 0) {
    return code;
  }
  CEpubInterface* engine = CEpubInterface::instance();
  const std::vector<double>& n = command.numbers;
  qvbook::printPageLine(command);
  int32_t start = -1;
  int32_t end = -1;
  if (engine->indexesForPoints(&command.params, n[0], n[1], n[2], n[3], &start, &end) == 0) {
    std::printf("selection none\n");
    return 0;
  }
  std::vector<__QV_BOX> rects;
  engine->selectionRects(&command.params, n[0], n[1], n[2], n[3], &rects);
  std::printf("elements %d %d\n", start, end);
  qvbook::printBoxes(rects);
  std::printf("text \"%s\"\n", qvbook::textOf(command.params, start, end).c_str());
  return 0;
}

}  // namespace

QVBOOK_COMMAND("select",
               "BOOK[:ENTRY] --page N X Y X2 Y2 [--size WxH] [--margins L,T,R,B] [--chars N] "
               "[--font FILE[#INDEX]]",
               "the elements, rectangles and text a drag selects", runSelect);
