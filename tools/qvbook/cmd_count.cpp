// qvbook count BOOK [--chapter K] [page-style options]: the pages of a book as
// its kernel counts them for the reading screen: the whole-book count on the
// pagination queue, with the layout cache below $QV_HOME (a second count of
// the same book and style reads it), then every table-of-contents entry with
// its first page in the book, the pages of its content file and the page of
// its anchor, and the outlines of files no entry names. With --chapter K only outline K is counted, as the screen asks
// for the chapter it is about to show.
#include <climits>
#include <cstdio>
#include <set>
#include <string>

#include "kernel/qv_pdf_kernel.h"
#include "tools/qvbook/kernel_session.h"

namespace {

constexpr double kWaitSeconds = 3600;

int runCount(const qvbook::Args& args) {
  std::string book;
  long chapter = -1;
  qvbook::StyleOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    const int taken = qvbook::takeStyleOption(args, i, options);
    if (taken < 0)
      return qvbook::usageError("count");
    if (taken > 0)
      continue;
    if (args[i] == "--chapter" && i + 1 < args.size()) {
      if (!qvbook::parseWholeNumber(args[i], args[i + 1], 0, LONG_MAX, &chapter))
        return qvbook::usageError("count");
      ++i;
    } else if (args[i].compare(0, 2, "--") != 0 && book.empty()) {
      book = args[i];
    } else {
      return qvbook::usageError("count");
    }
  }
  if (book.empty() || !qvbook::leavesTextArea(options))
    return qvbook::usageError("count");
  const auto style = qvbook::startTypesetSession(options, "count");
  if (!style)
    return 1;
  const auto kernel = qvbook::openThroughFactory(book, "count");
  if (!kernel)
    return 1;
  std::printf("book: %s (%s)\n", book.c_str(), kernel->className().c_str());
  if (pf::cast<QVPdfKernel>(kernel)) {
    std::printf("pages: %u (a PDF book numbers its own pages)\n", kernel->totalPageNumber());
    return kernel->totalPageNumber() > 0 ? 0 : 1;
  }
  const QVOutlineList outlines = kernel->outlines();
  if (outlines.empty()) {
    std::fprintf(stderr, "qvbook count: %s: the book cannot be opened\n", book.c_str());
    return 1;
  }
  std::printf("page style: %s\n", qvbook::describeStyle(style).c_str());

  if (chapter >= 0) {
    if (static_cast<size_t>(chapter) >= outlines.size()) {
      std::fprintf(stderr, "qvbook count: no content file %ld (the book has %zu)\n", chapter,
                   outlines.size());
      return 1;
    }
    const auto start = qvbook::SessionClock::now();
    const auto pages = qvbook::countChapter(kernel, static_cast<uint32_t>(chapter), kWaitSeconds);
    if (!pages) {
      std::fprintf(stderr, "qvbook count: content file %ld could not be counted\n", chapter);
      return 1;
    }
    std::printf("content file %ld: %u pages (%.1f ms)\n", chapter, *pages,
                qvbook::millisecondsSince(start));
    return 0;
  }

  const qvbook::LayoutCacheBefore before;
  const auto count = qvbook::countWholeBook(kernel, kWaitSeconds);
  if (!count.called || !count.finished) {
    std::fprintf(stderr, "qvbook count: the count did not finish\n");
    return 1;
  }
  // The count writes its layout cache after handing over the total.
  pf::MainLoop::main().settle(kWaitSeconds);
  std::printf("pages: %u (counted in %.1f ms; layout cache %s)\n", count.total,
              count.milliseconds, before.outcome(book, style));
  std::printf("%5s %6s %6s %5s %7s  %s\n", "entry", "start", "pages", "page", "outline", "title");
  const QVOutlineList chapters = kernel->chapters();
  for (size_t i = 0; i < chapters.size(); ++i) {
    const QVOutline& e = *chapters[i];
    std::printf("%5zu %6u %6u %5u %7u  %s%s\n", i, e.startPageCount(), e.pageCount(), e.pageIndex(),
                e.outlineIndex(), e.text().c_str(), e.isExist() ? "" : " (missing)");
  }
  // Files of the reading order that no entry names have outlines of their own.
  std::set<const QVOutline*> listed;
  for (const auto& entry : chapters)
    listed.insert(entry.get());
  for (size_t k = 0; k < outlines.size(); ++k) {
    const QVOutline& o = *outlines[k];
    if (listed.count(&o) == 0) {
      std::printf("%5s %6u %6u %5s %7zu  %s (no entry: %s)\n", "-", o.startPageCount(),
                  o.pageCount(), "-", k, o.text().c_str(), o.documentPath().c_str());
    }
  }
  return 0;
}

}  // namespace

QVBOOK_COMMAND("count", "BOOK [--chapter K] [--size WxH] [--margins L,T,R,B] "
                        "[--chars N | --font-size PX] [--font FILE[#INDEX]]",
               "a book's pages as its kernel counts them, with the layout cache", runCount);
