// qvbook run [BOOK] [--out DIR] [--pages N] [page-style options]: the main
// job. Opens a book (the shipped sample book by default) through the kernel
// factory as the reading screen does, counts its pages in the background
// with the layout cache, draws its first pages on the render queue while the
// count runs, writes them as PNG under DIR/<book name>/page-NNNN.png (pages
// of the whole book, numbered from 0 as every qvbook command numbers them)
// and prints the page counts and timings.
//
// The layout cache and the TXT chapter-list cache go below $QV_HOME, or
// below DIR/home when QV_HOME is not set; a second run of the same book and
// style reads its numbers from there.
#include <cstdio>
#include <string>

#include "kernel/qv_pdf_kernel.h"
#include "tools/qvbook/kernel_session.h"

namespace {

constexpr const char* kDefaultBook = "resources/books/lunyu.epub";
constexpr double kWaitSeconds = 600;

struct RunOptions {
  std::string book = kDefaultBook;
  std::string out = "out";
  int pages = 6;
  qvbook::StyleOptions style;
};

bool parse(const qvbook::Args& args, RunOptions* options) {
  bool bookGiven = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const int taken = qvbook::takeStyleOption(args, i, options->style);
    if (taken < 0)
      return false;
    if (taken > 0)
      continue;
    const std::string& a = args[i];
    if (a == "--out" && i + 1 < args.size()) {
      options->out = args[++i];
    } else if (a == "--pages" && i + 1 < args.size()) {
      long pages = 0;
      if (!qvbook::parseWholeNumber(a, args[i + 1], 1, 10000, &pages))
        return false;
      options->pages = static_cast<int>(pages);
      ++i;
    } else if (a.compare(0, 2, "--") != 0 && !bookGiven) {
      options->book = a;
      bookGiven = true;
    } else {
      return false;
    }
  }
  return qvbook::leavesTextArea(options->style);
}

bool writePage(const pf::Ref<pf::gfx::Image>& image, const std::string& folder, uint32_t page,
               std::string* path) {
  *path = qvbook::pageImagePath(folder, page);
  return image && qvbook::writePageImage(*image, *path);
}

int runPdf(const RunOptions& options, const pf::Ref<QVKernel>& kernel, const std::string& folder,
           qvbook::SessionClock::time_point opened) {
  const uint32_t total = kernel->totalPageNumber();
  std::printf("pages: %u (a PDF book numbers its own pages)\n", total);
  const uint32_t wanted = std::min<uint32_t>(total, static_cast<uint32_t>(options.pages));
  int written = 0;
  for (uint32_t page = 0; page < wanted; ++page) {
    const auto start = qvbook::SessionClock::now();
    const auto image = qvbook::renderOnQueue(kernel, page, 0, kWaitSeconds);
    const double drawn = qvbook::millisecondsSince(start);
    std::string path;
    if (!writePage(image, folder, page, &path)) {
      std::fprintf(stderr, "qvbook run: page %u was not drawn\n", page);
      continue;
    }
    ++written;
    std::printf("page %u -> %s (drawn in %.1f ms)\n", page, path.c_str(), drawn);
    if (page == 0)
      std::printf("first page drawn %.1f ms after opening began\n",
                  qvbook::millisecondsSince(opened));
  }
  return written > 0 ? 0 : 1;
}

