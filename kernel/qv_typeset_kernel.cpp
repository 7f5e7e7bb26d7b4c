#include "kernel/qv_typeset_kernel.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>

#include "foundation/uicolor_hex_value.h"
#include "engine/document/page_model.h"
#include "engine/interface/engine_interface.h"
#include "engine/render/font_locator.h"
#include "engine/render/output_types.h"
#include "kernel/qv_parser_operation.h"
#include "kernel/qv_point_pixel.h"
#include "kernel/qv_resources.h"
#include "kernel/uifont_font_name_with_file.h"
#include "platform/core/data.h"
#include "platform/core/logger.h"
#include "platform/core/path.h"
#include "platform/core/pf_string.h"
#include "platform/gfx/image.h"
#include "platform/runtime/dispatch_queue.h"

namespace {

constexpr const char* kLog = "kernel";

// Drawing surface of a page image: 32-bit pixels with an alpha byte the
// image ignores, at the resolution the engine measures in.
constexpr int32_t kSurfaceFormat = kQVSurfaceAlpha32;
constexpr int32_t kSurfaceResolution = 96;

struct ClassSettings {
  std::mutex mutex;  // leaf; guards the field below
  std::optional<std::string> dictionaryPath;
};

ClassSettings& settings() {
  static ClassSettings* s = new ClassSettings();  // lives for the whole run
  return *s;
}

// A length in points as pixels.
pf::Point pixelPoint(pf::Point point) {
  const pf::Size pixels =
      QVPixelSizeFromPointSize(static_cast<float>(point.x), static_cast<float>(point.y));
  return pf::Point{pixels.width, pixels.height};
}

// A page image's buffer with every pixel the paper's word; empty when there
// is no memory for it.
pf::gfx::PixelBuffer paperBuffer(int32_t width, int32_t height, uint32_t pixel) {
  pf::gfx::PixelBuffer buffer(width, height);
  if (!buffer.isEmpty())
    std::fill_n(buffer.words(), static_cast<size_t>(width) * static_cast<size_t>(height), pixel);
  return buffer;
}

// A non-negative finite length truncated to whole pixels; 0 otherwise.
int32_t wholePixels(double length) {
  if (!(length >= 1.0) || !(length < static_cast<double>(std::numeric_limits<int32_t>::max())))
    return 0;
  return static_cast<int32_t>(length);
}

int32_t engineColor(const pf::Ref<pf::gfx::Color>& color) {
  return static_cast<int32_t>(UIColor_HexValue::hexRGBValue(color));
}

std::string utf8OfUtf16(const unsigned short* units, int count) {
  if (units == nullptr || count <= 0)
    return std::string();
  return pf::String::fromUtf16(reinterpret_cast<const char16_t*>(units),
                               static_cast<size_t>(count))
      .utf8();
}

// The kernel whose book the engine holds: the last one to load. Compared,
// never dereferenced. Guarded by engineOwnerMutex, a leaf but for the engine
// lock the release takes inside it.
std::mutex engineOwnerMutex;
const QVTypesetKernel* engineOwner = nullptr;

}  // namespace

// ---- Class settings ----

void QVTypesetKernel::setDictionaryPath(std::string path) {
  ClassSettings& s = settings();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.dictionaryPath = std::move(path);
}

std::string QVTypesetKernel::dictionaryPath() {
  ClassSettings& s = settings();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.dictionaryPath)
    s.dictionaryPath = qvResourcePath("dict");
  return *s.dictionaryPath;
}

// ---- Life cycle ----

QVTypesetKernel::~QVTypesetKernel() {
  // Not virtual dispatch on purpose: the subclass part is already gone.
  QVTypesetKernel::unloadDocument();
}

void QVTypesetKernel::claimEngine() {
  std::lock_guard<std::mutex> lock(engineOwnerMutex);
  engineOwner = this;
}

void QVTypesetKernel::releaseEngineBook() {
  {
    // Under the owner lock, so that no other kernel claims the engine and
    // opens its book between the check and the release.
    std::lock_guard<std::mutex> lock(engineOwnerMutex);
    if (engineOwner == this) {
      if (CInterface* e = engine())
        e->releaseBook();
      engineOwner = nullptr;
    }
  }
  countedPageInfos_.clear();
}

