#include "kernel/qv_kernel.h"

#include <cassert>
#include <map>
#include <set>

#include "kernel/kernel_classes.h"
#include "kernel/qv_parser_operation.h"
#include "platform/core/logger.h"
#include "platform/core/path.h"
#include "platform/runtime/dispatch_queue.h"
#include "platform/system/file_manager.h"
#include "platform/system/screen.h"

namespace {

constexpr const char* kLog = "kernel";

// Kernel mutexes the calling thread holds (any kernel's).
thread_local int tKernelLocksHeld = 0;

struct ClassSettings {
  std::mutex mutex;  // leaf; guards the fields below
  std::map<QVKernel::DocumentKind, QVKernel::KernelCreator> creators;
  // Kinds whose maker was set (or removed) already: the built-in kernels
  // installed on first use leave them alone.
  std::set<QVKernel::DocumentKind> registered;
  std::string cssFilePath;
  pf::Ref<QVPageStyle> defaultPageStyle;
};

ClassSettings& settings() {
  static ClassSettings* s = new ClassSettings();  // lives for the whole run
  return *s;
}

// Kernels are opened one at a time.
std::mutex& factoryMutex() {
  static std::mutex* m = new std::mutex();
  return *m;
}

std::string lowercaseAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The engine answers -1 for what it cannot paginate or find. Passed on as an
// unsigned page count it would wrap the whole book's numbering, so it counts
// as 0 pages (or page 0) here, with a log line.
uint32_t pagesOrZero(int32_t pages, const QVOutline& entry) {
  if (pages >= 0)
    return static_cast<uint32_t>(pages);
  pf::logWarning(kLog, "cannot paginate %@; it counts as 0 pages", entry.documentPath());
  return 0;
}

uint32_t pageOrZero(int32_t page) {
  return page >= 0 ? static_cast<uint32_t>(page) : 0;
}

}  // namespace

// ---- Factory and class-wide settings ----

std::optional<QVKernel::DocumentKind> QVKernel::documentKindForPath(const std::string& path,
                                                                    bool isDirectory) {
  const std::string extension = lowercaseAscii(pf::path::extension(path));
  if (extension == "txt")
    return DocumentKind::Txt;
  if (extension == "pdf")
    return DocumentKind::Pdf;
  if (extension == "epub" || isDirectory)
    return DocumentKind::Epub;
  return std::nullopt;
}

void QVKernel::registerKernelClass(DocumentKind kind, KernelCreator creator) {
  ClassSettings& s = settings();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.registered.insert(kind);
  if (creator) {
    s.creators[kind] = std::move(creator);
  } else {
    s.creators.erase(kind);
  }
}

void QVKernel::registerKernelClassUnlessSet(DocumentKind kind, KernelCreator creator) {
  ClassSettings& s = settings();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.registered.insert(kind).second && creator)
    s.creators[kind] = std::move(creator);
}

pf::Ref<QVKernel> QVKernel::kernelByLoadingDocumentPath(const std::string& path) {
  std::lock_guard<std::mutex> opening(factoryMutex());
  if (path.empty()) {
    pf::logWarning(kLog, "请输入路径!");
    return nullptr;
  }
  bool isDirectory = false;
  if (!pf::FileManager::fileExists(path, &isDirectory))
    return nullptr;
  const auto kind = documentKindForPath(path, isDirectory);
  // A pipe, socket or device would block the open or never end: refused
  // before any kernel looks at it.
  const bool special = !isDirectory && !pf::FileManager::isRegularFile(path);
  if (!kind || special) {
    pf::logWarning(kLog, "暂时未支持该文件 %@", path);
    pf::logWarning(kLog, "%@: %@", path,
                   special ? "not a regular file (a pipe, socket or device)"
                           : "not a kind of book the reader opens (EPUB, TXT, PDF)");
    return nullptr;
  }
  // The screens open books without any set-up call of their own.
  registerKernelClasses();
  KernelCreator creator;
  {
    ClassSettings& s = settings();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (const auto it = s.creators.find(*kind); it != s.creators.end())
      creator = it->second;
  }
  pf::Ref<QVKernel> kernel = creator ? creator() : nullptr;
  if (!kernel) {
    pf::logWarning(kLog, "暂时未支持该文件 %@", path);
    return nullptr;
  }
  // Whatever the load answers, the kernel goes back: a damaged book shows as
  // one with no outlines and no pages.
  kernel->loadDocumentWithFilePath(path);
  return kernel;
}