int runReflowable(const RunOptions& options, const pf::Ref<QVKernel>& kernel,
                  const pf::Ref<QVPageStyle>& style, const std::string& folder,
                  qvbook::SessionClock::time_point opened) {
  const QVOutlineList outlines = kernel->outlines();
  const QVOutlineList chapters = kernel->chapters();
  std::printf("table of contents: %zu entries, %zu content files (%.1f ms after opening began)\n",
              chapters.size(), outlines.size(), qvbook::millisecondsSince(opened));
  if (outlines.empty()) {
    std::fprintf(stderr, "qvbook run: %s: the book cannot be opened\n", options.book.c_str());
    return 1;
  }
  const qvbook::LayoutCacheBefore before;

  // The count runs in the background while the first pages are drawn, as in
  // the reader: each content file about to be shown is counted ahead of it.
  auto count = std::make_shared<qvbook::CountOutcome>();
  qvbook::startWholeBookCount(kernel, count);

  int written = 0;
  uint32_t pagesBefore = 0;  // pages of the content files before this one
  for (uint32_t k = 0; k < outlines.size() && written < options.pages; ++k) {
    const auto chapterStart = qvbook::SessionClock::now();
    const auto pages = qvbook::countChapter(kernel, k, kWaitSeconds);
    if (!pages) {
      std::fprintf(stderr, "qvbook run: content file %u could not be counted\n", k);
      continue;
    }
    std::printf("content file %u (%s): %u page%s, counted in %.1f ms\n", k,
                outlines[k]->text().empty() ? pf::path::lastComponent(outlines[k]->documentPath()).c_str()
                                            : outlines[k]->text().c_str(),
                *pages, *pages == 1 ? "" : "s", qvbook::millisecondsSince(chapterStart));
    for (uint32_t p = 0; p < *pages && written < options.pages; ++p) {
      const auto start = qvbook::SessionClock::now();
      const auto image = qvbook::renderOnQueue(kernel, p, k, kWaitSeconds);
      const double drawn = qvbook::millisecondsSince(start);
      std::string path;
      if (!writePage(image, folder, pagesBefore + p, &path)) {
        std::fprintf(stderr, "qvbook run: page %u of content file %u was not drawn\n", p, k);
        continue;
      }
      ++written;
      std::printf("page %u (content file %u, page %u) -> %s (drawn in %.1f ms)\n",
                  pagesBefore + p, k, p, path.c_str(), drawn);
      if (written == 1)
        std::printf("first page drawn %.1f ms after opening began\n",
                    qvbook::millisecondsSince(opened));
    }
    pagesBefore += *pages;
  }

  pf::MainLoop::main().runUntil([count] { return count->called; }, kWaitSeconds);
  if (!count->called || !count->finished) {
    std::fprintf(stderr, "qvbook run: the whole-book count did not finish\n");
    return 1;
  }
  // The layout cache is built and written after the count's completion.
  pf::MainLoop::main().settle(kWaitSeconds);
  std::printf("whole book: %u pages, counted in %.1f ms in the background (layout cache %s)\n",
              count->total, count->milliseconds, before.outcome(options.book, style));
  for (const auto& entry : chapters) {
    std::printf("  %4u  %*s%s%s\n", entry->startPageCount(),
                static_cast<int>(std::min<uint32_t>(entry->level(), 8) * 2), "",
                entry->text().c_str(), entry->isExist() ? "" : "  (missing)");
  }
  return written > 0 ? 0 : 1;
}

int runMain(const qvbook::Args& args) {
  RunOptions options;
  if (!parse(args, &options))
    return qvbook::usageError("run");
  if (!qvbook::prepareHome(options.out + "/home", "run"))
    return 1;
  const auto style = qvbook::installPageStyle(options.style, "run");
  if (!style)
    return 1;
  const std::string folder = options.out + "/" + qvbook::bookStem(options.book);
  if (!pf::FileManager::createDirectory(folder, true)) {
    std::fprintf(stderr, "qvbook run: cannot make %s\n", folder.c_str());
    return 1;
  }

  const auto opened = qvbook::SessionClock::now();
  const auto kernel = qvbook::openThroughFactory(options.book, "run");
  if (!kernel)
    return 1;
  std::printf("book: %s (%s), opened in %.1f ms\n", options.book.c_str(),
              kernel->className().c_str(), qvbook::millisecondsSince(opened));
  std::printf("home: %s\n", pf::Sandbox::home().c_str());
  int status = 0;
  if (pf::cast<QVPdfKernel>(kernel)) {
    status = runPdf(options, kernel, folder, opened);
  } else {
    std::printf("page style: %s\n", qvbook::describeStyle(style).c_str());
    status = runReflowable(options, kernel, style, folder, opened);
  }
  kernel->cancel();
  pf::MainLoop::main().settle(kWaitSeconds);
  return status;
}

}  // namespace

QVBOOK_COMMAND("run", "[BOOK] [--out DIR] [--pages N] [--size WxH] [--margins L,T,R,B] "
                      "[--chars N | --font-size PX] [--font FILE[#INDEX]]",
               "the main job: open a book through its kernel, count its pages, draw the first "
               "ones as PNG",
               runMain);