void QVTypesetKernel::unloadDocument() {
  if (engine() != nullptr) {
    KernelLock lock(*this);
    releaseEngineBook();
    setEngine(nullptr);
  }
  {
    std::lock_guard<std::mutex> lock(paperMutex_);
    paperAhead_.reset();
  }
  dropBookParams();
  setDocumentPath(std::string());
}

void QVTypesetKernel::cancel() {
  QVParserOperation::cancelAllTasks();
  CInterface* e = engine();
  if (e == nullptr)
    return;
  // A long layout would keep the mutex for as long as it runs; ask it to stop
  // first (it takes no engine lock and never waits).
  e->cancelLayout();
  KernelLock lock(*this);
  releaseEngineBook();
}

void QVTypesetKernel::resetBookParams(const std::string& path, EBookType type) {
  auto params = std::make_unique<CEBookParams>(path.c_str(), type);
  std::lock_guard<std::mutex> lock(paramsMutex_);
  bookParams_ = std::move(params);
}

void QVTypesetKernel::dropBookParams() {
  std::lock_guard<std::mutex> lock(paramsMutex_);
  bookParams_.reset();
}

EBookType QVTypesetKernel::bookType() const {
  std::lock_guard<std::mutex> lock(paramsMutex_);
  return bookParams_ ? bookParams_->type : EBookTypeEpub;
}

// A page model's index within its content file; a negative one names no page.
uint32_t QVTypesetKernel::pageIndexOf(const QVPageModelProtocol& page) {
  const int32_t number = page.pageNumber();
  return number < 0 ? UINT32_MAX : static_cast<uint32_t>(number);
}

std::optional<CEBookParams> QVTypesetKernel::pageParams(const QVPageModelProtocol& page) {
  const pf::Ref<QVOutline> outline = page.outline();
  return pageParams(pageIndexOf(page), outline.get());
}

std::optional<CEBookParams> QVTypesetKernel::pageParams(uint32_t pageIndex,
                                                        const QVOutline* outline) {
  std::lock_guard<std::mutex> lock(paramsMutex_);
  if (!bookParams_)
    return std::nullopt;
  bookParams_->pageIndex = pageIndex > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())
                               ? -1
                               : static_cast<int32_t>(pageIndex);
  nameContentOfOutline(*bookParams_, outline);
  return *bookParams_;
}

void QVTypesetKernel::giveSegmenterItsDictionary() {
  CInterface* e = engine();
  if (e == nullptr)
    return;
  const std::string folder = dictionaryPath();
  const std::string dictionary = pf::format("%@/dict-gbk.xdb", folder);
  const std::string rules = pf::format("%@/rules.ini", folder);
  e->setSegmentDictionary(dictionary.c_str(), rules.c_str());
}

void QVTypesetKernel::forgetLists() {
  installOutlines(std::nullopt);
  installChapters(std::nullopt);
  setTotalPageNumber(0);
}

// ---- Page style, colours, fonts ----

void QVTypesetKernel::syncPageStyleSettingToKernel() {
  QVParserOperation::cancelAllTasks();
  if (CInterface* e = engine())
    e->cancelLayout();
  // Cancels again (harmless), then holds the kernel mutex while the style
  // goes to the engine and the layouts are reset (resetEngineLayout).
  cancelAllTasksAndResetLayout();
}

void QVTypesetKernel::resetEngineLayout() {
  countedPageInfos_.clear();
  CInterface* e = engine();
  if (e == nullptr)
    return;
  // The style first and the reset after, under one hold of the mutex: a
  // render or count of this kernel that lays out in between would otherwise
  // keep a pagination of the old style past the reset.
  applyPageStyleToEngine();
  e->resetLayout();
}