void QVKernel::digestBookAfterFirstPage() {
  if (digestAsked_.exchange(true))
    return;
  // The layout cache is named after the book's digest, a read of the whole
  // file. Begun at the open, it ran beside the first page's layout on a
  // busy machine (a fifth of a cold open's instructions for a 5 MB book)
  // while nothing on the way to the first pixels needs it; from here it is
  // ready long before a count that starts after the first page looks for
  // its cache, and a count that starts earlier works it out itself.
  const std::string path = documentPath();
  if (!path.empty() && pf::FileManager::isRegularFile(path))
    QVBookLayoutCache::digestInBackground(path);
}

void QVKernel::setCSSFilePath(std::string path) {
  ClassSettings& s = settings();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.cssFilePath = std::move(path);
}

std::string QVKernel::cssFilePath() {
  ClassSettings& s = settings();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.cssFilePath;
}

void QVKernel::setDefaultPageStyle(pf::Ref<QVPageStyle> style) {
  ClassSettings& s = settings();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.defaultPageStyle = std::move(style);
}

pf::Ref<QVPageStyle> QVKernel::defaulPpageStyle() {
  ClassSettings& s = settings();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.defaultPageStyle)
    s.defaultPageStyle = pf::make<QVPageStyle>();
  return s.defaultPageStyle;
}

// ---- State ----

std::string QVKernel::documentPath() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return documentPath_;
}

void QVKernel::setDocumentPath(std::string path) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  if (path != documentPath_)
    digestAsked_.store(false);  // another book: its digest after its first page
  documentPath_ = std::move(path);
}

pf::Ref<QVPageStyle> QVKernel::pageStyle() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return pageStyle_;
}

void QVKernel::setPageStyle(pf::Ref<QVPageStyle> style) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  pageStyle_ = std::move(style);
}

QVOutlineList QVKernel::chapters() {
  {
    std::lock_guard<std::mutex> lock(listsMutex_);
    if (chapters_)
      return *chapters_;
  }
  // Built without the lock: a builder may call the engine under the kernel
  // mutex, which comes before this lock. Should two threads build at once,
  // the first to finish wins and the other list is dropped.
  auto built = makeChapters();
  std::lock_guard<std::mutex> lock(listsMutex_);
  if (!chapters_ && built)
    chapters_ = std::move(built);
  return chapters_ ? *chapters_ : QVOutlineList();
}

QVOutlineList QVKernel::outlines() {
  std::unique_lock<std::mutex> lock(listsMutex_);
  // A TXT book's list is a read of the whole file: a page's count asking for
  // it while the screen's thread reads it waits for that read. A builder may
  // take the kernel mutex (the PDF kernel's does), so the list is never asked
  // for with it held.
  outlinesBuilt_.wait(lock, [this] { return outlines_.has_value() || !buildingOutlines_; });
  if (outlines_)
    return *outlines_;
  // Built without the lock: a builder calls the engine, and may ask for
  // chapters(), which takes it.
  buildingOutlines_ = true;
  lock.unlock();
  auto built = makeOutlines();
  lock.lock();
  buildingOutlines_ = false;
  if (!outlines_ && built)
    outlines_ = std::move(built);
  outlinesBuilt_.notify_all();
  return outlines_ ? *outlines_ : QVOutlineList();
}

void QVKernel::installOutlines(std::optional<QVOutlineList> outlines) {
  std::lock_guard<std::mutex> lock(listsMutex_);
  outlines_ = std::move(outlines);
  // A list installed (a stored one) while another is being read answers
  // those waiting for it at once.
  outlinesBuilt_.notify_all();
}

bool QVKernel::outlinesBuilt() {
  std::lock_guard<std::mutex> lock(listsMutex_);
  return outlines_.has_value();
}

void QVKernel::installChapters(std::optional<QVOutlineList> chapters) {
  std::lock_guard<std::mutex> lock(listsMutex_);
  chapters_ = std::move(chapters);
}

pf::Rect QVKernel::screenBounds() const {
  const auto screen = pf::Screen::mainScreen();
  return screen ? screen->bounds() : pf::Rect{};
}

// ---- Defaults of the operations ----

