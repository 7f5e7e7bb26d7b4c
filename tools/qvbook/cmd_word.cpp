// qvbook word BOOK[:ENTRY] --page N X Y: the word under a point (a Latin
// word, a number, the segmenter's word among ideographs, else the character
// alone), with its rectangles.
#include <cstdio>

#include "tools/qvbook/page_point.h"

namespace {

int runWord(const qvbook::Args& args) {
  qvbook::PointCommand command;
  if (const int code = qvbook::preparePointCommand(args, "word", 2, 2, &command); code != 0) {
    return code;
  }
  const std::vector<double>& n = command.numbers;
  qvbook::printPageLine(command);
  int32_t first = -1;
  int32_t last = -1;
  std::vector<__QV_BOX> rects;
  if (CEpubInterface::instance()->wordRectsAtPoint(&command.params, n[0], n[1], &first, &last,
                                                   &rects) == 0) {
    std::printf("word none\n");
    return 0;
  }
  std::printf("word %d %d \"%s\"\n", first, last,
              qvbook::textOf(command.params, first, last).c_str());
  qvbook::printBoxes(rects);
  return 0;
}

}  // namespace

QVBOOK_COMMAND("word",
               "BOOK[:ENTRY] --page N X Y [--size WxH] [--margins L,T,R,B] [--chars N] "
               "[--font FILE[#INDEX]]",
               "the word under a point", runWord);