void QVTypesetKernel::applyPageStyleToEngine() {
  CInterface* e = engine();
  const pf::Ref<QVPageStyle> style = pageStyle();
  if (e == nullptr || !style)
    return;
  const pf::Size screen = style->screenSize();
  const pf::EdgeInsets margins = style->margine();
  const uint32_t chars = style->numberOfCharsOneLine();
  EnginePageSettings settings;
  settings.pageWidth = wholePixels(screen.width);
  settings.pageHeight = wholePixels(screen.height);
  settings.charsPerLine =
      static_cast<int32_t>(std::min<uint32_t>(chars, std::numeric_limits<int32_t>::max()));
  settings.marginTop = margins.top;
  // The engine keeps one margin for both sides.
  settings.marginSide = margins.left;
  settings.marginBottom = margins.bottom;
  settings.cssPath = cssFilePath();
  settings.backgroundColor = engineColor(style->backgroundColor());
  settings.textColor = engineColor(style->foregroundColor());
  // Through the interface, under the engine-wide lock: the kernel mutex
  // keeps out only this kernel's threads, and another kernel's render may be
  // laying out with this very style.
  e->setPageStyle(settings);

  // The style's font takes the fallback slot, which every run whose own
  // families are not registered falls back to. Offered first without
  // replacing, then replacing, so the slot ends up holding this file.
  const std::string fontFile = style->fontFilePath();
  if (!fontFile.empty()) {
    const auto name = UIFont_FontNameWithFile::fontNameWithFile(fontFile);
    if (name && !name->empty()) {
      e->registerDefaultFont(name->c_str(), fontFile.c_str(), 0);
      e->registerFont(name->c_str(), fontFile.c_str(), 0);
    } else {
      pf::logWarning(kLog, "the page style's font %@ has no readable name; not registered",
                     fontFile);
    }
  }
  // A reader font may be a Chinese face without Latin letters or digits (the
  // preset one is); a phone's font cascade would find them in the system's
  // faces, so those stand behind every page style here. A face already
  // listed is not added again.
  if (const auto latin = qvDefaultLatinFont()) e->registerLastResortFont(latin->enginePath().c_str());
  if (const auto symbols = qvDefaultSymbolFont())
    e->registerLastResortFont(symbols->enginePath().c_str());
}

void QVTypesetKernel::resetBackgroundColor_foregroundColor(const pf::Ref<pf::gfx::Color>&,
                                                           const pf::Ref<pf::gfx::Color>&) {
  CInterface* e = engine();
  const pf::Ref<QVPageStyle> style = pageStyle();
  if (e == nullptr || !style)
    return;
  e->setColors(engineColor(style->backgroundColor()), engineColor(style->foregroundColor()));
}

void QVTypesetKernel::registFontWithFiles(const std::vector<std::string>& paths) {
  CInterface* e = engine();
  if (e == nullptr)
    return;
  for (const std::string& path : paths) {
    const auto name = UIFont_FontNameWithFile::fontNameWithFile(path);
    if (!name || name->empty()) {
      pf::logWarning(kLog, "font %@ has no readable name; not registered", path);
      continue;
    }
    e->registerDefaultFont(name->c_str(), path.c_str(), 0);
  }
}

// ---- Counts ----

void QVTypesetKernel::getTotalPageCountWithCompletion(TotalPageCountCompletion completion) {
  startWholeBookCount(std::move(completion));
}

void QVTypesetKernel::getPageCountWithChapterNum_completion(uint32_t outlineIndex,
                                                            PageCountCompletion completion) {
  startChapterPageCount(outlineIndex, std::move(completion));
  // The screen counts the chapter it is about to show: its first page is
  // drawn next, and its buffer can be painted while the count runs.
  paintPaperAhead();
}

pf::Ref<QVHtmlLayoutCache> QVTypesetKernel::layoutRecordOfPageInfo(const PageInfo& info) {
  auto record = pf::make<QVHtmlLayoutCache>();
  std::vector<pf::Ref<QVPageInfo>> pages;
  pages.reserve(info.pageRanges().size());
  for (const PageRange& range : info.pageRanges()) {
    pages.push_back(QVPageInfo::pageInfoWithStartElementIndex_endElementIndex(
        static_cast<uint32_t>(range.startIndex()), static_cast<uint32_t>(range.endIndex())));
  }
  std::vector<pf::Ref<QVAnchor>> anchors;
  for (const AnchorPoint* anchor : info.anchors()) {
    // An anchor on no page has nothing to tell a lookup.
    if (anchor == nullptr || anchor->pageIndex() < 0)
      continue;
    anchors.push_back(QVAnchor::anchorWithAnchorLabel_pageIndex(
        anchor->name(), static_cast<uint32_t>(anchor->pageIndex())));
  }
  record->setPageInfos(std::move(pages));
  record->setAnchors(std::move(anchors));
  return record;
}

