// qvbook tap BOOK[:ENTRY] --page N X Y: what a tap at a point hits, asked of
// the book's kernel as the reading screen asks: the kind of element (0 text
// or link, 2-10 kinds of picture), the link around it and where it leads
// (the content file and page of its target, as the screen would turn there),
// the picture with its decoded size, the caption or note, and the box
// (pixels).
#include <cstdio>

#include "kernel/qv_click_result.h"
#include "kernel/qv_epub_kernel.h"
#include "tools/qvbook/kernel_point.h"

namespace {

// Where a link leads: its content file and page; -1, -1 when it leaves the
// book or its target is not a content file of the table of contents.
std::pair<int64_t, int64_t> linkTarget(const pf::Ref<QVKernel>& kernel, const QVClickResult& hit,
                                       uint32_t currentOutline) {
  const QVOutlineList outlines = kernel->outlines();
  int64_t outline = -1;
  if (hit.AType() == QVClickResult::kLinkFragment) {
    outline = currentOutline;
  } else if (hit.AType() == QVClickResult::kLinkFile ||
             hit.AType() == QVClickResult::kLinkFileFragment) {
    for (uint32_t k = 0; k < outlines.size() && outline < 0; ++k) {
      if (outlines[k]->documentPath() == hit.href())
        outline = k;
    }
  }
  if (outline < 0 || static_cast<size_t>(outline) >= outlines.size())
    return {-1, -1};
  const pf::Ref<QVOutline>& entry = outlines[static_cast<size_t>(outline)];
  const int64_t page =
      hit.tagId().empty() ? 0 : kernel->getPageIndexByAnchor_inOutline(hit.tagId(), entry);
  return {outline, page};
}

int runTap(const qvbook::Args& args) {
  qvbook::KernelPointCommand command;
  if (const int code = qvbook::prepareKernelPointCommand(args, "tap", 2, &command); code != 0)
    return code;
  const auto epub = pf::cast<QVEpubKernel>(command.kernel);
  if (!epub) {
    // Plain text has no links or pictures to tap.
    std::printf("tap none\n");
    return 0;
  }
  const auto hit = epub->clickOnPage_atPoint(qvbook::pageModel(command.kernel, command.target),
                                             qvbook::pointOfPixel(command.numbers[0],
                                                                  command.numbers[1]));
  if (!hit) {
    std::printf("tap none\n");
    return 0;
  }
  const auto [outline, page] = linkTarget(command.kernel, *hit, command.target.outline);
  std::printf("type %u\n", hit->type());
  std::printf("link %u href \"%s\" fragment \"%s\" -> content file %lld page %lld\n", hit->AType(),
              hit->href().c_str(), hit->tagId().c_str(), static_cast<long long>(outline),
              static_cast<long long>(page));
  const auto& images = hit->images();
  std::printf("image \"%s\" %dx%d\n", hit->imgSrc().c_str(),
              images.empty() ? 0 : images.front()->pixelWidth(),
              images.empty() ? 0 : images.front()->pixelHeight());
  std::printf("text \"%s\"\n", hit->text().c_str());
  const pf::Rect b = hit->bounds();
  const double scale = QVScreenScale();
  std::printf("box %.1f,%.1f,%.1f,%.1f\n", b.origin.x * scale, b.origin.y * scale,
              (b.origin.x + b.size.width) * scale, (b.origin.y + b.size.height) * scale);
  return 0;
}

}  // namespace

QVBOOK_COMMAND("tap",
               "BOOK[:ENTRY] --page N X Y [--size WxH] [--margins L,T,R,B] "
               "[--chars N | --font-size PX] [--font FILE[#INDEX]]",
               "what a tap at a point hits", runTap);
