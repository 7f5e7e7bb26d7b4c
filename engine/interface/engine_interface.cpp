#include "engine/interface/engine_interface.h"

#include <pthread.h>

#include "engine/base/scoped_lock.h"
#include "engine/base/text_utils.h"
#include "engine/base/zl_file.h"
#include "engine/document/page_model.h"
#include "engine/document/page_style.h"
#include "engine/formats/book_cache.h"
#include "engine/formats/chapter.h"
#include "engine/formats/epub_book.h"
#include "engine/formats/reader.h"
#include "engine/interface/application.h"
#include "engine/interface/interface_impl.h"
#include "engine/render/book_render.h"
#include "engine/render/output_types.h"

namespace {

// The engine-wide lock: held for the whole of every interface call but
// cancelLayout(). Statically initialised, so it exists before any thread
// can reach the engine and is never destroyed.
pthread_mutex_t engineMutex = PTHREAD_MUTEX_INITIALIZER;

// Keeps the book cache alive while cancelLayout() reaches into it: releasing
// the book deletes the cache, and cancelLayout() does not take the engine
// lock. Taken after the engine lock and before the application's and the
// cache's own mutexes; held only for moments, never across a layout.
pthread_mutex_t cacheLifeMutex = PTHREAD_MUTEX_INITIALIZER;

// Readers for hit testing come from the book cache.
class BookCacheReaderSource : public IReaderSource {
 public:
  qv_shared_ptr<Reader> reader(const CEBookParams& params) override {
    return Application::instance()->bookCache()->reader(params);
  }

  bool hasReader(const CEBookParams& params) override {
    return Application::instance()->bookCache()->hasReader(params);
  }

  int32_t cachedAnchorPage(const CEBookParams& params, const std::string& name) override {
    if (name.empty()) {
      return -1;
    }
    const qv_shared_ptr<PageInfo> info = Application::instance()->bookCache()->pageInfo(params);
    return info ? info->pageOfAnchor(name) : -1;
  }
};

BookCacheReaderSource readerSource;

// For what concerns one page alone (its element range, the rectangles of
// elements on it, the element under a point): a reader of the content's
// leading pages serves those before the content is read whole. The screen
// asks them on the main thread as a page is put in place (the marks on it)
// and as a finger moves; for a long content file the whole read took the
// screen half a second.
class PageReaderSource : public BookCacheReaderSource {
 public:
  qv_shared_ptr<Reader> reader(const CEBookParams& params) override {
    return Application::instance()->bookCache()->readerForPage(params);
  }
};

PageReaderSource pageReaderSource;

BookCache* bookCache() { return Application::instance()->bookCache(); }

// The encoding the last TXT load detected. Read under the cache's life lock
// alone: a chapter search then reads the file with no hold on the cache or
// the engine, and a release of the book meanwhile (which deletes the cache)
// cannot pull it from under the search.
int32_t keptTxtEncoding() {
  ScopedLock life(&cacheLifeMutex);
  return bookCache()->txtEncoding();
}

__QV_POS point(double x, double y) {
  __QV_POS p;
  p.x = x;
  p.y = y;
  return p;
}

}  // namespace

// ---------------------------------------------------------------------------
// CInterface

CInterface::~CInterface() = default;

void CInterface::resetLayout() {
  ScopedLock lock(&engineMutex);
  Application::instance()->resetLayout();
}

void CInterface::releaseBook() {
  ScopedLock lock(&engineMutex);
  ScopedLock life(&cacheLifeMutex);
  Application::instance()->clear();
}

int CInterface::cancelLayout() {
  // No engine lock: the layout to stop runs inside a call that holds it.
  ScopedLock life(&cacheLifeMutex);
  return bookCache()->cancelLayout();
}

int CInterface::setSegmentDictionary(const char* dictionaryPath, const char* rulesPath) {
  ScopedLock lock(&engineMutex);
  return Application::instance()->setSegmentDictionary(dictionaryPath, rulesPath);
}

int CInterface::setColors(int32_t backgroundColor, int32_t textColor) {
  ScopedLock lock(&engineMutex);
  Application* application = Application::instance();
  application->pageStyle()->setColors(backgroundColor, textColor);
  application->applyColors();
  return 1;
}