int32_t QVTypesetKernel::countPagesOfEntry(const QVOutline& entry, const QVKernelTask&) {
  return countPages(entry, true);
}

int32_t QVTypesetKernel::countPagesOfEntryToRead(const QVOutline& entry, const QVKernelTask&) {
  // Laid out whole: the count is the same, and the page drawn next finds
  // the layout done instead of laying the chapter out a second time.
  return countPages(entry, false);
}

int32_t QVTypesetKernel::countPages(const QVOutline& entry, bool countOnly) {
  CInterface* e = engine();
  if (e == nullptr)
    return -1;
  const CEBookParams params = paramsForOutline(entry);
  const int32_t pages = e->pageCount(&params, countOnly ? 1 : 0);
  if (pages >= 0) {
    // Kept now, while the engine surely holds it. Only the reference: the
    // records of the layout cache are made from it after the count.
    if (qv_shared_ptr<PageInfo> info = e->pageInfo(&params))
      countedPageInfos_[entry.outlineIndex()] = std::move(info);
  }
  return pages;
}

QVKernel::LayoutRecordMaker QVTypesetKernel::layoutOfOutline(const QVOutline& outline,
                                                             const QVKernelTask&) {
  qv_shared_ptr<PageInfo> info;
  if (const auto it = countedPageInfos_.find(outline.outlineIndex());
      it != countedPageInfos_.end()) {
    info = it->second;
  } else if (CInterface* e = engine()) {
    const CEBookParams params = paramsForOutline(outline);
    info = e->pageInfo(&params);
  }
  if (!info)
    return {};
  // The engine never changes a pagination it has made (a new style makes
  // new ones), so the record can be made from it later, without the lock.
  return [info] { return layoutRecordOfPageInfo(*info); };
}

uint32_t QVTypesetKernel::pageCountInChapterNumber(uint32_t outlineIndex) {
  const QVOutlineList list = outlines();
  if (outlineIndex >= list.size()) {
    pf::logWarning(kLog, "%s: no outline %lu to count", kernelName(), outlineIndex);
    return 0;
  }
  KernelLock lock(*this);
  if (const auto cache = heldLayoutCache())
    return cache->getPageCountWithChapterNum(outlineIndex);
  CInterface* e = engine();
  if (e == nullptr)
    return 0;
  const CEBookParams params = paramsForOutline(*list[outlineIndex]);
  const int32_t pages = e->pageCount(&params, 1);
  if (pages < 0) {
    pf::logWarning(kLog, "%s: cannot paginate outline %lu; it counts as 0 pages", kernelName(),
                   outlineIndex);
    return 0;
  }
  return static_cast<uint32_t>(pages);
}

int32_t QVTypesetKernel::getPageIndexByElementIndex_inOutline(int32_t elementIndex,
                                                              const pf::Ref<QVOutline>& outline) {
  if (!outline)
    return 0;
  int32_t page = -1;
  {
    KernelLock lock(*this);
    if (const auto cache = heldLayoutCache()) {
      page = cache->getPageIndexByElementIndex_inOutline(elementIndex, outline->outlineIndex());
    } else if (CInterface* e = engine()) {
      const CEBookParams params = paramsForOutline(*outline);
      page = e->pageIndexOfElement(&params, elementIndex);
    }
  }
  return page < 0 ? 0 : page;
}

// ---- Pages ----

struct QVTypesetKernel::PaperAhead {
  enum class State { Queued, Painting, Painted, Abandoned };
  PaperAhead(int32_t w, int32_t h, uint32_t p) : width(w), height(h), pixel(p) {}
  const int32_t width;
  const int32_t height;
  const uint32_t pixel;
  std::mutex mutex;  // guards the two below
  std::condition_variable changed;
  State state = State::Queued;
  pf::gfx::PixelBuffer buffer;
};

