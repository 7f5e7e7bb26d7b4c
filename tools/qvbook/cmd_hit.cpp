// qvbook hit BOOK[:ENTRY] --page N X Y [X2 Y2]: the element under a point
// (only on a line inside the text area), or with two points the elements at
// both ends of a drag (nearest line and element when a point misses).
#include <cstdio>

#include "tools/qvbook/page_point.h"

namespace {

int runHit(const qvbook::Args& args) {
  qvbook::PointCommand command;
  if (const int code = qvbook::preparePointCommand(args, "hit", 2, 4, &command); code != 0) {
    return code;
  }
  CEpubInterface* engine = CEpubInterface::instance();
  const std::vector<double>& n = command.numbers;
  qvbook::printPageLine(command);
  if (n.size() == 2) {
    const int32_t index = engine->indexAtPoint(&command.params, n[0], n[1]);
    if (index < 0) {
      std::printf("element none\n");
      return 0;
    }
    std::printf("element %d \"%s\"\n", index, qvbook::textOf(command.params, index, index).c_str());
    return 0;
  }
  int32_t start = -1;
  int32_t end = -1;
  if (engine->indexesForPoints(&command.params, n[0], n[1], n[2], n[3], &start, &end) == 0) {
    std::printf("elements none\n");
    return 0;
  }
  std::printf("elements %d %d\n", start, end);
  return 0;
}

}  // namespace

QVBOOK_COMMAND("hit",
               "BOOK[:ENTRY] --page N X Y [X2 Y2] [--size WxH] [--margins L,T,R,B] [--chars N] "
               "[--font FILE[#INDEX]]",
               "the element under a point, or at both ends of a drag", runHit);