int32_t CInterface::setPageStyle(const EnginePageSettings& settings) {
  ScopedLock lock(&engineMutex);
  Application* application = Application::instance();
  PageStyle* style = application->pageStyle();
  style->setPageWidth(settings.pageWidth);
  style->setPageHeight(settings.pageHeight);
  style->setCharsPerLine(settings.charsPerLine);
  style->setMarginTop(settings.marginTop);
  style->setMarginSide(settings.marginSide);
  style->setMarginBottom(settings.marginBottom);
  style->setCssPath(settings.cssPath.empty() ? nullptr : settings.cssPath.c_str());
  style->setColors(settings.backgroundColor, settings.textColor);
  style->setVerticalSpaceFactor(1.0);
  // Under the same hold as the geometry: a layout between the two would
  // measure the new page with the old default size.
  const auto fontSize = static_cast<int32_t>(style->fontSize());
  application->bookRender()->setDefaultFontSize(fontSize);
  return fontSize;
}

int CInterface::registerFont(const char* family, const char* path, int32_t slot) {
  if (path == nullptr) {
    return 0;
  }
  ScopedLock lock(&engineMutex);
  Application::instance()->bookRender()->registerFontFile(family, path, slot, 1);
  return 1;
}

int CInterface::registerDefaultFont(const char* family, const char* path, int32_t slot) {
  if (path == nullptr) {
    return 0;
  }
  ScopedLock lock(&engineMutex);
  Application::instance()->bookRender()->registerFontFile(family, path, slot, 0);
  return 1;
}

int CInterface::registerLastResortFont(const char* path) {
  if (path == nullptr) {
    return 0;
  }
  ScopedLock lock(&engineMutex);
  return Application::instance()->bookRender()->addLastResortFontFile(path) == 1 ? 1 : 0;
}

int CInterface::hasReader(const CEBookParams* params) {
  if (params == nullptr) {
    return 0;
  }
  ScopedLock lock(&engineMutex);
  return bookCache()->hasReader(*params) ? 1 : 0;
}

int CInterface::hasPageInfo(const CEBookParams* params) {
  if (params == nullptr) {
    return 0;
  }
  ScopedLock lock(&engineMutex);
  return bookCache()->hasPageInfo(*params) ? 1 : 0;
}

qv_shared_ptr<PageInfo> CInterface::pageInfo(const CEBookParams* params) {
  if (params == nullptr) {
    return qv_shared_ptr<PageInfo>();
  }
  ScopedLock lock(&engineMutex);
  return bookCache()->pageInfo(*params);
}

int32_t CInterface::pageIndexOfElement(const CEBookParams* params, int32_t elementIndex) {
  if (params == nullptr) {
    return -1;
  }
  ScopedLock lock(&engineMutex);
  return bookCache()->pageIndexOfElement(*params, elementIndex);
}

int32_t CInterface::pageCount(const CEBookParams* params, int32_t countOnly) {
  if (params == nullptr) {
    return -1;
  }
  ScopedLock lock(&engineMutex);
  return bookCache()->pageCount(*params, countOnly != 0);
}

int CInterface::pageElementRange(const CEBookParams* params, int32_t* first, int32_t* last) {
  if (params == nullptr) {
    return 0;
  }
  ScopedLock lock(&engineMutex);
  CInterfaceImpl impl(*params, &pageReaderSource);
  PageRange range;
  if (impl.pageElementRange(params->pageIndex, &range) == 0) {
    return 0;
  }
  if (first != nullptr) {
    *first = range.startIndex();
  }
  if (last != nullptr) {
    *last = range.endIndex();
  }
  return 1;
}

int32_t CInterface::indexAtPoint(const CEBookParams* params, double x, double y) {
  if (params == nullptr) {
    return -1;
  }
  ScopedLock lock(&engineMutex);
  CInterfaceImpl impl(*params, &pageReaderSource);
  int32_t index = -1;
  int32_t unused = -1;
  if (impl.indexesForPoints(params->pageIndex, point(x, y), point(x, y), true, true, &index,
                            &unused) == 0) {
    return -1;
  }
  return index;
}

int CInterface::indexesForPoints(const CEBookParams* params, double startX, double startY,
                                 double endX, double endY, int32_t* start, int32_t* end) {
  if (params == nullptr) {
    return 0;
  }
  ScopedLock lock(&engineMutex);
  CInterfaceImpl impl(*params, &pageReaderSource);
  return impl.indexesForPoints(params->pageIndex, point(startX, startY), point(endX, endY), false,
                               false, start, end);
}

int CInterface::selectionRects(const CEBookParams* params, double startX, double startY,
                               double endX, double endY, std::vector<__QV_BOX>* rects) {
  if (params == nullptr) {
    return 0;
  }
  ScopedLock lock(&engineMutex);
  CInterfaceImpl impl(*params, &pageReaderSource);
  return impl.selectionRects(params->pageIndex, point(startX, startY), point(endX, endY), rects);
}