bool QVTypesetKernel::pagePaper(int32_t* width, int32_t* height, uint32_t* pixel,
                                bool warn) const {
  const pf::Ref<QVPageStyle> style = pageStyle();
  if (!style)
    return false;
  const pf::Size screen = style->screenSize();
  *width = wholePixels(screen.width);
  *height = wholePixels(screen.height);
  if (*width <= 0 || *height <= 0 || *width > pf::gfx::Image::kMaxDimension ||
      *height > pf::gfx::Image::kMaxDimension) {
    if (warn) {
      pf::logWarning(kLog, "%s: no page image of %@ x %@ pixels", kernelName(), screen.width,
                     screen.height);
    }
    return false;
  }
  // Every pixel the background colour, its fourth byte 0xFF: blue, green,
  // red, 0xFF in memory, the little-endian word 0xFFRRGGBB.
  const pf::Ref<pf::gfx::Color> background = style->backgroundColor();
  const auto red = static_cast<uint8_t>(UIColor_HexValue::redValue(background));
  const auto green = static_cast<uint8_t>(UIColor_HexValue::greenValue(background));
  const auto blue = static_cast<uint8_t>(UIColor_HexValue::blueValue(background));
  *pixel = 0xFF000000u | uint32_t{red} << 16 | uint32_t{green} << 8 | blue;
  return true;
}

void QVTypesetKernel::paintPaperAhead() {
  {
    std::lock_guard<std::mutex> lock(paperMutex_);
    if (paperAsked_)
      return;
    paperAsked_ = true;
  }
  int32_t width = 0;
  int32_t height = 0;
  uint32_t pixel = 0;
  if (!pagePaper(&width, &height, &pixel, false))
    return;
  auto paper = std::make_shared<PaperAhead>(width, height, pixel);
  {
    std::lock_guard<std::mutex> lock(paperMutex_);
    paperAhead_ = paper;
  }
  pf::DispatchQueue::global()->async([paper] {
    {
      std::lock_guard<std::mutex> lock(paper->mutex);
      if (paper->state == PaperAhead::State::Abandoned)
        return;
      paper->state = PaperAhead::State::Painting;
    }
    pf::gfx::PixelBuffer buffer = paperBuffer(paper->width, paper->height, paper->pixel);
    {
      std::lock_guard<std::mutex> lock(paper->mutex);
      paper->buffer = std::move(buffer);
      paper->state = PaperAhead::State::Painted;
    }
    paper->changed.notify_all();
  });
}

pf::gfx::PixelBuffer QVTypesetKernel::takePaperAhead(int32_t width, int32_t height,
                                                     uint32_t pixel) {
  std::shared_ptr<PaperAhead> paper;
  {
    std::lock_guard<std::mutex> lock(paperMutex_);
    paper = std::move(paperAhead_);
  }
  if (!paper)
    return {};
  std::unique_lock<std::mutex> lock(paper->mutex);
  // Not started yet (the background queue is busy): given up, and a buffer
  // made here as ever. Being painted: waited for, since it is further on
  // than a buffer made here would be (and two would be held at once).
  if (paper->state == PaperAhead::State::Queued) {
    paper->state = PaperAhead::State::Abandoned;
    return {};
  }
  paper->changed.wait(lock, [&] { return paper->state == PaperAhead::State::Painted; });
  // Not taken when the style changed since it was asked for.
  if (paper->buffer.isEmpty() || paper->width != width || paper->height != height ||
      paper->pixel != pixel)
    return {};
  return std::move(paper->buffer);
}

pf::Ref<pf::gfx::Image> QVTypesetKernel::imageOfPageNumber_inChapterNumber(
    uint32_t pageIndex, uint32_t outlineIndex) {
  const QVOutlineList list = outlines();
  if (outlineIndex >= list.size())
    return nullptr;
  return imageOfPage_inOutline(pageIndex, list[outlineIndex]);
}

