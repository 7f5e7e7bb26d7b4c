// qvbook toc BOOK [--resources DIR]: the table of contents as the kernel the
// factory picks lists it, one entry a line, indented by level. PDF entries
// name the page they lead to; entries of other books name their content file
// and anchor.
#include <algorithm>
#include <cstdio>
#include <string>

#include "kernel/qv_txt_kernel.h"
#include "platform/system/sandbox.h"
#include "tools/qvbook/kernel_render.h"

namespace {

int runToc(const qvbook::Args& args) {
  qvbook::KernelOptions options;
  if (!qvbook::parseKernelOptions(args, {"resources"}, &options))
    return qvbook::usageError("toc");
  const auto kernel = qvbook::openKernel("toc", options);
  if (!kernel)
    return 1;
  // A TXT book's chapters come from the chapter-list cache below $QV_HOME
  // when it holds them, as the reading screen takes them.
  if (const auto txt = pf::cast<QVTxtKernel>(kernel)) {
    pf::Sandbox::createFolders();
    txt->outlinesUsingChapterListCache();
  }
  if (!qvbook::kernelOpened(kernel))
    return qvbook::reportUnopened("toc", options.book, kernel);
  const bool pdf = pf::cast<QVPdfKernel>(kernel) != nullptr;
  const QVOutlineList entries = kernel->chapters();
  for (size_t i = 0; i < entries.size(); ++i) {
    const QVOutline& e = *entries[i];
    // Levels come from the book; keep a hostile one from padding for ever.
    const int indent = static_cast<int>(std::min<uint32_t>(e.level(), 16)) * 2;
    std::string target;
    if (pdf) {
      target = "page " + std::to_string(e.pageNumber());
    } else {
      target = e.documentPath();
      if (!e.anchorLabel().empty())
        target += "#" + e.anchorLabel();
    }
    std::printf("%3zu %*s%s  -> %s\n", i, indent, "", e.text().c_str(), target.c_str());
  }
  return 0;
}

}  // namespace

QVBOOK_COMMAND("toc", "BOOK [--resources DIR]",
               "a book's table of contents through its kernel", runToc);
