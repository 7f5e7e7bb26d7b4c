// `qvbook render` for PDF books: a page drawn by the PDF kernel, fitted into
// the asked size the way the reading screens ask for it, written as a PNG.
//
//   qvbook render BOOK --out P.png [--page N] [--size WxH] [--scale S]
//                      [--resources DIR]
//   qvbook render BOOK --all (--out DIR | --null) [--size WxH] [--scale S]
//                      [--resources DIR]
//
// --all draws every page the same way, written as DIR/page-NNNN.png or
// drawn and thrown away (--null, to time the drawing alone), and prints the
// drawing's time and the process's memory as `render --all` does for the
// other formats.
//
// --size is in pixels (default: the main screen's, 640x1136); --scale
// multiplies the fitted size (default 1); --resources names the resources
// folder whose fonts/ the PDF layer may read (the application's resources
// folder by default). Non-embedded CJK fonts are drawn with the system's Noto
// CJK faces.
//
// Also the pieces the kernel-based commands share (info, toc, render): the
// book anywhere among "--name value" pairs, opening through the factory and
// telling an opened book from one that could not be.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>

#include "kernel/kernel_classes.h"
#include "kernel/qv_kernel.h"
#include "kernel/qv_pdf_kernel.h"
#include "tools/qvbook/command.h"
#include "tools/qvbook/kernel_session.h"

namespace qvbook {

struct KernelOptions {
  std::string book;
  std::map<std::string, std::string> values;  // by name, without the dashes

  bool has(const std::string& name) const { return values.count(name) != 0; }
  std::string get(const std::string& name, const std::string& otherwise = "") const {
    const auto it = values.find(name);
    return it == values.end() ? otherwise : it->second;
  }
};

// The book is the one argument that is not an option (anywhere on the line);
// options are "--name value" pairs. False for a missing or second book, an
// unknown name, a name without its value or a name given twice.
inline bool parseKernelOptions(const Args& args, std::initializer_list<const char*> names,
                               KernelOptions* out) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.compare(0, 2, "--") != 0) {
      if (arg.empty() || !out->book.empty())
        return false;
      out->book = arg;
      continue;
    }
    if (arg.size() < 3 || i + 1 >= args.size())
      return false;
    const std::string name = arg.substr(2);
    bool known = false;
    for (const char* n : names)
      known = known || name == n;
    if (!known || out->has(name))
      return false;
    out->values[name] = args[++i];
  }
  return !out->book.empty();
}

// The kernel the factory makes for the book, with the PDF resource folder set
// first when one was given. Null, with the reason on stderr, when the factory
// has none for it.
inline pf::Ref<QVKernel> openKernel(const char* command, const KernelOptions& options) {
  if (options.has("resources"))
    QVPdfKernel::setResourcePath(options.get("resources"));
  return kernelFromFactory(command, options.book);
}

// For a kernel whose load is known to have failed: a password-protected PDF
// says so, anything else is a book that cannot be opened. Returns 1.
inline int reportUnopened(const char* command, const std::string& book,
                          const pf::Ref<QVKernel>& kernel) {
  const auto pdf = pf::cast<QVPdfKernel>(kernel);
  if (pdf && pdf->isNeedPassword()) {
    std::fprintf(stderr,
                 "qvbook %s: %s: the book is password-protected; such books cannot be opened\n",
                 command, book.c_str());
  } else {
    std::fprintf(stderr, "qvbook %s: %s: the book cannot be opened\n", command, book.c_str());
  }
  return 1;
}

// Whether the kernel holds an opened book. A PDF kernel knows its pages as
// soon as the book opens (a PDF without pages is refused); the other kernels
// count pages later, so their table of contents stands in.
inline bool kernelOpened(const pf::Ref<QVKernel>& kernel) {
  if (pf::cast<QVPdfKernel>(kernel))
    return kernel->totalPageNumber() > 0;
  return !kernel->chapters().empty() || !kernel->outlines().empty();
}

// Whether the render command's arguments name a PDF book (a ".pdf" file, in
// any case), which renderPdfPage draws.
bool rendersPdf(const Args& args);

// `args` are the render command's arguments. Returns the process exit code:
// 0 drawn and written, 1 failure, 2 bad usage.
int renderPdfPage(const Args& args);

}  // namespace qvbook