pf::Ref<pf::gfx::Image> QVTypesetKernel::imageOfPage_inOutline(uint32_t pageIndex,
                                                               const pf::Ref<QVOutline>& outline) {
  if (!outline)
    return nullptr;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t pixel = 0;
  if (!pagePaper(&width, &height, &pixel, true))
    return nullptr;

  // The engine draws straight into memory the page image then takes over:
  // no clearing first and no copy after.
  pf::gfx::PixelBuffer buffer = takePaperAhead(width, height, pixel);
  if (buffer.isEmpty())
    buffer = paperBuffer(width, height, pixel);
  if (buffer.isEmpty()) {
    pf::logWarning(kLog, "%s: no memory for a page image of %@ x %@ pixels", kernelName(), width,
                   height);
    return nullptr;
  }
  const size_t stride = buffer.stride();

  {
    KernelLock lock(*this);
    CEBookParams params = paramsForOutline(*outline);
    params.pageIndex = pageIndex > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())
                           ? -1
                           : static_cast<int32_t>(pageIndex);
    __QV_SURFACE surface;
    surface.width = width;
    surface.height = height;
    surface.format = kSurfaceFormat;
    surface.stride = static_cast<int32_t>(stride);
    surface.resolution = kSurfaceResolution;
    surface.pixels = buffer.bytes();
    int32_t pageKind = 0;
    CInterface* e = engine();
    if (e == nullptr || e->drawPage(&params, &surface, &pageKind) != 1) {
      pf::logWarning(kLog, "%s DrawPage failed!",
                     pf::format("-[%s imageWithBookParas:]", kernelName()));
    }
  }
  // Opaque from the fill, and the engine only ever blends over it (text,
  // pictures, rules), which leaves every pixel opaque: the image takes the
  // buffer as it is, without a second pass over the page to make it so.
  auto image = pf::gfx::Image::imageAdoptingOpaqueBuffer(std::move(buffer), 1.0);
  digestBookAfterFirstPage();
  return image;
}

bool QVTypesetKernel::getPageStartIndex_endIndex_withPageNumber_inOutline(
    int32_t* startIndex, int32_t* endIndex, uint32_t pageIndex, const pf::Ref<QVOutline>& outline) {
  if (!outline)
    return false;
  KernelLock lock(*this);
  CInterface* e = engine();
  if (e == nullptr)
    return false;
  CEBookParams params = paramsForOutline(*outline);
  params.pageIndex = pageIndex > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())
                         ? -1
                         : static_cast<int32_t>(pageIndex);
  return e->pageElementRange(&params, startIndex, endIndex) == 1;
}

std::string QVTypesetKernel::getContentByPage(const PageModel& page) {
  if (!page)
    return std::string();
  const pf::Ref<QVOutline> outline = page->outline();
  if (!outline)
    return std::string();
  std::u32string text;
  {
    KernelLock lock(*this);
    CInterface* e = engine();
    if (e == nullptr)
      return std::string();
    CEBookParams params = paramsForOutline(*outline);
    params.pageIndex = page->pageNumber();
    e->pageText(&params, page->startElementIndex(), page->endElementIndex(), &text);
  }
  return pf::String::fromUtf32(text.data(), text.size()).utf8();
}

// ---- Selection and points ----

std::vector<pf::Rect> QVTypesetKernel::pointRects(const std::vector<__QV_BOX>& boxes) {
  std::vector<pf::Rect> rects;
  rects.reserve(boxes.size());
  for (const __QV_BOX& box : boxes) {
    rects.push_back(QVPointRectFromPixelRect(
        static_cast<float>(box.left), static_cast<float>(box.top),
        static_cast<float>(std::fabs(box.right - box.left)),
        static_cast<float>(std::fabs(box.bottom - box.top))));
  }
  return rects;
}

std::optional<std::string> QVTypesetKernel::selectContentOnPage_startPoint_endPoint_error(
    const PageModel& page, pf::Point start, pf::Point end, pf::Error* error) {
  if (!page)
    return std::nullopt;
  return selectContentOnPage_inOutline_startPoint_endPoint_error(pageIndexOf(*page),
                                                                page->outline(), start, end, error);
}

std::optional<std::string> QVTypesetKernel::selectContentOnPage_inOutline_startPoint_endPoint_error(
    uint32_t pageIndex, const pf::Ref<QVOutline>& outline, pf::Point start, pf::Point end,
    pf::Error*) {
  CInterface* e = engine();
  const auto params = pageParams(pageIndex, outline.get());
  if (e == nullptr || !params)
    return std::nullopt;
  const pf::Point a = pixelPoint(start);
  const pf::Point b = pixelPoint(end);
  int32_t first = -1;
  int32_t last = -1;
  e->indexesForPoints(&*params, a.x, a.y, b.x, b.y, &first, &last);
  // A drag upwards names its ends the other way round; the text between is
  // the same.
  if (last < first)
    std::swap(first, last);
  DynamicArray<unsigned short> units;
  if (first >= 0)
    e->textForIndexes(&*params, first, last, &units);
  pf::logDebug(kLog, "选择文字长度 :%d", units.length);
  std::string text = utf8OfUtf16(units.data, units.length);
  pf::logDebug(kLog, "_tmp : %@", text);
  return text;
}

