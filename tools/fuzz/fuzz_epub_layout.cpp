// An EPUB book through the engine interface, as a reading screen uses it:
// opened, every spine file (up to kMaxSpineFiles) parsed, styled and laid
// out into pages, its first three pages drawn into a small pixel buffer,
// and the anchors of its table of contents looked up.
//
// The input has fuzz_epub's form: an archive ("PK..."), or the book's files
// as parts ("@@ OEBPS/ch1.xhtml" on a line, then the file's bytes; a name
// starting with '~' is deflated).
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/engine_records.h"
#include "engine/base/zl_file.h"
#include "engine/base/zl_zip_entry_cache.h"
#include "engine/document/page_style.h"
#include "engine/interface/application.h"
#include "engine/interface/engine_interface.h"
#include "engine/render/font_locator.h"
#include "engine/render/output_types.h"
#include "tools/fuzz/fuzz_support.h"

namespace {

constexpr size_t kMaxSpineFiles = 4;
constexpr int32_t kDrawnPages = 3;
constexpr size_t kMaxAnchors = 8;
constexpr int kWidth = 320;
constexpr int kHeight = 480;

CEpubInterface* epub() { return CEpubInterface::instance(); }

void setPageStyle() {
  PageStyle* style = Application::instance()->pageStyle();
  style->setPageWidth(kWidth);
  style->setPageHeight(kHeight);
  style->setCharsPerLine(15);
  style->setMarginTop(12);
  style->setMarginBottom(12);
  style->setMarginSide(10);
  // A book of our own producer replaces the reader's sheet with its own;
  // the next input starts from the reader's again.
  style->setCssPath("");
}

void registerFonts() {
  const auto cjk = qvDefaultCjkFont();
  if (!cjk) {
    std::fprintf(stderr, "fuzz_epub_layout: no Chinese font installed\n");
    std::abort();
  }
  const auto latin = qvDefaultLatinFont();
  const std::string cjkPath = cjk->enginePath();
  const std::string latinPath = (latin ? *latin : *cjk).enginePath();
  // Slot 0 is the fallback, 1 Chinese text, 2 Latin letters and digits.
  epub()->registerDefaultFont(nullptr, cjkPath.c_str(), 0);
  epub()->registerDefaultFont(nullptr, cjkPath.c_str(), 1);
  epub()->registerFont(nullptr, latinPath.c_str(), 2);
}

// Draws page `index` of `file`; traps when a page the pagination counted
// cannot be drawn.
void drawPage(const std::string& file, int32_t index) {
  static std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight);
  __QV_SURFACE surface;
  surface.width = kWidth;
  surface.height = kHeight;
  surface.format = kQVSurfaceAlpha32;
  surface.stride = kWidth * 4;
  surface.resolution = 96;
  surface.pixels = pixels.data();
  CEBookParams params(file.c_str(), EBookTypeEpub);
  params.pageIndex = index;
  int32_t kind = -1;
  if (epub()->drawPage(&params, &surface, &kind) != 1 || kind < 0) {
    __builtin_trap();
  }
  int32_t first = -1;
  int32_t last = -1;
  if (epub()->pageElementRange(&params, &first, &last) == 1) {
    DynamicArray<unsigned short> text;
    epub()->textForIndexes(&params, first, last, &text);
    std::vector<__QV_BOX> rects;
    epub()->selectionRects(&params, 0, 0, kWidth, kHeight, &rects);
  }
}

// Whether the content file names a gallery anywhere.
bool holdsGallery(const std::string& file) {
  qv_shared_ptr<ZLInputStream> stream = ZLFile(file).openInputStream();
  if (stream.isNull() || !stream->open()) {
    return false;
  }
  std::string content;
  char buffer[4096];
  int got = 0;
  while (content.size() < (1u << 22) && (got = stream->read(buffer, sizeof buffer)) > 0) {
    content.append(buffer, static_cast<size_t>(got));
  }
  return content.find("qv-gallery") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qvfuzz::initialize(argc, argv,
                     {"-rss_limit_mb=2048", "-malloc_limit_mb=768", "-timeout=30",
                      "-max_len=65536"});
  setPageStyle();
  registerFonts();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes =
      qvfuzz::bookArchive(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string path =
      qvfuzz::scratchFile("book.epub", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  setPageStyle();
  epub()->releaseBook();
  epub()->resetLayout();

  CEBookParams book(path.c_str(), EBookTypeEpub);
  epub()->openBook(&book);
  const std::vector<std::string> spine = epub()->spine();
  std::vector<std::string> laidOut;
  for (size_t i = 0; i < spine.size() && laidOut.size() < kMaxSpineFiles; ++i) {
    CEBookParams params(spine[i].c_str(), EBookTypeEpub);
    const int32_t count = epub()->pageCount(&params, 0);
    if (count < -1) {
      __builtin_trap();
    }
    if (count < 0) {
      continue;
    }
    laidOut.push_back(spine[i]);
    for (int32_t page = 0; page < count && page < kDrawnPages; ++page) {
      drawPage(spine[i], page);
    }
    // No text falls off the pages: nothing after the last element the pages
    // reach shows any text. A gallery lays out its child divs alone, by
    // design, so a book with one may leave text aside.
    int32_t reach = -1;
    for (int32_t page = 0; page < count; ++page) {
      params.pageIndex = page;
      int32_t first = -1;
      int32_t last = -1;
      if (epub()->pageElementRange(&params, &first, &last) == 1) {
        reach = std::max(reach, last);
      }
    }
    DynamicArray<unsigned short> text;
    params.pageIndex = 0;
    if (!holdsGallery(spine[i]) &&
        epub()->textForIndexes(&params, reach + 1, INT32_MAX - 1, &text) == 1 && text.length > 0) {
      __builtin_trap();
    }
    // A page past the end is refused.
    CEBookParams past(spine[i].c_str(), EBookTypeEpub);
    past.pageIndex = count;
    int32_t kind = -1;
    __QV_SURFACE none;
    if (epub()->drawPage(&past, &none, &kind) != 0) {
      __builtin_trap();
    }
  }
  // Anchors of the table of contents, in the files laid out above only (a
  // lookup elsewhere would lay out more than this input's budget).
  size_t anchors = 0;
  for (const auto& [order, point] : epub()->navPoints()) {
    if (anchors >= kMaxAnchors) {
      break;
    }
    for (const std::string& file : laidOut) {
      if (file == point.src && !point.fragment.empty()) {
        CEBookParams params(file.c_str(), EBookTypeEpub);
        const int32_t page = epub()->pageIndexOfAnchor(&params, point.fragment.c_str());
        if (page < -1 || page >= epub()->pageCount(&params, 0)) {
          __builtin_trap();
        }
        ++anchors;
      }
    }
  }
  epub()->releaseBook();
  ZLZipEntryCache::clearCache();
  return 0;
}