int CInterface::wordRectsAtPoint(const CEBookParams* params, double x, double y, int32_t* first,
                                 int32_t* last, std::vector<__QV_BOX>* rects) {
  if (params == nullptr) {
    return 0;
  }
  ScopedLock lock(&engineMutex);
  CInterfaceImpl impl(*params, &pageReaderSource);
  return impl.wordRectsAtPoint(params->pageIndex, point(x, y), first, last, rects);
}

int CInterface::rectsForIndexes(const CEBookParams* params, int32_t first, int32_t last,
                                std::vector<__QV_BOX>* rects) {
  if (params == nullptr) {
    return 0;
  }
  ScopedLock lock(&engineMutex);
  CInterfaceImpl impl(*params, &pageReaderSource);
  return impl.rectsForIndexes(params->pageIndex, first, last, rects);
}

int CInterface::textForIndexes(const CEBookParams* params, int32_t first, int32_t last,
                               DynamicArray<unsigned short>* text) {
  if (params == nullptr || text == nullptr) {
    return 0;
  }
  ScopedLock lock(&engineMutex);
  CInterfaceImpl impl(*params, &readerSource);
  return impl.hasContent() ? impl.textForIndexes(first, last, text) : 0;
}

int CInterface::pageText(const CEBookParams* params, int32_t first, int32_t last,
                         std::u32string* text) {
  if (params == nullptr || text == nullptr) {
    return 0;
  }
  ScopedLock lock(&engineMutex);
  CInterfaceImpl impl(*params, &readerSource);
  return impl.hasContent() ? impl.appendWideText(first, last, text) : 0;
}

int CInterface::drawPage(const CEBookParams* params, __QV_SURFACE* surface, int32_t* pageKind) {
  if (params == nullptr || surface == nullptr) {
    return 0;
  }
  ScopedLock lock(&engineMutex);
  BookCache* cache = bookCache();
  cache->setCurrentKey(params->key);
  qv_shared_ptr<Reader> reader = cache->readerForPage(*params);
  if (!reader) {
    return 0;
  }
  const std::vector<BasePage*>& pages = reader->pages();
  if (params->pageIndex < 0 || static_cast<size_t>(params->pageIndex) >= pages.size() ||
      pages[static_cast<size_t>(params->pageIndex)] == nullptr) {
    return 0;
  }
  if (pageKind != nullptr) {
    *pageKind = pages[static_cast<size_t>(params->pageIndex)]->kind();
  }
  RenderContext context;
  context.surfaceKind = kQVSurfacePixelBuffer;
  context.surface = surface;
  context.clipBox.left = 0.0;
  context.clipBox.top = 0.0;
  context.clipBox.right = static_cast<double>(surface->width);
  context.clipBox.bottom = static_cast<double>(surface->height);
  context.renderFlags = 14;
  context.gamma = 1.0;
  const CEBookParams copy(*params);
  return Application::instance()->bookRender()->drawPage(reader, &context, &copy,
                                                         params->pageIndex) == -1
             ? 0
             : 1;
}

// ---------------------------------------------------------------------------
// CEpubInterface

CEpubInterface* CEpubInterface::instance() {
  // A function-local static is made once even when threads race to it.
  static CEpubInterface* const object = new CEpubInterface();
  return object;
}

CEpubInterface::~CEpubInterface() = default;

void CEpubInterface::openBook(const CEBookParams* params) {
  if (params == nullptr) {
    return;
  }
  ScopedLock lock(&engineMutex);
  Application* application = Application::instance();
  CEpubBook* book = application->epubBook();
  book->open(params->path.c_str());
  PageStyle* style = application->pageStyle();
  if (style->followsBookCss()) {
    // The style was synced before the book opened: it still names the
    // previous book's sheet.
    style->setCssPath(nullptr);
  }
  std::string version = book->formatVersion();
  if (version.empty()) {
    return;
  }
  // Books made by our own producer after 1.3 carry a style sheet meant to
  // replace the reader's.
  std::string baseline = "1.3";
  if (compareVersions(version, baseline) > 0) {
    style->setCssPath(book->cssPath().c_str());
  }
}

std::map<int32_t, __NavPoint> CEpubInterface::navPoints() {
  ScopedLock lock(&engineMutex);
  return Application::instance()->epubBook()->navPoints();
}

