// Addressing one page of an EPUB or TXT book the way its kernel numbers
// pages, for the commands that draw or touch a page (render, select, tap):
//
//   BOOK --page N         page N (0-based) of the whole book: the pages of the
//                         kernel's content files one after another, in the
//                         order of the table of contents (what `qvbook count`
//                         prints as each entry's start)
//   BOOK:ENTRY --page N   page N of one content file: ENTRY relative to the
//                         book's root, or for a TXT book the chapter number
//
// A content file the table of contents never reaches (a navigation page in
// the reading order, say) has no kernel pages and cannot be addressed.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "engine/base/text_utils.h"
#include "engine/formats/epub_book.h"
#include "kernel/qv_page_model.h"
#include "kernel/qv_kernel.h"
#include "kernel/qv_point_pixel.h"
#include "kernel/qv_txt_kernel.h"
#include "tools/qvbook/book_location.h"
#include "tools/qvbook/kernel_session.h"

namespace qvbook {

struct KernelPage {
  uint32_t outline = 0;  // index into the kernel's outlines
  uint32_t page = 0;     // page inside that content file
  std::string name;      // the content file, for messages
};

// `path` relative to the book's root when it lies below it.
inline std::string relativeToRoot(const std::string& path, const std::string& root) {
  return !root.empty() && path.compare(0, root.size(), root) == 0 ? path.substr(root.size()) : path;
}

// The name of outline `k` in messages: its file relative to the book's root
// (EPUB), "chapter K" (TXT).
inline std::string outlineName(const pf::Ref<QVKernel>& kernel, const std::string& root,
                               uint32_t k) {
  if (pf::cast<QVTxtKernel>(kernel))
    return "chapter " + std::to_string(k);
  const QVOutlineList outlines = kernel->outlines();
  return k < outlines.size() ? relativeToRoot(outlines[k]->documentPath(), root) : "?";
}

// The root the EPUB's content paths start with ("<archive>:" or
// "<folder>/"); empty for a TXT book or a path that is neither an archive
// nor a folder. The kernel has opened the book: only its container is read
// again, not its package and table of contents (a second open of a book of
// hundreds of chapters cost as much as the kernel's own).
inline std::string epubRoot(const pf::Ref<QVKernel>& kernel, const std::string& book) {
  if (pf::cast<QVTxtKernel>(kernel))
    return "";
  CEpubBook epub;
  return epub.openContainer(book.c_str()) == 1 ? epub.bookRoot() : std::string();
}

// The outline whose content is `entry`; nullopt, with the reason printed,
// when there is none.
inline std::optional<uint32_t> outlineOfEntry(const pf::Ref<QVKernel>& kernel,
                                              const BookLocation& location, const std::string& root,
                                              const char* command) {
  const QVOutlineList outlines = kernel->outlines();
  if (pf::cast<QVTxtKernel>(kernel)) {
    char* end = nullptr;
    const long n = std::strtol(location.entry.c_str(), &end, 10);
    if (*end == '\0' && end != location.entry.c_str() && n >= 0 &&
        static_cast<size_t>(n) < outlines.size())
      return static_cast<uint32_t>(n);
    std::fprintf(stderr, "qvbook %s: %s: no chapter %s (the book has %zu)\n", command,
                 location.book.c_str(), location.entry.c_str(), outlines.size());
    return std::nullopt;
  }
  // Content paths are the book's own; the entry is compared with them as a
  // name relative to the root ("./a/../b.xhtml" names "b.xhtml").
  std::string wanted = location.entry;
  normalizePath(wanted);
  for (uint32_t k = 0; k < outlines.size() && !root.empty(); ++k) {
    if (relativeToRoot(outlines[k]->documentPath(), root) == wanted)
      return k;
  }
  std::fprintf(stderr,
               "qvbook %s: %s: %s is not a content file of the table of contents\n", command,
               location.book.c_str(), location.entry.c_str());
  return std::nullopt;
}

// Finds page `page` of the book or of its entry, counting what it needs
// (the whole book with the layout cache, or the one content file). Nullopt,
// with the reason printed, for a page past the end or a failed count.
inline std::optional<KernelPage> locateKernelPage(const pf::Ref<QVKernel>& kernel,
                                                  const BookLocation& location, long page,
                                                  const char* command) {
  constexpr double kWaitSeconds = 3600;
  const std::string root = epubRoot(kernel, location.book);
  if (!location.entry.empty()) {
    const auto k = outlineOfEntry(kernel, location, root, command);
    if (!k)
      return std::nullopt;
    const auto pages = countChapter(kernel, *k, kWaitSeconds);
    if (!pages) {
      std::fprintf(stderr, "qvbook %s: %s could not be counted\n", command, location.entry.c_str());
      return std::nullopt;
    }
    if (page >= static_cast<long>(*pages)) {
      std::fprintf(stderr, "qvbook %s: %s has no page %ld (it has %u)\n", command,
                   location.entry.c_str(), page, *pages);
      return std::nullopt;
    }
    return KernelPage{*k, static_cast<uint32_t>(page), outlineName(kernel, root, *k)};
  }
  // The book's first page needs only itself laid out, as the reading screen
  // opens a book at its start without counting the content file; a file
  // without a page (an empty cover) leaves it to the counts below. A later
  // page of the first content file needs only that file laid out (which
  // drawing it needs anyway): opening a book at its start must not wait for
  // the whole book. Any later page takes the whole-book count, which reads
  // the stored layout cache when there is one.
  if (const QVOutlineList outlines = kernel->outlines(); !outlines.empty()) {
    int32_t firstElement = 0, lastElement = 0;
    if (page == 0 && kernel->getPageStartIndex_endIndex_withPageNumber_inOutline(&firstElement, &lastElement, 0,
                                                                                   outlines[0]))
      return KernelPage{0, 0, outlineName(kernel, root, 0)};
    const auto first = countChapter(kernel, 0, kWaitSeconds);
    if (first && page < static_cast<long>(*first))
      return KernelPage{0, static_cast<uint32_t>(page), outlineName(kernel, root, 0)};
  }
  const CountOutcome count = countWholeBook(kernel, kWaitSeconds);
  if (!count.called || !count.finished) {
    std::fprintf(stderr, "qvbook %s: %s: the pages could not be counted\n", command,
                 location.book.c_str());
    return std::nullopt;
  }
  const QVOutlineList outlines = kernel->outlines();
  long remaining = page;
  for (uint32_t k = 0; k < outlines.size(); ++k) {
    const long pages = outlines[k]->pageCount();
    if (remaining < pages)
      return KernelPage{k, static_cast<uint32_t>(remaining), outlineName(kernel, root, k)};
    remaining -= pages;
  }
  std::fprintf(stderr, "qvbook %s: %s has no page %ld (it has %u)\n", command, location.book.c_str(),
               page, count.total);
  return std::nullopt;
}

// The page model the reading screen hands to the kernel for a page.
inline pf::Ref<QVPlainPage> pageModel(const pf::Ref<QVKernel>& kernel, const KernelPage& page) {
  auto model = pf::make<QVPlainPage>();
  model->setPageNumber(static_cast<int32_t>(page.page));
  const QVOutlineList outlines = kernel->outlines();
  if (page.outline < outlines.size())
    model->setOutline(outlines[page.outline]);
  return model;
}

// Page pixels (what the commands take and print) to the kernel's points and
// back: the main screen's scale.
inline pf::Point pointOfPixel(double x, double y) {
  const double scale = QVScreenScale();
  return pf::Point{x / scale, y / scale};
}

inline void printPixelRects(const std::vector<pf::Rect>& rects) {
  const double scale = QVScreenScale();
  std::printf("rects %zu\n", rects.size());
  for (const pf::Rect& r : rects) {
    std::printf("  %.1f,%.1f,%.1f,%.1f\n", r.origin.x * scale, r.origin.y * scale,
                (r.origin.x + r.size.width) * scale, (r.origin.y + r.size.height) * scale);
  }
}

}  // namespace qvbook
