// qvbook pdf info|toc|render FILE ...: the PDF layer driven directly, for
// poking at a PDF file before the kernels exist around it.
//
//   qvbook pdf info FILE            page count, password, outline size, page sizes
//   qvbook pdf toc FILE [--depth N] the flattened outline (default depth 2)
//   qvbook pdf render FILE --out P.png [--page N] [--size WxH] [--scale S]
//                                   one page fitted into WxH pixels, times S
// Every subcommand takes --password PW and --resources DIR (the folder that
// holds resources/fonts and resources/cmaps).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kernel/pdf/pdf_api.h"
#include "tools/qvbook/command.h"

namespace {

// The defaults double as "not given": width and height 0 make render use the page's own size, and
// an empty out makes it stop with a usage error. hasPassword keeps an empty password apart from
// none at all.
struct Options {
  std::string verb;
  std::string file;
  std::string password;
  bool hasPassword = false;
  std::string resources;
  std::string out;
  int page = 0;
  int depth = 2;
  double width = 0;
  double height = 0;
  double scale = 1.0;
};

// Succeeds only if the whole text is a number: strtod leaves end at the first character it cannot
// use, so "1.5" passes while "1.5x" and "" fail. The value is written even on failure.
bool parseNumber(const std::string& text, double* value) {
  char* end = nullptr;
  *value = std::strtod(text.c_str(), &end);
  return !text.empty() && end != nullptr && *end == '\0';
}

bool parseInt(const std::string& text, int* value) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  // The limits keep the later cast within int where long is wider. A number too big for long also
  // fails here, since strtol then returns the largest or smallest long.
  if (text.empty() || end == nullptr || *end != '\0' || v < -1000000000L || v > 1000000000L) return false;
  *value = static_cast<int>(v);
  return true;
}

// After the verb and the file, arguments are read in name-value pairs, so a name without a value
// fails. The verb is not checked here, and each option is accepted with whichever verb is given. A
// repeated option keeps its last value.
bool parseOptions(const qvbook::Args& args, Options* o) {
  if (args.size() < 2) return false;
  o->verb = args[0];
  o->file = args[1];
  for (size_t i = 2; i < args.size(); ++i) {
    const std::string& name = args[i];
    if (i + 1 >= args.size()) return false;
    const std::string& value = args[++i];
    if (name == "--password") {
      o->password = value;
      o->hasPassword = true;
    } else if (name == "--resources") {
      o->resources = value;
    } else if (name == "--out") {
      o->out = value;
    } else if (name == "--page") {
      if (!parseInt(value, &o->page)) return false;
    } else if (name == "--depth") {
      if (!parseInt(value, &o->depth)) return false;
    } else if (name == "--scale") {
      // Written as a negated test so that NaN, which strtod accepts, is refused along with zero
      // and negative numbers.
      if (!parseNumber(value, &o->scale) || !(o->scale > 0)) return false;
    } else if (name == "--size") {
      const size_t x = value.find('x');
      if (x == std::string::npos || !parseNumber(value.substr(0, x), &o->width) ||
          !parseNumber(value.substr(x + 1), &o->height) || !(o->width > 0) || !(o->height > 0)) {
        return false;
      }
    } else {
      return false;
    }
  }
  return true;
}