bool QVKernel::loadDocumentWithFilePath(const std::string&) {
  return false;
}
std::optional<QVOutlineList> QVKernel::outlinesOfDocument() {
  return std::nullopt;
}
pf::Ref<pf::gfx::Image> QVKernel::imageOfPageNumber_inChapterNumber(uint32_t, uint32_t) {
  return nullptr;
}
pf::Ref<pf::gfx::Image> QVKernel::imageOfPage_inOutline(uint32_t pageIndex,
                                                        const pf::Ref<QVOutline>& outline) {
  return outline ? imageOfPageNumber_inChapterNumber(pageIndex, outline->outlineIndex()) : nullptr;
}
pf::Ref<pf::gfx::Image> QVKernel::imageOfPageNumber(uint32_t) {
  return nullptr;
}
uint32_t QVKernel::pageCountInChapterNumber(uint32_t) {
  return kNotFound;
}
bool QVKernel::getPageStartIndex_endIndex_withPageNumber_inOutline(int32_t*, int32_t*, uint32_t,
                                                                   const pf::Ref<QVOutline>&) {
  return false;
}
int32_t QVKernel::getPageIndexByElementIndex_inOutline(int32_t, const pf::Ref<QVOutline>&) {
  return -1;
}
int32_t QVKernel::getPageIndexByAnchor_inOutline(const std::string&, const pf::Ref<QVOutline>&) {
  return -1;
}
std::string QVKernel::getContentByPage(const PageModel&) {
  return std::string();
}
std::optional<std::string> QVKernel::selectContentOnPage_startPoint_endPoint_error(const PageModel&,
                                                                                   pf::Point,
                                                                                   pf::Point,
                                                                                   pf::Error*) {
  return std::nullopt;
}
std::optional<std::vector<pf::Rect>> QVKernel::selectedRectsOnPage_startPoint_endPoint_error(
    const PageModel&, pf::Point, pf::Point, pf::Error*) {
  return std::nullopt;
}
std::optional<std::string> QVKernel::selectContentOnPage_inOutline_startPoint_endPoint_error(
    uint32_t, const pf::Ref<QVOutline>&, pf::Point, pf::Point, pf::Error*) {
  return std::nullopt;
}
std::optional<std::vector<pf::Rect>>
QVKernel::selectedRectsOnPage_inOutline_startPoint_endPoint_error(uint32_t,
                                                                  const pf::Ref<QVOutline>&,
                                                                  pf::Point, pf::Point,
                                                                  pf::Error*) {
  return std::nullopt;
}
std::optional<std::pair<uint32_t, uint32_t>>
QVKernel::selectedElementLocationOnPage_startPoint_endPoint_error(const PageModel&, pf::Point,
                                                                  pf::Point, pf::Error*) {
  return std::nullopt;
}
std::optional<std::vector<pf::Rect>> QVKernel::selectedRectsOnPage_startIndex_endIndex_error(
    const PageModel&, int32_t, int32_t, pf::Error*) {
  return std::nullopt;
}
std::optional<std::vector<pf::Rect>> QVKernel::selectedRectsOnPage_atPoint_error(const PageModel&,
                                                                                pf::Point,
                                                                                pf::Error*) {
  return std::nullopt;
}
int32_t QVKernel::indexByPoint_onPage(pf::Point, const PageModel&) {
  return -1;
}
pf::Ref<QVClickResult> QVKernel::clickOnPage_atPoint(const PageModel&, pf::Point) {
  return nullptr;
}

int32_t QVKernel::countPagesOfEntry(const QVOutline&, const QVKernelTask&) {
  return -1;
}
int32_t QVKernel::countPagesOfEntryToRead(const QVOutline& entry, const QVKernelTask& task) {
  return countPagesOfEntry(entry, task);
}
int32_t QVKernel::pageIndexOfAnchorInEntry(const QVOutline&, const std::string&,
                                           const QVKernelTask&) {
  return -1;
}
QVKernel::LayoutRecordMaker QVKernel::layoutOfOutline(const QVOutline&, const QVKernelTask&) {
  return {};
}

std::string QVKernel::layoutFileNameOfOutline(const QVOutline& outline) const {
  return pf::path::lastComponent(outline.documentPath());
}

// ---- Locks and the main thread ----

QVKernel::KernelLock::KernelLock(QVKernel& kernel) : lock_(kernel.mutex_) {
  ++tKernelLocksHeld;
}

