// qvbook info BOOK [--resources DIR]: what the kernel the factory picks makes
// of a book: its kernel, pages and table of contents in numbers. A book that
// cannot be opened (a password-protected PDF among them) fails with the
// reason. EPUB and TXT books are counted as the reader counts them, on its
// default page (see kernel_session.h), with the layout cache and the TXT
// chapter-list cache below $QV_HOME.
#include <cstdio>

#include "tools/qvbook/kernel_render.h"
#include "tools/qvbook/kernel_session.h"

namespace {

int runInfo(const qvbook::Args& args) {
  qvbook::KernelOptions options;
  if (!qvbook::parseKernelOptions(args, {"resources"}, &options))
    return qvbook::usageError("info");
  bool isDirectory = false;
  const bool exists = pf::FileManager::fileExists(options.book, &isDirectory);
  const auto kind = QVKernel::documentKindForPath(options.book, isDirectory);
  const bool typeset = exists && kind && *kind != QVKernel::DocumentKind::Pdf;
  if (typeset) {
    if (!qvbook::startTypesetSession(qvbook::StyleOptions(), "info"))
      return 1;
  }
  if (options.has("resources"))
    QVPdfKernel::setResourcePath(options.get("resources"));
  // As count opens it: a TXT book's chapter list comes from its cache, and
  // the process waits at exit for what the count files in the background,
  // so the next run finds its chapters and pages without reading the book.
  const auto kernel = qvbook::openThroughFactory(options.book, "info");
  if (!kernel)
    return 1;
  if (!qvbook::kernelOpened(kernel))
    return qvbook::reportUnopened("info", options.book, kernel);
  uint32_t pages = kernel->totalPageNumber();
  if (typeset) {
    const auto count = qvbook::countWholeBook(kernel, 3600);
    if (!count.called || !count.finished) {
      std::fprintf(stderr, "qvbook info: %s: the pages could not be counted\n",
                   options.book.c_str());
      return 1;
    }
    pages = count.total;
  }
  std::printf("kernel: %s\n", kernel->className().c_str());
  std::printf("path: %s\n", kernel->documentPath().c_str());
  std::printf("pages: %u\n", pages);
  if (const auto pdf = pf::cast<QVPdfKernel>(kernel))
    std::printf("password: %s\n", pdf->isNeedPassword() ? "yes" : "no");
  std::printf("chapters: %zu\n", kernel->chapters().size());
  std::printf("outlines: %zu\n", kernel->outlines().size());
  return 0;
}

}  // namespace

QVBOOK_COMMAND("info", "BOOK [--resources DIR]",
               "a book through its kernel: kernel, pages, table of contents in numbers", runInfo);