// The page fitted into the target the way the reading screens ask for it:
// whole pixels, the page's proportions kept, by width when the page is at
// least as wide as the target, then times the scale.
bool fitPage(int pageW, int pageH, double targetW, double targetH, double scale, int* w, int* h) {
  // Targets below 1 would be cut to 0 by the casts that follow, and th is a divisor.
  if (pageW <= 0 || pageH <= 0 || targetW < 1 || targetH < 1) return false;
  const double tw = static_cast<unsigned>(targetW);
  const double th = static_cast<unsigned>(targetH);
  const float pageRatio = static_cast<float>(pageW) / static_cast<float>(pageH);
  double fw, fh;
  // A 600 x 800 page in a 300 x 300 target has ratio 0.75, below 1, so the height fills the target
  // and the width becomes 225. An 800 x 600 page takes the other branch: width 300, height 600 *
  // 300 / 800 = 225. With a scale of 2 the first gives 450 x 600.
  if (pageRatio < static_cast<float>(tw / th)) {
    fh = th;
    fw = static_cast<unsigned>(th * pageRatio);
  } else {
    fw = tw;
    fh = static_cast<unsigned>(static_cast<float>(pageH) * static_cast<float>(tw) / pageW);
  }
  fw = static_cast<unsigned>(fw * scale);
  fh = static_cast<unsigned>(fh * scale);
  // The limits are tested after scaling and before the results are stored, so on failure w and h
  // keep the caller's values.
  if (fw < 1 || fh < 1 || fw > kPdfMaxDrawSide || fh > kPdfMaxDrawSide) return false;
  *w = static_cast<int>(fw);
  *h = static_cast<int>(fh);
  return true;
}

// Writes RGBA pixels as a PNG through MuPDF's own writer.
bool savePng(fz_context* ctx, int w, int h, unsigned char* pixels, const char* path) {
  fz_pixmap* pix = nullptr;
  int ok = 1;
  // MuPDF's fz_try is built on setjmp and longjmp; variables changed inside it must be marked with
  // fz_var, or their values after an error are not reliable.
  fz_var(pix);
  fz_var(ok);
  fz_try(ctx) {
    // The pixmap uses the caller's buffer without copying it, at w * 4 bytes a row with alpha, so
    // the buffer must outlive the pixmap. Dropping the pixmap leaves the buffer to the caller.
    pix = fz_new_pixmap_with_data(ctx, fz_device_rgb(ctx), w, h, nullptr, 1, w * 4, pixels);
    fz_save_pixmap_as_png(ctx, pix, path);
  }
  fz_always(ctx) { fz_drop_pixmap(ctx, pix); }
  fz_catch(ctx) { ok = 0; }
  return ok != 0;
}

// Ties the PDF context to a scope, so each early return in the verbs still destroys it. A
// constructor cannot return a failure, so ready_ holds it until open reports it.
class Session {
 public:
  Session() { ready_ = pdf_init(&pdf_, 16u << 20) != nullptr; }
  ~Session() { pdfApiDestroy(&pdf_); }

  // Opens the file; prints why not on stderr.
  bool open(const Options& o) {
    if (!ready_) {
      std::fprintf(stderr, "qvbook pdf: cannot make a MuPDF context\n");
      return false;
    }
    // The resource folder has to be set before the document is opened below; the same folder is
    // passed for both paths.
    if (!o.resources.empty()) {
      pdfApiSetResourcePaths(&pdf_, o.resources.c_str(), o.resources.c_str());
    }
    // A null password means none was given, while --password "" passes an empty string.
    if (pdfApiOpen(&pdf_, o.file.c_str(), o.hasPassword ? o.password.c_str() : nullptr, 10) == 1) {
      return true;
    }
    if (pdfApiNeedsPassword(&pdf_)) {
      std::fprintf(stderr, "%s: password-protected PDF; %s\n", o.file.c_str(),
                   o.hasPassword ? "the password is wrong" : "give it with --password");
    } else {
      std::fprintf(stderr, "%s: cannot open as a PDF\n", o.file.c_str());
    }
    return false;
  }

  // The pointer is borrowed and must not be used after the Session is gone.
  pdf_context_s* pdf() { return &pdf_; }

 private:
  pdf_context_s pdf_;
  bool ready_ = false;
};