QVKernel::KernelLock::~KernelLock() {
  --tKernelLocksHeld;
}

void QVKernel::deliverOnMainThread(const std::function<void()>& completion) {
  if (!completion)
    return;
  // The main thread may be waiting for this very kernel mutex (a page-style
  // change, a cancel): delivering while holding one would deadlock.
  assert(tKernelLocksHeld == 0 && "posting to the main thread while holding a kernel mutex");
  if (tKernelLocksHeld != 0) {
    pf::logError(kLog, "a completion was posted while a kernel mutex was held");
  }
  pf::DispatchQueue::main()->sync(completion);
}

void QVKernel::cancelAllTasksAndResetLayout() {
  QVParserOperation::cancelAllTasks();
  KernelLock lock(*this);
  layoutCache_ = nullptr;
  resetEngineLayout();
  const pf::Ref<QVPageStyle> style = pageStyle();
  layoutStyleName_ = style ? style->description() : std::string();
}

// ---- Whole-book count ----

void QVKernel::startWholeBookCount(TotalPageCountCompletion completion) {
  // The task keeps the kernel alive until it ends.
  auto kernel = self<QVKernel>();
  const uint64_t ticket = latestWholeBookCount_.fetch_add(1) + 1;
  QVParserOperation::operationWithTask_startNow(
      [kernel, ticket, completion = std::move(completion)](QVParserOperation& task) {
        kernel->runWholeBookCount(task, ticket, completion);
      },
      true);
}

std::vector<QVLayoutCacheKey> QVKernel::layoutCacheKeys(const QVOutlineList& outlines) const {
  std::vector<QVLayoutCacheKey> keys;
  keys.reserve(outlines.size());
  for (const auto& outline : outlines) {
    keys.push_back(QVLayoutCacheKey{layoutFileNameOfOutline(*outline), outline->startByte(),
                                    outline->endByte()});
  }
  return keys;
}

