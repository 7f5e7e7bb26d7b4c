/*
 * Draws pages of a PDF book through its kernel and writes them as PNG files, or just times the
 * drawing. rendersPdf looks at the raw arguments to tell whether they name a PDF; renderPdfPage
 * parses and checks them before any kernel is opened, so a bad command line costs no book load. It
 * draws a single page itself and hands the opened kernel to renderEveryPdfPage for --all. Both
 * accept a page when an image came back and lastDrawResult, asked straight after the draw, reports
 * success.
 */
#include "tools/qvbook/kernel_render.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "kernel/qv_point_pixel.h"
#include "platform/system/screen.h"

namespace {

// The whole text must be a finite number: "3x" leaves a tail at 'x', while "inf", "nan" and an
// overflowing "1e999" fail isfinite. *value is overwritten even when the answer is false.
bool parseNumber(const std::string& text, double* value) {
  char* end = nullptr;
  *value = std::strtod(text.c_str(), &end);
  return !text.empty() && end != nullptr && *end == '\0' && std::isfinite(*value);
}

bool parsePage(const std::string& text, uint32_t* page) {
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
  // strtoull accepts "-1" and wraps it to a huge value, hence the look at the sign. A number too
  // large for it comes back as its maximum, which the 32-bit limit refuses; *page is then left as
  // it was.
  if (text.empty() || text[0] == '-' || end == nullptr || *end != '\0' || v > 0xFFFFFFFFull)
    return false;
  *page = static_cast<uint32_t>(v);
  return true;
}

// Splits at the first 'x', so "640x960" gives 640 and 960, and "640x960x2" fails on the tail of
// its second half. Fractions pass. A refused text may already have changed *size.
bool parseSize(const std::string& text, pf::Size* size) {
  const size_t x = text.find('x');
  return x != std::string::npos && parseNumber(text.substr(0, x), &size->width) &&
         parseNumber(text.substr(x + 1), &size->height) && size->width >= 16 &&
         size->height >= 16 && size->width <= 8192 && size->height <= 8192;
}

// The main screen's size in pixels; 640 x 1136 when there is none.
pf::Size screenPixels() {
  const auto screen = pf::Screen::mainScreen();
  if (!screen)
    return pf::Size{640, 1136};
  // Bounds are in points: 320 x 480 at scale 2 gives 640 x 960 pixels.
  const pf::Rect bounds = screen->bounds();
  return pf::Size{bounds.size.width * screen->scale(), bounds.size.height * screen->scale()};
}

constexpr const char* kUsage =
    "usage: qvbook render BOOK.pdf (--out P.png [--page N] | --all (--out DIR | --null)) "
    "[--size WxH] [--scale S] [--resources DIR]\n";

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}


// `render BOOK.pdf --all`: every page drawn as `render --page N` draws one,
// written as DIR/page-NNNN.png or thrown away (--null), then the drawing's
// time and the process's memory, as the other formats print them.
int renderEveryPdfPage(const pf::Ref<QVPdfKernel>& pdf, const qvbook::KernelOptions& options,
                       pf::Size size, float scale) {
  // renderPdfPage has made sure that exactly one of --out and --null was given, so a missing "out"
  // means the images are dropped.
  const bool null = !options.has("out");
  const std::string folder = options.get("out");
  // Makes the last folder of the path alone, so a missing parent is an error; a folder that
  // already exists is reused.
  if (!null && ::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "qvbook render: cannot make %s\n", folder.c_str());
    return 1;
  }
  const uint32_t pages = pdf->totalPageNumber();
  double drawMs = 0;
  double rssFirst = 0;
  for (uint32_t page = 0; page < pages; ++page) {
    // The clock covers the draw alone; packing and writing the PNG stay out of the time.
    const auto start = qvbook::SessionClock::now();
    const auto image = pdf->imageOfPageNumber_withSize_atScale(page, size, scale);
    drawMs += qvbook::millisecondsSince(start);
    // An image can come back with part of the page missing, so the result is checked too. The
    // first such page ends the run, and pages written before it stay in the folder.
    if (!image || pdf->lastDrawResult() != kPdfDrawOk) {
      std::fprintf(stderr, "qvbook render: %s: page %u did not draw completely\n",
                   options.book.c_str(), page);
      return 1;
    }
    if (!null) {
      const std::string path = qvbook::pageImagePath(folder, page);
      if (!qvbook::writePageImage(*image, path)) {
        std::fprintf(stderr, "qvbook render: cannot write %s\n", path.c_str());
        return 1;
      }
    }
    // Taken once the first page is done, as the base against which the last reading shows growth
    // over the run.
    if (page == 0)
      rssFirst = qvbook::residentMegabytes();
  }
  std::printf("%u pages, drawn in %.1f ms (%.2f ms a page)\n", pages, drawMs,
              pages > 0 ? drawMs / pages : 0.0);
  std::printf("memory: peak RSS %.1f MB; RSS %.1f MB after the first page, %.1f MB after the last\n",
              qvbook::peakMegabytes(), rssFirst, qvbook::residentMegabytes());
  return 0;
}

}  // namespace

