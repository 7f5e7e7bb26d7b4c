// qvbook info BOOK [--resources DIR]: what the kernel the factory picks makes
// of a book: its kernel, pages and table of contents in numbers. A book that
// cannot be opened (a password-protected PDF among them) fails with the
// reason.
#include <cstdio>

#include "tools/qvbook/kernel_render.h"

namespace {

int runInfo(const qvbook::Args& args) {
  qvbook::KernelOptions options;
  if (!qvbook::parseKernelOptions(args, {"resources"}, &options))
    return qvbook::usageError("info");
  const auto kernel = qvbook::openKernel("info", options);
  if (!kernel)
    return 1;
  if (!qvbook::kernelOpened(kernel))
    return qvbook::reportUnopened("info", options.book, kernel);
  std::printf("kernel: %s\n", kernel->className().c_str());
  std::printf("path: %s\n", kernel->documentPath().c_str());
  std::printf("pages: %u\n", kernel->totalPageNumber());
  if (const auto pdf = pf::cast<QVPdfKernel>(kernel))
    std::printf("password: %s\n", pdf->isNeedPassword() ? "yes" : "no");
  std::printf("chapters: %zu\n", kernel->chapters().size());
  std::printf("outlines: %zu\n", kernel->outlines().size());
  return 0;
}

}  // namespace

QVBOOK_COMMAND("info", "BOOK [--resources DIR]",
               "a book through its kernel: kernel, pages, table of contents in numbers", runInfo);
