// qvbook render BOOK[:ENTRY] --page N --out page.png [style options]: one
// page drawn as the reader shows it, written as PNG. With an entry N is the
// page of that content file; without, pages are counted across the whole
// book in reading order (0-based). --size is the page image in pixels.
//
// qvbook render BOOK --all (--out DIR | --null): every page of the book,
// written as DIR/<file number>-<page>.png, or drawn and thrown away to time
// the drawing alone.
#include <cairo.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/base/engine_records.h"
#include "tools/qvbook/book_pages.h"
#include "tools/qvbook/kernel_render.h"

namespace {

struct PageBuffer {
  PageBuffer(int w, int h) : pixels(static_cast<size_t>(w) * static_cast<size_t>(h), 0) {
    surface.width = w;
    surface.height = h;
    surface.format = kQVSurfaceOpaque32;
    surface.resolution = 132;
    surface.pixels = pixels.data();
    context.surface = &surface;
    context.clipBox = {0.0, 0.0, static_cast<double>(w), static_cast<double>(h)};
  }
  std::vector<uint32_t> pixels;
  __QV_SURFACE surface;
  RenderContext context;
};

// Fills the buffer with the page colour and draws the page on it, as the
// kernels do. 0 when drawn.
int drawOne(const qv_shared_ptr<Reader>& reader, const std::string& path, int32_t page,
            PageBuffer& buffer) {
  const uint32_t background =
      static_cast<uint32_t>(Application::instance()->pageStyle()->backgroundColor()) & 0xFFFFFF;
  std::fill(buffer.pixels.begin(), buffer.pixels.end(), 0xFF000000u | background);
  CEBookParams params(path.c_str(), EBookTypeEpub);
  params.pageIndex = page;
  return Application::instance()->bookRender()->drawPage(reader, &buffer.context, &params, page);
}

bool writePng(const PageBuffer& buffer, const std::string& path) {
  cairo_surface_t* image = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(buffer.pixels.data())),
      CAIRO_FORMAT_RGB24, buffer.surface.width, buffer.surface.height, buffer.surface.width * 4);
  const bool ok = cairo_surface_write_to_png(image, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(image);
  return ok;
}

int runRender(const qvbook::Args& args) {
  if (rendersThroughKernel(args)) {
    return renderThroughKernel(args);
  }
  qvbook::PageOptions options;
  std::string spec;
  std::string out;
  long page = -1;
  bool all = false;
  bool null = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const int taken = qvbook::takePageOption(args, i, options);
    if (taken < 0) return qvbook::usageError("render");
    if (taken > 0) continue;
    if (args[i] == "--page" && i + 1 < args.size()) {
      char* end = nullptr;
      page = std::strtol(args[++i].c_str(), &end, 10);
      if (*end != '\0' || page < 0) return qvbook::usageError("render");
    } else if (args[i] == "--out" && i + 1 < args.size()) {
      out = args[++i];
    } else if (args[i] == "--all") {
      all = true;
    } else if (args[i] == "--null") {
      null = true;
    } else if (spec.empty() && args[i].rfind("--", 0) != 0) {
      spec = args[i];
    } else {
      return qvbook::usageError("render");
    }
  }
  if (spec.empty() || (all ? (out.empty() == !null) : (page < 0 || out.empty() || null))) {
    return qvbook::usageError("render");
  }
  if (!qvbook::setUpEngine(options, "render")) return 1;
  qvbook::BookSource source;
  if (!qvbook::openBookSource(spec, source, "render")) return 1;
  PageBuffer buffer(options.width, options.height);

  if (all) {
    if (!null) ::mkdir(out.c_str(), 0755);
    int drawn = 0;
    double layoutMs = 0.0;
    double drawMs = 0.0;
    for (size_t f = 0; f < source.files.size(); ++f) {
      const qvbook::ContentFile& file = source.files[f];
      auto t0 = std::chrono::steady_clock::now();
      qv_shared_ptr<Reader> reader = qvbook::layOutFile(source, file, false);
      auto t1 = std::chrono::steady_clock::now();
      layoutMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
      if (reader.get() == nullptr) {
        std::fprintf(stderr, "qvbook render: %s: cannot read\n", file.name.c_str());
        return 1;
      }
      for (int32_t p = 0; p < reader->pageCount(); ++p) {
        t0 = std::chrono::steady_clock::now();
        if (drawOne(reader, file.path, p, buffer) != 0) {
          std::fprintf(stderr, "qvbook render: %s page %d: not drawn\n", file.name.c_str(), p);
          return 1;
        }
        drawMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        if (!null) {
          char name[64];
          std::snprintf(name, sizeof name, "/%03zu-%04d.png", f, p);
          if (!writePng(buffer, out + name)) {
            std::fprintf(stderr, "qvbook render: cannot write %s%s\n", out.c_str(), name);
            return 1;
          }
        }
        ++drawn;
      }
    }
    std::printf("%d pages, layout %.1f ms, drawing %.1f ms (%.2f ms a page)\n", drawn, layoutMs,
                drawMs, drawn > 0 ? drawMs / drawn : 0.0);
    return 0;
  }

  long remaining = page;
  for (const qvbook::ContentFile& file : source.files) {
    qv_shared_ptr<Reader> reader = qvbook::layOutFile(source, file, false);
    if (reader.get() == nullptr) {
      std::fprintf(stderr, "qvbook render: %s: cannot read\n", file.name.c_str());
      return 1;
    }
    if (remaining >= reader->pageCount()) {
      remaining -= reader->pageCount();
      continue;
    }
    if (drawOne(reader, file.path, static_cast<int32_t>(remaining), buffer) != 0) {
      std::fprintf(stderr, "qvbook render: %s page %ld: not drawn\n", file.name.c_str(), remaining);
      return 1;
    }
    if (!writePng(buffer, out)) {
      std::fprintf(stderr, "qvbook render: cannot write %s\n", out.c_str());
      return 1;
    }
    std::printf("%s page %ld -> %s\n", file.name.c_str(), remaining, out.c_str());
    return 0;
  }
  std::fprintf(stderr, "qvbook render: %s has no page %ld\n", spec.c_str(), page);
  return 1;
}

}  // namespace

QVBOOK_COMMAND("render",
               "BOOK[:ENTRY] (--page N --out PNG | --all (--out DIR | --null)) [--size WxH] "
               "[--margins L,T,R,B] [--chars N] [--font FILE[#INDEX]]",
               "draw pages of a book as PNG", runRender);