int info(const Options& o) {
  Session s;
  if (!s.open(o)) return 1;
  pdf_context_s* pdf = s.pdf();
  std::vector<pdf_outline_entry_s> outline;
  // Passes -1 rather than o.depth, so --depth does not change the count printed by info.
  pdfApiOutline(pdf, -1, &outline);
  std::printf("file: %s\n", pdf->fileName.c_str());
  std::printf("pages: %d\n", pdfApiPageCount(pdf));
  std::printf("password: %s\n", pdfApiNeedsPassword(pdf) ? "yes" : "no");
  std::printf("outline entries: %zu\n", outline.size());
  for (int page = 0; page < pdfApiPageCount(pdf); ++page) {
    // The width and height calls take no page number and report on the selected page, so the
    // selection must come first.
    pdfApiSelectPage(pdf, page);
    std::printf("page %d: %d x %d\n", page, pdfApiPageWidth(pdf), pdfApiPageHeight(pdf));
  }
  return 0;
}

int toc(const Options& o) {
  Session s;
  if (!s.open(o)) return 1;
  std::vector<pdf_outline_entry_s> outline;
  pdfApiOutline(s.pdf(), o.depth, &outline);
  for (size_t i = 0; i < outline.size(); ++i) {
    const auto& e = outline[i];
    // The empty string padded to level * 2 makes the indent: an entry at level 2 is set in by four
    // spaces.
    std::printf("%3zu %*s%s  -> page %d (parent %d)\n", i, e.level * 2, "", e.title.c_str(), e.page,
                e.parent);
  }
  return 0;
}

int render(const Options& o) {
  // Checked before the session starts, so a missing --out fails without opening the book.
  if (o.out.empty()) return qvbook::usageError("pdf");
  Session s;
  if (!s.open(o)) return 1;
  pdf_context_s* pdf = s.pdf();
  // Pages count from 0: a book of 10 pages takes 0 to 9.
  if (o.page < 0 || o.page >= pdfApiPageCount(pdf)) {
    std::fprintf(stderr, "%s: no page %d (the book has %d)\n", o.file.c_str(), o.page,
                 pdfApiPageCount(pdf));
    return 1;
  }
  pdfApiSelectPage(pdf, o.page);
  const int pageW = pdfApiPageWidth(pdf);
  const int pageH = pdfApiPageHeight(pdf);
  int w = 0, h = 0;
  // Without --size the page is its own target, so only the scale changes it: 612 x 792 at scale 2
  // gives 1224 x 1584.
  if (!fitPage(pageW, pageH, o.width > 0 ? o.width : pageW, o.height > 0 ? o.height : pageH, o.scale,
               &w, &h)) {
    std::fprintf(stderr, "%s: page %d (%d x %d) cannot be drawn at that size\n", o.file.c_str(),
                 o.page, pageW, pageH);
    return 1;
  }
  // Four bytes a pixel; the cast comes first so that the product is computed in size_t and not in
  // int.
  std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 4);
  const int result = pdfApiDrawPage(pdf, w, h, 0, 0, w, h, pixels.data());
  // A drawing error does not stop the command: the buffer is still written as PNG, and the exit
  // code is 1 at the end.
  if (result != kPdfDrawOk) {
    std::fprintf(stderr, "%s: page %d drew with code %d\n", o.file.c_str(), o.page, result);
  }
  if (!savePng(pdf->ctx, w, h, pixels.data(), o.out.c_str())) {
    std::fprintf(stderr, "cannot write %s\n", o.out.c_str());
    return 1;
  }
  std::printf("%s: page %d, %d x %d pixels\n", o.out.c_str(), o.page, w, h);
  return result == kPdfDrawOk ? 0 : 1;
}

// The verb is looked at only after the options have parsed, so an unknown verb and a bad option
// both end in the same usage error.
int runPdf(const qvbook::Args& args) {
  Options o;
  if (!parseOptions(args, &o)) return qvbook::usageError("pdf");
  if (o.verb == "info") return info(o);
  if (o.verb == "toc") return toc(o);
  if (o.verb == "render") return render(o);
  return qvbook::usageError("pdf");
}

}  // namespace

QVBOOK_COMMAND("pdf",
               "info|toc|render FILE [--password PW] [--resources DIR] [--depth N] "
               "[--page N] [--size WxH] [--scale S] [--out P.png]",
               "the PDF layer directly: page sizes, outline, one page as PNG", runPdf);