namespace qvbook {

bool rendersPdf(const Args& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--all" || arg == "--null")
      continue;  // the two options without a value
    if (arg.compare(0, 2, "--") == 0) {
      ++i;  // its value
      continue;
    }
    // Keeps size() - 4 below from wrapping around on a short name.
    if (arg.size() < 4)
      return false;
    std::string extension = arg.substr(arg.size() - 4);
    for (char& c : extension)
      c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return extension == ".pdf";
  }
  return false;
}

int renderPdfPage(const Args& args) {
  // --all and --null stand alone; the other options are name-value pairs.
  Args pairs;
  bool all = false;
  bool null = false;
  // A repeated --all or --null falls through to the pairs, where parseKernelOptions refuses it as
  // an unknown name.
  for (const std::string& arg : args) {
    if (arg == "--all" && !all)
      all = true;
    else if (arg == "--null" && !null)
      null = true;
    else
      pairs.push_back(arg);
  }
  KernelOptions options;
  // The second test demands exactly one of --out and --null, as it refuses both equal cases.
  // --null also needs --all, and --all excludes --page.
  if (!parseKernelOptions(pairs, {"out", "page", "size", "scale", "resources"}, &options) ||
      options.has("out") == null || (null && !all) || (all && options.has("page"))) {
    return usage();
  }
  uint32_t page = 0;
  // These defaults stay in force unless the matching option is given and parses.
  pf::Size size = screenPixels();
  double scale = 1.0;
  if (options.has("page") && !parsePage(options.get("page"), &page)) {
    refuseArgument("--page", options.get("page"), "expected a whole number, 0 or more");
    return usageError("render");
  }
  if (options.has("size") && !parseSize(options.get("size"), &size)) {
    refuseArgument("--size", options.get("size"), "expected WxH in pixels, each side from 16 to 8192");
    return usageError("render");
  }
  if (options.has("scale") &&
      (!parseNumber(options.get("scale"), &scale) || !(scale > 0 && scale <= 16))) {
    refuseArgument("--scale", options.get("scale"), "expected a number above 0, at most 16");
    return usageError("render");
  }

  const auto kernel = openKernel("render", options);
  if (!kernel)
    return 1;
  // Checked before the cast below so that a password-protected PDF gets its own message from
  // reportUnopened.
  if (!kernelOpened(kernel))
    return reportUnopened("render", options.book, kernel);
  const auto pdf = pf::cast<QVPdfKernel>(kernel);
  if (!pdf) {
    std::fprintf(stderr, "qvbook render: %s: not a PDF book\n", options.book.c_str());
    return 1;
  }
  if (all)
    return renderEveryPdfPage(pdf, options, size, static_cast<float>(scale));
  // Pages count from 0: a book of 10 pages ends at page 9, and 10 is refused here.
  if (page >= pdf->totalPageNumber()) {
    std::fprintf(stderr, "qvbook render: %s: no page %u (the book has %u)\n",
                 options.book.c_str(), page, pdf->totalPageNumber());
    return 1;
  }
  const auto image =
      pdf->imageOfPageNumber_withSize_atScale(page, size, static_cast<float>(scale));
  if (!image) {
    std::fprintf(stderr, "qvbook render: %s: page %u cannot be drawn at %gx%g, scale %g\n",
                 options.book.c_str(), page, size.width, size.height, scale);
    return 1;
  }
  // An incomplete page ends the command before the write, so no file is made from it.
  const int result = pdf->lastDrawResult();
  if (result != kPdfDrawOk) {
    std::fprintf(stderr, "qvbook render: %s: page %u did not draw completely (code %d)\n",
                 options.book.c_str(), page, result);
    return 1;
  }
  const std::string out = options.get("out");
  if (!qvbook::writePageImage(*image, out)) {
    std::fprintf(stderr, "qvbook render: cannot write %s\n", out.c_str());
    return 1;
  }
  // Reports the size of the image actually drawn, not the size asked for.
  std::printf("%s: page %u, %d x %d pixels\n", out.c_str(), page, image->pixelWidth(),
              image->pixelHeight());
  return 0;
}

}  // namespace qvbook