std::vector<CEpubInterface::TocEntry> CEpubInterface::tableOfContents() {
  ScopedLock lock(&engineMutex);
  CEpubBook* book = Application::instance()->epubBook();
  const std::map<int32_t, __NavPoint>& points = book->navPoints();
  std::vector<TocEntry> entries;
  entries.reserve(points.size());
  // Right after the opening, the answers it resolved the targets with.
  std::unique_ptr<ZLFileExistence> opened = book->takeNavTargetFiles();
  ZLFileExistence fresh;
  ZLFileExistence& files = opened ? *opened : fresh;
  for (const auto& [order, point] : points) {
    TocEntry& entry = entries.emplace_back();
    entry.playOrder = point.playOrder;
    entry.level = point.level;
    entry.label = utf16ToUtf8(point.label.data, point.label.length);
    entry.src = point.src;
    entry.fragment = point.fragment;
    entry.exists = !point.src.empty() && files.exists(point.src);
  }
  return entries;
}

std::vector<std::string> CEpubInterface::spine() {
  ScopedLock lock(&engineMutex);
  return Application::instance()->epubBook()->spine();
}

size_t CEpubInterface::spineSize() {
  ScopedLock lock(&engineMutex);
  return Application::instance()->epubBook()->spine().size();
}

std::vector<std::string> CEpubInterface::linearSpine() {
  ScopedLock lock(&engineMutex);
  const CEpubBook* book = Application::instance()->epubBook();
  std::vector<std::string> files;
  for (const std::string& file : book->spine()) {
    if (book->isLinear(file)) files.push_back(file);
  }
  return files;
}

std::string CEpubInterface::firstHeading(const std::string& path) {
  // Reads through the file layer, which shares its caches with every layout.
  ScopedLock lock(&engineMutex);
  return Application::instance()->epubBook()->firstHeadingOf(path);
}

int32_t CEpubInterface::pageIndexOfAnchor(const CEBookParams* params, const char* name) {
  if (params == nullptr) {
    return -1;
  }
  ScopedLock lock(&engineMutex);
  return bookCache()->pageIndexOfAnchor(*params, name);
}

int CEpubInterface::clickOnPage(const CEBookParams* params, double x, double y,
                                __ClickInfo* info) {
  if (params == nullptr || info == nullptr) {
    return 0;
  }
  ScopedLock lock(&engineMutex);
  CEpubInterfaceImpl impl(*params, &readerSource);
  return impl.clickAt(point(x, y), info);
}

int CEpubInterface::fileExists(const char* path) {
  if (path == nullptr || *path == '\0') {
    return 0;
  }
  // The file layer shares the archive-directory cache with every layout.
  ScopedLock lock(&engineMutex);
  return ZLFile(path).exists() ? 1 : 0;
}

std::vector<bool> CEpubInterface::filesExist(const std::vector<std::string>& paths) {
  std::vector<bool> present(paths.size(), false);
  ScopedLock lock(&engineMutex);
  ZLFileExistence files;
  for (size_t i = 0; i < paths.size(); ++i) {
    present[i] = !paths[i].empty() && files.exists(paths[i]);
  }
  return present;
}

int CEpubInterface::readPicture(const char* path, std::vector<uint8_t>* bytes) {
  if (bytes == nullptr) {
    return 0;
  }
  bytes->clear();
  if (path == nullptr || *path == '\0') {
    return 0;
  }
  {
    ScopedLock lock(&engineMutex);
    if (!readPictureFile(path, bytes)) {
      bytes->clear();
      return 0;
    }
  }
  // The renderer's reader leaves one zero byte after the content for its
  // decoders; callers get the content alone.
  if (!bytes->empty()) {
    bytes->pop_back();
  }
  return bytes->empty() ? 0 : 1;
}

// ---------------------------------------------------------------------------
// CTxtInterface

CTxtInterface* CTxtInterface::instance() {
  static CTxtInterface* const object = new CTxtInterface();
  return object;
}

CTxtInterface::~CTxtInterface() = default;

int32_t CTxtInterface::loadDocument(const CEBookParams* params) {
  if (params == nullptr) {
    return -1;
  }
  ScopedLock lock(&engineMutex);
  return bookCache()->detectTxtEncoding(params->path.c_str());
}

int32_t CTxtInterface::chapters(const CEBookParams* params,
                                std::vector<qv_shared_ptr<CChapter>>* chapters) {
  if (params == nullptr || chapters == nullptr) {
    return LayoutReFileError;
  }
  return BookCache::findTxtChapters(params->path.c_str(), keptTxtEncoding(), *chapters);
}

int32_t CTxtInterface::firstChapter(const CEBookParams* params, CChapter* chapter) {
  if (params == nullptr || chapter == nullptr) {
    return LayoutReFileError;
  }
  return BookCache::findTxtFirstChapter(params->path.c_str(), keptTxtEncoding(), chapter);
}
