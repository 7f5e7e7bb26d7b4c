// qvbook render BOOK[:ENTRY] --page N (--out page.png | --null) [page-style
// options]: one page drawn by the book's kernel, as the reading screen shows
// it, written as PNG, or drawn and thrown away (to time it without the PNG
// encoding; the time from the start of the session to the pixels is
// printed). Pages are numbered as the kernel numbers them
// (kernel_page.h); the page-style options are those of the kernel sessions
// (kernel_session.h), --size being the page image in pixels.
//
// qvbook render BOOK --all (--out DIR | --null): the whole book counted
// (with the layout cache below $QV_HOME), then every page drawn, written as
// DIR/page-NNNN.png, or drawn and thrown away to time the
// drawing alone. Pages are numbered from 0 through the whole book, as
// `--page N` takes them. Prints the count's and the drawing's times and the
// process's memory: its peak, and its resident size after the first and
// after the last page drawn (what drawing a whole book adds).
//
// PDF books go to their kernel with options of their own, --all and --null
// among them (kernel_render.h).
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>

#include "tools/qvbook/kernel_page.h"
#include "tools/qvbook/kernel_render.h"

namespace {

constexpr double kWaitSeconds = 3600;

struct RenderOptions {
  qvbook::StyleOptions style;
  std::string bookArg;  // BOOK or BOOK:ENTRY as given
  std::string out;
  long page = -1;
  bool all = false;
  bool null = false;
};

bool parse(const qvbook::Args& args, RenderOptions* o) {
  for (size_t i = 0; i < args.size(); ++i) {
    const int taken = qvbook::takeStyleOption(args, i, o->style);
    if (taken < 0)
      return false;
    if (taken > 0)
      continue;
    if (args[i] == "--page" && i + 1 < args.size()) {
      if (!qvbook::parseWholeNumber(args[i], args[i + 1], 0, LONG_MAX, &o->page))
        return false;
      ++i;
    } else if (args[i] == "--out" && i + 1 < args.size()) {
      o->out = args[++i];
    } else if (args[i] == "--all") {
      o->all = true;
    } else if (args[i] == "--null") {
      o->null = true;
    } else if (o->bookArg.empty() && args[i].compare(0, 2, "--") != 0) {
      o->bookArg = args[i];
    } else {
      return false;
    }
  }
  if (o->bookArg.empty() || !qvbook::leavesTextArea(o->style))
    return false;
  // Both --all and one page want exactly one of --out and --null.
  return o->out.empty() == o->null && (o->all || o->page >= 0);
}

int renderAll(const pf::Ref<QVKernel>& kernel, const RenderOptions& options) {
  if (!options.null && ::mkdir(options.out.c_str(), 0755) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "qvbook render: cannot make %s\n", options.out.c_str());
    return 1;
  }
  const qvbook::CountOutcome count = qvbook::countWholeBook(kernel, kWaitSeconds);
  if (!count.called || !count.finished) {
    std::fprintf(stderr, "qvbook render: %s: the pages could not be counted\n",
                 options.bookArg.c_str());
    return 1;
  }
  const QVOutlineList outlines = kernel->outlines();
  uint32_t drawn = 0;
  double drawMs = 0;
  double rssFirst = 0;
  for (uint32_t k = 0; k < outlines.size(); ++k) {
    for (uint32_t p = 0; p < outlines[k]->pageCount(); ++p) {
      const auto start = qvbook::SessionClock::now();
      const auto image = kernel->imageOfPageNumber_inChapterNumber(p, k);
      drawMs += qvbook::millisecondsSince(start);
      if (!image) {
        std::fprintf(stderr, "qvbook render: content file %u page %u: not drawn\n", k, p);
        return 1;
      }
      if (!options.null) {
        const std::string path = qvbook::pageImagePath(options.out, drawn);
        if (!qvbook::writePageImage(*image, path)) {
          std::fprintf(stderr, "qvbook render: cannot write %s\n", path.c_str());
          return 1;
        }
      }
      if (drawn++ == 0)
        rssFirst = qvbook::residentMegabytes();
    }
  }
  const double rssLast = qvbook::residentMegabytes();
  std::printf("%u pages, counted in %.1f ms, drawn in %.1f ms (%.2f ms a page)\n", drawn,
              count.milliseconds, drawMs, drawn > 0 ? drawMs / drawn : 0.0);
  std::printf("memory: peak RSS %.1f MB; RSS %.1f MB after the first page, %.1f MB after the last\n",
              qvbook::peakMegabytes(), rssFirst, rssLast);
  return 0;
}

int runRender(const qvbook::Args& args) {
  if (qvbook::rendersPdf(args))
    return qvbook::renderPdfPage(args);
  RenderOptions options;
  if (!parse(args, &options))
    return qvbook::usageError("render");
  const qvbook::BookLocation location = qvbook::splitBookLocation(options.bookArg);
  if (options.all && !location.entry.empty())
    return qvbook::usageError("render");
  const auto start = qvbook::SessionClock::now();
  const double cpuStart = qvbook::processCpuMilliseconds();
  if (!qvbook::startTypesetSession(options.style, "render"))
    return 1;
  const auto kernel = qvbook::openThroughFactory(location.book, "render", true);
  if (!kernel)
    return 1;
  if (!qvbook::kernelOpened(kernel))
    return qvbook::reportUnopened("render", location.book, kernel);
  if (options.all)
    return renderAll(kernel, options);

  const auto page = qvbook::locateKernelPage(kernel, location, options.page, "render");
  if (!page)
    return 1;
  const auto image = kernel->imageOfPageNumber_inChapterNumber(page->page, page->outline);
  if (!image) {
    std::fprintf(stderr, "qvbook render: %s page %u: not drawn\n", page->name.c_str(), page->page);
    return 1;
  }
  if (options.null) {
    // What a reader waits for: from the session's start to the pixels (what
    // is left in the background, a chapter list being stored, comes after).
    const double ms = qvbook::millisecondsSince(start);
    const double cpuMs = qvbook::processCpuMilliseconds() - cpuStart;
    std::printf("%s page %u drawn\n", page->name.c_str(), page->page);
    std::printf("time to the pixels: %.1f ms (CPU %.1f ms)\n", ms, cpuMs);
    return 0;
  }
  if (!qvbook::writePageImage(*image, options.out)) {
    std::fprintf(stderr, "qvbook render: cannot write %s\n", options.out.c_str());
    return 1;
  }
  std::printf("%s page %u -> %s\n", page->name.c_str(), page->page, options.out.c_str());
  return 0;
}

}  // namespace

QVBOOK_COMMAND("render",
               "BOOK[:ENTRY] (--page N | --all) (--out PNG|DIR | --null) [--size WxH] "
               "[--margins L,T,R,B] [--chars N | --font-size PX] [--font FILE[#INDEX]]; "
               "BOOK.pdf (--out PNG [--page N] | --all (--out DIR | --null)) [--size WxH] [--scale S] "
               "[--resources DIR]",
               "draw pages of a book through its kernel as PNG", runRender);
