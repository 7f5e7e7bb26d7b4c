// qvbook tap BOOK[:ENTRY] --page N X Y: what a tap at a point hits: its kind
// (0 text or link, 2-10 kinds of picture), the link around it with its
// target page, the picture and its text, and the box.
#include <cstdio>

#include "tools/qvbook/page_point.h"

namespace {

int runTap(const qvbook::Args& args) {
  qvbook::PointCommand command;
  if (const int code = qvbook::preparePointCommand(args, "tap", 2, 2, &command); code != 0) {
    return code;
  }
  const std::vector<double>& n = command.numbers;
  qvbook::printPageLine(command);
  __ClickInfo info;
  if (CEpubInterface::instance()->clickOnPage(&command.params, n[0], n[1], &info) == 0) {
    std::printf("tap none\n");
    return 0;
  }
  std::printf("type %d\n", info.type);
  std::printf("link %d href \"%s\" fragment \"%s\" page %d\n", info.linkKind, info.href.c_str(),
              info.fragment.c_str(), info.targetPage);
  std::printf("image \"%s\" %dx%d\n", info.imageSrc.c_str(), info.imageWidth, info.imageHeight);
  std::printf("text \"%s\"\n", qvbook::utf8Of(info.text).c_str());
  std::printf("box %.1f,%.1f,%.1f,%.1f\n", info.box.left, info.box.top, info.box.right,
              info.box.bottom);
  return 0;
}

}  // namespace

QVBOOK_COMMAND("tap",
               "BOOK[:ENTRY] --page N X Y [--size WxH] [--margins L,T,R,B] [--chars N] "
               "[--font FILE[#INDEX]]",
               "what a tap at a point hits", runTap);