void QVKernel::runWholeBookCount(QVParserOperation& task, uint64_t ticket,
                                 const TotalPageCountCompletion& completion) {
  // A count started during a quick page-style change overlaps the cancelled
  // one before it, which still holds the shared condition: the flag stays set
  // while either runs, and only the later one touches the total.
  activeWholeBookCounts_.fetch_add(1);
  const auto isLatestCount = [&] { return latestWholeBookCount_.load() == ticket; };

  // The cache file is named after the style of the engine's layouts when
  // this count starts, and only that name is used, also for the save at the
  // end: should the style change meanwhile, its sync cancels this count, and
  // a count that saw the old layout must not file it under the new style's
  // name. The style object itself may already say the new style while the
  // engine still holds the old layouts (changed in place, not yet synced).
  const std::string book = documentPath();
  const pf::Ref<QVPageStyle> style = pageStyle();
  std::string styleName;
  {
    KernelLock lock(*this);
    styleName = layoutStyleName_;
  }
  if (styleName.empty() && style)
    styleName = style->description();

  // Lists first: building them may take the kernel mutex.
  const QVOutlineList entries = entriesForWholeBookCount();
  const QVOutlineList contentFiles = outlines();

  // Reading the stored cache hashes the whole book; that needs no lock. Its
  // path is worked out once, for the load and for the save: each look costs
  // the digest's memo, stats of the book and of the caches folder.
  pf::Ref<QVBookLayoutCache> stored;
  std::optional<std::string> cachePath;
  bool lookedUp = false;
  const auto lookUpStoredCache = [&] {
    lookedUp = true;
    if (style && !book.empty())
      cachePath = QVBookLayoutCache::cachedPathForBook_withStyleDescription(book, styleName);
    if (cachePath) {
      stored = QVBookLayoutCache::loadCacheAtPath(*cachePath);
      if (stored && !stored->matchesOutlines(layoutCacheKeys(contentFiles))) {
        pf::logWarning(kLog, "discarding a layout cache that does not match the outlines of %@",
                       book);
        stored = nullptr;
      }
    }
    KernelLock lock(*this);
    // A page-style change cancels before it drops the held cache under this
    // mutex: a cancelled count reaching here late would put back the old
    // style's layouts, under a later count already walking the new ones.
    if (!task.isCancelled())
      layoutCache_ = stored;
  };
  // A book whose digest is not known yet is counted while the digest is
  // read beside the count (a fifth of a cold count of a book of pictures):
  // the cache is looked up once the digest is there, and the entries after
  // take their counts from it, which are what the engine counts for the
  // same bytes and style. Its name stays the full digest's, so no count of
  // other bytes is ever taken for this book's.
  const bool digestAside =
      style && !book.empty() && QVBookLayoutCache::digestRunningInBackground(book);
  if (digestAside) {
    KernelLock lock(*this);
    if (!task.isCancelled())
      layoutCache_ = nullptr;
  } else {
    lookUpStoredCache();
  }

  QVParserOperation::sharedCondition().lock();
  if (isLatestCount())
    totalPageNumber_.store(0);

  uint32_t sum = 0;
  pf::Ref<QVOutline> previous;   // the last existing entry
  pf::Ref<QVOutline> fileStart;  // the entry whose file was counted last
  size_t visited = 0;
  const auto total = static_cast<uint32_t>(entries.size());
  task.setProgress(0, total);
  for (; visited < entries.size() && !task.isCancelled(); ++visited) {
    if (!QVParserOperation::waitWhileChapterRequestsPending(task))
      break;
    if (!lookedUp && !QVBookLayoutCache::digestRunning(book))
      lookUpStoredCache();
    KernelLock lock(*this);
    // Checked under the mutex: a page-style change cancels first and resets
    // the engine under the mutex after, so nothing counted here is stale.
    if (task.isCancelled())
      break;
    QVOutline& entry = *entries[visited];
    if (!entry.isExist()) {
      entry.setStartPageCount(sum);
      entry.setPageCount(0);
    } else if (const std::string anchor = entry.anchorLabel();
               previous && fileStart && entry.documentPath() == previous->documentPath() &&
               (!anchor.empty() || entry.outlineIndex() == fileStart->outlineIndex())) {
      // Inside the file counted last: at its anchor, or at its top when the
      // entry shares that file's outline.
      int32_t page = 0;
      if (!anchor.empty()) {
        page = layoutCache_
                   ? layoutCache_->getPageIndexByAnchor_inOutline(anchor, entry.outlineIndex())
                   : pageIndexOfAnchorInEntry(entry, anchor, task);
      }
      entry.setPageIndex(pageOrZero(page));
      entry.setStartPageCount(fileStart->startPageCount() + pageOrZero(page));
      previous = entries[visited];
    } else {
      const uint32_t pages = layoutCache_
                                 ? layoutCache_->getPageCountWithChapterNum(entry.outlineIndex())
                                 : pagesOrZero(countPagesOfEntry(entry, task), entry);
      entry.setPageCount(pages);
      entry.setStartPageCount(sum);
      sum += pages;
      previous = entries[visited];
      fileStart = entries[visited];
    }
    task.setProgress(static_cast<uint32_t>(visited + 1), total);
  }

  if (isLatestCount())
    totalPageNumber_.store(sum);
  activeWholeBookCounts_.fetch_sub(1);
  const bool complete = visited == entries.size();

  // The engine's paginations for the layout cache are taken now, while the
  // engine surely holds them; turning them into the cache's records waits
  // until the screen has its total.
  std::vector<LayoutRecordMaker> makers;
  if (complete && !stored)
    makers = layoutRecordMakers(task, contentFiles);

  QVParserOperation::sharedCondition().unlock();

  const bool finished = complete && !task.isCancelled();
  if (completion)
    deliverOnMainThread([&] { completion(finished, sum); });

  if (!lookedUp && complete) {
    // The digest read beside the count names the cache: one stored under it
    // is this book's as it is, and is taken instead of the one counted.
    lookUpStoredCache();
    if (stored)
      return;
  }

  // The cache is built from what was taken, under the name of the style
  // this count began with, and written even when the book is closed
  // meanwhile (a book of many chapters writes megabytes): the records never
  // change after the build.
  if (makers.empty())
    return;
  const auto built = buildLayoutCache(makers, contentFiles, sum);
  if (!built)
    return;
  {
    KernelLock lock(*this);
    // A page-style change cancels before it drops the held cache: the old
    // style's layout must not come back over it.
    if (!task.isCancelled())
      layoutCache_ = built;
  }
  if (cachePath)
    built->saveToCachePath(*cachePath);
}