std::optional<std::vector<pf::Rect>> QVTypesetKernel::selectedRectsOnPage_startPoint_endPoint_error(
    const PageModel& page, pf::Point start, pf::Point end, pf::Error* error) {
  if (!page)
    return std::nullopt;
  return selectedRectsOnPage_inOutline_startPoint_endPoint_error(pageIndexOf(*page),
                                                                 page->outline(), start, end, error);
}

std::optional<std::vector<pf::Rect>>
QVTypesetKernel::selectedRectsOnPage_inOutline_startPoint_endPoint_error(
    uint32_t pageIndex, const pf::Ref<QVOutline>& outline, pf::Point start, pf::Point end,
    pf::Error*) {
  CInterface* e = engine();
  const auto params = pageParams(pageIndex, outline.get());
  if (e == nullptr || !params)
    return std::nullopt;
  const pf::Point a = pixelPoint(start);
  const pf::Point b = pixelPoint(end);
  std::vector<__QV_BOX> boxes;
  if (start == end) {
    int32_t first = -1;
    int32_t last = -1;
    e->wordRectsAtPoint(&*params, a.x, a.y, &first, &last, &boxes);
  } else {
    e->selectionRects(&*params, a.x, a.y, b.x, b.y, &boxes);
  }
  if (boxes.empty() && emptySelectionIsNull())
    return std::nullopt;
  return pointRects(boxes);
}

std::optional<std::vector<pf::Rect>> QVTypesetKernel::selectedRectsOnPage_startIndex_endIndex_error(
    const PageModel& page, int32_t startIndex, int32_t endIndex, pf::Error*) {
  if (!page)
    return std::nullopt;
  CInterface* e = engine();
  const auto params = pageParams(*page);
  if (e == nullptr || !params)
    return std::nullopt;
  std::vector<__QV_BOX> boxes;
  e->rectsForIndexes(&*params, startIndex, endIndex, &boxes);
  if (boxes.empty())
    return std::nullopt;
  return pointRects(boxes);
}

std::optional<std::vector<pf::Rect>> QVTypesetKernel::selectedRectsOnPage_atPoint_error(
    const PageModel& page, pf::Point point, pf::Error*) {
  if (!page)
    return std::nullopt;
  CInterface* e = engine();
  const auto params = pageParams(*page);
  if (e == nullptr || !params)
    return std::vector<pf::Rect>();
  const pf::Point p = pixelPoint(point);
  std::vector<__QV_BOX> boxes;
  int32_t first = -1;
  int32_t last = -1;
  e->wordRectsAtPoint(&*params, p.x, p.y, &first, &last, &boxes);
  return pointRects(boxes);
}

std::optional<std::pair<uint32_t, uint32_t>>
QVTypesetKernel::selectedElementLocationOnPage_startPoint_endPoint_error(const PageModel& page,
                                                                         pf::Point start,
                                                                         pf::Point end,
                                                                         pf::Error*) {
  if (!page)
    return std::nullopt;
  CInterface* e = engine();
  const auto params = pageParams(*page);
  if (e == nullptr || !params)
    return std::nullopt;
  const pf::Point a = pixelPoint(start);
  const pf::Point b = pixelPoint(end);
  int32_t first = -1;
  int32_t last = -1;
  e->indexesForPoints(&*params, a.x, a.y, b.x, b.y, &first, &last);
  return std::make_pair(static_cast<uint32_t>(first), static_cast<uint32_t>(last));
}

int32_t QVTypesetKernel::indexByPoint_onPage(pf::Point point, const PageModel& page) {
  if (!page)
    return -1;
  CInterface* e = engine();
  const auto params = pageParams(*page);
  if (e == nullptr || !params)
    return -1;
  const pf::Point p = pixelPoint(point);
  return e->indexAtPoint(&*params, p.x, p.y);
}