std::vector<QVKernel::LayoutRecordMaker> QVKernel::layoutRecordMakers(
    const QVKernelTask& task, const QVOutlineList& outlines) {
  std::vector<LayoutRecordMaker> makers;
  makers.reserve(outlines.size());
  // A page-style change cancels before it resets the engine's layouts
  // under the mutex: tested under the mutex before each file, the
  // cancellation keeps the new style's layouts out, and a count cancelled
  // meanwhile takes nothing and saves nothing. The mutex is let go between
  // files, so a page being drawn waits for one file at most (a TXT book may
  // have a hundred thousand chapters).
  for (const auto& outline : outlines) {
    KernelLock lock(*this);
    if (task.isCancelled())
      return {};
    auto maker = layoutOfOutline(*outline, task);
    if (!maker)
      return {};  // the engine no longer holds every file's pages
    makers.push_back(std::move(maker));
  }
  return makers;
}

pf::Ref<QVBookLayoutCache> QVKernel::buildLayoutCache(const std::vector<LayoutRecordMaker>& makers,
                                                      const QVOutlineList& outlines,
                                                      uint32_t total) {
  if (outlines.empty() || makers.size() != outlines.size())
    return nullptr;
  std::vector<pf::Ref<QVHtmlLayoutCache>> records;
  records.reserve(outlines.size());
  for (size_t i = 0; i < outlines.size(); ++i) {
    auto record = makers[i]();
    if (!record)
      return nullptr;
    const QVOutline& outline = *outlines[i];
    record->setHtmlFile(layoutFileNameOfOutline(outline));
    record->setStartByte(outline.startByte());
    record->setEndByte(outline.endByte());
    // An anchor the engine could not place would make the file unreadable.
    std::vector<pf::Ref<QVAnchor>> anchors;
    for (const auto& anchor : record->anchors()) {
      if (anchor && anchor->pageIndex() < record->pageInfos().size())
        anchors.push_back(anchor);
    }
    record->setAnchors(std::move(anchors));
    records.push_back(std::move(record));
  }
  return QVBookLayoutCache::bookLayoutCacheWithTotalPage_htmlLayoutCaches(total,
                                                                          std::move(records));
}

// ---- One chapter ----

void QVKernel::startChapterPageCount(uint32_t outlineIndex, PageCountCompletion completion) {
  auto kernel = self<QVKernel>();
  QVParserOperation::operationWithTask_startNow(
      [kernel, outlineIndex, completion = std::move(completion)](QVParserOperation& task) {
        kernel->runChapterPageCount(task, outlineIndex, completion);
      },
      true);
}

void QVKernel::runChapterPageCount(QVParserOperation& task, uint32_t outlineIndex,
                                   const PageCountCompletion& completion) {
  uint32_t count = 0;
  bool counted = false;
  if (!task.isCancelled()) {
    // Lists first: building them may take the kernel mutex.
    const QVOutlineList contentFiles = outlines();
    const QVOutlineList entries = chapters();
    task.setProgress(0, 1);
    // Inside the gate before waiting for the mutex, so a whole-book count
    // that is between two chapters lets this one go first.
    QVParserOperation::ChapterRequest request;
    KernelLock lock(*this);
    if (!task.isCancelled() && outlineIndex < contentFiles.size()) {
      const QVOutline& outline = *contentFiles[outlineIndex];
      const int32_t pages = countPagesOfEntryToRead(outline, task);
      if (pages >= 0) {
        count = static_cast<uint32_t>(pages);
        counted = true;
      } else {
        pf::logWarning(kLog, "cannot paginate %@", outline.documentPath());
      }
      contentFiles[outlineIndex]->setPageCount(count);
      const std::string file = outline.documentPath();
      for (const auto& entry : entries) {
        if (entry->chapterIndex() <= outline.chapterIndex() || entry->documentPath() != file) {
          continue;
        }
        if (const std::string anchor = entry->anchorLabel(); !anchor.empty()) {
          entry->setPageIndex(pageOrZero(pageIndexOfAnchorInEntry(*entry, anchor, task)));
        }
      }
      pf::logDebug(kLog, "pageCount %lu", count);
      task.setProgress(1, 1);
    } else if (outlineIndex >= contentFiles.size()) {
      pf::logWarning(kLog, "no outline %lu to count", outlineIndex);
    }
  }
  const bool finished = counted && !task.isCancelled();
  if (completion)
    deliverOnMainThread([&] { completion(finished, count); });
}
