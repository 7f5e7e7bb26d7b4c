#include "engine/formats/book_cache.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "engine/base/scoped_lock.h"
#include "engine/base/zl_file.h"
#include "engine/base/zl_input_stream.h"
#include "engine/document/a_label.h"
#include "engine/document/base_label.h"
#include "engine/document/page_model.h"
#include "engine/document/page_style.h"
#include "engine/formats/book_reader.h"
#include "engine/formats/css_parse.h"
#include "engine/formats/string_reader.h"
#include "engine/formats/txt_book_reader.h"

BookCache::BookCache() : lru_(new CacheStrategyLRU<std::string>(kMaxReaders)) {
  initMutex(&mutex_);
  initMutex(&cssMutex_);
  initMutex(&runningMutex_);
}

BookCache::~BookCache() {
  {
    ScopedLock lock(&mutex_);
    leading_ = qv_shared_ptr<Reader>();
    readers_.clear();
    readerBytes_ = 0;
    pageInfos_.clear();
    delete lru_;
    lru_ = nullptr;
  }
  {
    ScopedLock lock(&cssMutex_);
    cssParses_.clear();
  }
  destroyMutex(&runningMutex_);
  destroyMutex(&cssMutex_);
  destroyMutex(&mutex_);
}

qv_shared_ptr<Reader> BookCache::reader(const CEBookParams& params) {
  ScopedLock lock(&mutex_);
  return readerLocked(params, false);
}

qv_shared_ptr<Reader> BookCache::readerForPage(const CEBookParams& params) {
  ScopedLock lock(&mutex_);
  const int32_t page = params.pageIndex;
  const bool early = page >= 0 && page < kLeadingPages;
  if (early && leading_ && leadingKey_ == params.key) {
    return leading_;
  }
  const bool leading = early && params.type == EBookTypeEpub && params.elementsOnly == 0 &&
                       readers_.count(params.key) == 0 && pageInfos_.count(params.key) == 0;
  return readerLocked(params, leading);
}

qv_shared_ptr<Reader> BookCache::readerLocked(const CEBookParams& params, bool leading) {
  int32_t status = -2;
  qv_shared_ptr<Reader> found = loadReaderLocked(params, false, &status, leading);
  if (status != -1 || !found) {
    return qv_shared_ptr<Reader>();
  }
  if (found.get() == leading_.get()) {
    return found;
  }
  // A reader of a long content holds a part of it: the part of the page
  // asked for, which may have to be read and laid out now.
  setRunning(found.get());
  const bool shown = found->showPage(params.pageIndex);
  setRunning(nullptr);
  found->discardPendingCancel();
  return shown ? found : qv_shared_ptr<Reader>();
}

void BookCache::setRunning(Reader* reader) {
  ScopedLock lock(&runningMutex_);
  running_ = reader;
}

int BookCache::cancelLayout() {
  ScopedLock lock(&runningMutex_);
  if (running_ == nullptr) {
    return 0;
  }
  running_->cancel();
  return 1;
}

qv_shared_ptr<Reader> BookCache::makeReader(const CEBookParams& params, bool countOnly,
                                            int32_t* status, bool leading, bool* leadingMade) {
  const PageStyle* style = sharedPageStyle();
  const std::string cssPath = style->cssPath();
  // An EPUB's own sheet is for that book alone: text made elsewhere takes
  // only a sheet the reader gave.
  const std::string sheetOfReader = style->followsBookCss() ? std::string() : cssPath;
  qv_shared_ptr<Reader> made;
  switch (params.type) {
    case EBookTypeEpub:
      made = new BookReader(cssPath);
      break;
    case EBookTypeTxt:
      made = new TxtBookReader(sheetOfReader, txtEncoding_.load());
      break;
    case EBookTypeString:
      made = new CStringReader(sheetOfReader);
      break;
    default:
      *status = -4;
      return qv_shared_ptr<Reader>();
  }
  setRunning(made.get());
  switch (params.type) {
    case EBookTypeEpub:
      if (leading) {
        const auto read = static_cast<BookReader&>(*made).readLeading(
            params.path, kLeadingElements, kLeadingPages - 1);
        if (read == BookReader::LeadingRead::kLeading && leadingMade != nullptr) {
          *leadingMade = true;
        }
        if (read == BookReader::LeadingRead::kCancelled) {
          // Not kept: a reader holding the file's first elements alone must
          // never be laid out again as though it held them all.
          *status = -2;
          break;
        }
        if (read != BookReader::LeadingRead::kNone) {
          *status = -1;
          break;
        }
      }
      *status = made->readFile(params.path, params.elementsOnly != 0, countOnly);
      break;
    case EBookTypeTxt:
      if (ZLInputStream* stream = txtStream(params, countOnly)) {
        *status = static_cast<TxtReader&>(*made).readRange(*stream, params.path, params.startByte,
                                                          params.endByte, countOnly);
      } else {
        *status = made->readRange(params.path, params.startByte, params.endByte, countOnly);
      }
      break;
    default:
      *status = made->readText(params.text);
      break;
  }
  setRunning(nullptr);
  // A cancel that came after the layout had ended must not suppress the
  // next one.
  made->discardPendingCancel();
  if (*status != -1) {
    return qv_shared_ptr<Reader>();
  }
  return made;
}

ZLInputStream* BookCache::txtStream(const CEBookParams& params, bool countOnly) {
  const std::string& path = params.path;
  // A whole-book count reads chapter after chapter of the same file, each
  // starting where the last ended; looking the file up again for each of a
  // hundred thousand small chapters took a tenth of the count. Within such a
  // run the file is looked at again once a second, and any other read
  // (another file or range, a read that lays out pages) looks at it first,
  // so a book changed between two opens or two counts is read as it is now.
  const auto now = std::chrono::steady_clock::now();
  const bool continuesCount = countOnly && lastTxtReadCounted_ && !txtStream_.isNull() &&
                              path == txtStreamPath_ && params.startByte >= 0 &&
                              params.startByte == lastTxtEndByte_ + 1 &&
                              now - txtStreamCheckedAt_ < kTxtRecheckAfter;
  lastTxtReadCounted_ = countOnly;
  lastTxtEndByte_ = params.endByte;
  if (continuesCount) {
    return txtStream_.get();
  }
  txtStreamCheckedAt_ = now;
  const std::optional<FileStamp> stamp = fileStampOf(path);
  if (!stamp) {
    txtStream_ = qv_shared_ptr<ZLInputStream>();
    txtStreamPath_.clear();
    return nullptr;
  }
  if (!txtStream_.isNull() && path == txtStreamPath_ && *stamp == txtStreamStamp_) {
    return txtStream_.get();
  }
  txtStream_ = ZLFile(path).openInputStream();
  if (txtStream_.isNull() || !txtStream_->open()) {
    txtStream_ = qv_shared_ptr<ZLInputStream>();
    txtStreamPath_.clear();
    return nullptr;
  }
  txtStreamPath_ = path;
  txtStreamStamp_ = *stamp;
  return txtStream_.get();
}

void BookCache::keepPageInfo(const std::string& key, Reader& reader) {
  if (pageInfos_.count(key) != 0) {
    return;
  }
  qv_shared_ptr<PageInfo> info = buildPageInfo(reader);
  if (info) {
    pageInfos_[key] = info;
  }
}

qv_shared_ptr<Reader> BookCache::loadReader(const CEBookParams& params, bool countOnly,
                                            int32_t* status) {
  int32_t ignored = -2;
  ScopedLock lock(&mutex_);
  return loadReaderLocked(params, countOnly, status == nullptr ? &ignored : status);
}

qv_shared_ptr<Reader> BookCache::loadReaderLocked(const CEBookParams& params, bool countOnly,
                                                  int32_t* status, bool leading) {
  const std::string& key = params.key;

  auto found = readers_.find(key);
  if (found != readers_.end()) {
    ReaderItem& item = found->second;
    lru_->Put(key);
    if (item.stale) {
      setRunning(item.reader.get());
      item.reader->restyle();
      setRunning(nullptr);
      item.reader->discardPendingCancel();
      // A cancelled relayout leaves the reader without pages: still stale.
      item.stale = item.reader->needsLayout();
      if (item.stale) {
        *status = -2;
        return qv_shared_ptr<Reader>();
      }
      keepPageInfo(key, *item.reader);
      reweigh(item);
      qv_shared_ptr<Reader> kept = item.reader;  // `item` may go in the trim
      trimToBudget(key);
      *status = -1;
      return kept;
    }
    *status = -1;
    return item.reader;
  }

  bool leadingMade = false;
  qv_shared_ptr<Reader> made = makeReader(params, countOnly, status, leading, &leadingMade);
  if (!made) {
    return made;
  }
  if (params.elementsOnly != 0) {
    return made;
  }
  if (leadingMade) {
    leading_ = made;
    leadingKey_ = key;
    return made;
  }
  const size_t bytes = made->approximateBytes();
  if ((countOnly || made->needsLayout()) && bytes > kMaxReaderBytes && key != currentKey_) {
    // Too big to keep for a layout that has to run again anyway.
    if (made->needsLayout()) {
      made = qv_shared_ptr<Reader>();
      releaseFreedMemory(bytes);
      *status = -2;
      return made;
    }
    keepPageInfo(key, *made);
    // The caller drops it right after; its memory goes back at the next trim.
    releasedSinceTrim_ += bytes;
    return made;
  }
  std::string evicted = lru_->Put(key);
  if (!evicted.empty() && evicted == currentKey_) {
    evicted = lru_->Put(currentKey_);
  }
  if (!evicted.empty()) {
    forget(evicted);  // its page info stays
  }
  if (evicted == key) {
    return made;  // no room beside the current content: handed out, not kept
  }
  ReaderItem item;
  item.reader = made;
  // A count-only layout draws nothing and a cancelled one made no pages:
  // either way the reader is laid out again on its next use (but for one
  // that lays out for drawing only the part of the page shown).
  item.stale = (countOnly && !made->drawsAfterCount()) || made->needsLayout();
  item.bytes = bytes;
  readerBytes_ += bytes;
  readers_[key] = item;
  trimToBudget(key);
  if (made->needsLayout()) {
    // Cancelled: kept for a later layout, but this call has no pages to give.
    *status = -2;
    return qv_shared_ptr<Reader>();
  }
  keepPageInfo(key, *made);
  return made;
}

void BookCache::forget(const std::string& key) {
  auto found = readers_.find(key);
  if (found == readers_.end()) {
    return;
  }
  readerBytes_ -= std::min(readerBytes_, found->second.bytes);
  readers_.erase(found);
}

void BookCache::reweigh(ReaderItem& item) {
  readerBytes_ -= std::min(readerBytes_, item.bytes);
  item.bytes = item.reader->approximateBytes();
  readerBytes_ += item.bytes;
}

void BookCache::trimToBudget(const std::string& keep) {
  if (readerBytes_ <= kMaxReaderBytes) {
    return;
  }
  const std::vector<std::string> keys = lru_->keys();
  // Only large readers count towards giving memory back: what small ones
  // free lies in small blocks between live ones, which the next readers
  // take again, and a trim would walk (and advise the kernel about) the
  // whole heap for nothing. A book of a hundred thousand small chapters
  // spent a fifth of its count there.
  size_t released = 0;
  for (auto it = keys.rbegin(); it != keys.rend() && readerBytes_ > kMaxReaderBytes; ++it) {
    if (*it == keep || *it == currentKey_) {
      continue;
    }
    const size_t before = readerBytes_;
    lru_->Remove(*it);
    forget(*it);
    if (before - readerBytes_ >= kLargeReaderBytes) {
      released += before - readerBytes_;
    }
  }
  releaseFreedMemory(released);
}

void BookCache::releaseFreedMemory(size_t bytes) {
  // The allocator keeps what a dropped reader freed for later use by any
  // size, so the resident size would stay at its highest however little
  // is kept. Handing it back costs a walk of the free lists and a flush of
  // every processor's address cache for each free run it advises (tens of
  // milliseconds with the pagination threads running), and the next readers
  // fault the advised pages in again. So it is weighed once twice the
  // readers' budget has gone, and done only when the allocator then holds
  // that much free below its top: mostly the next readers have taken the
  // freed memory again already, and a trim would give back nothing they
  // don't ask for at once. (Programs on jemalloc hand aged free pages back
  // by themselves: glibc's figures show nothing held there and no trim runs.)
  constexpr size_t kTrimEvery = 2 * kMaxReaderBytes;
  releasedSinceTrim_ += bytes;
  if (releasedSinceTrim_ < kTrimEvery) {
    return;
  }
  releasedSinceTrim_ = 0;
#if defined(__GLIBC__)
  if (heldFreeBytes() >= kTrimEvery) {
    malloc_trim(0);
  }
#endif
}

size_t BookCache::heldFreeBytes() {
#if defined(__GLIBC__)
  // Free bytes inside the heap, not counting its top, which the allocator
  // gives back by itself past its trim threshold.
  const struct mallinfo2 info = mallinfo2();
  return info.fordblks > info.keepcost ? info.fordblks - info.keepcost : 0;
#else
  return 0;
#endif
}

size_t BookCache::keptReaderBytes() {
  ScopedLock lock(&mutex_);
  return readerBytes_;
}

int32_t BookCache::pageCount(const CEBookParams& params, bool countOnly) {
  // The reader's pages are read under the lock too: another thread may be
  // laying the same reader out again.
  ScopedLock lock(&mutex_);
  auto found = pageInfos_.find(params.key);
  if (found != pageInfos_.end()) {
    return found->second->pageCount();
  }
  int32_t status = -2;
  qv_shared_ptr<Reader> made = loadReaderLocked(params, countOnly, &status);
  if (status != -1 || !made) {
    return -1;
  }
  return made->pageCount();
}

bool BookCache::hasReader(const CEBookParams& params) {
  ScopedLock lock(&mutex_);
  auto found = readers_.find(params.key);
  return found != readers_.end() && !found->second.stale;
}

bool BookCache::hasReaders() {
  ScopedLock lock(&mutex_);
  return !readers_.empty();
}

bool BookCache::hasPageInfo(const CEBookParams& params) {
  ScopedLock lock(&mutex_);
  return pageInfos_.count(params.key) != 0;
}

qv_shared_ptr<PageInfo> BookCache::pageInfo(const CEBookParams& params) {
  ScopedLock lock(&mutex_);
  auto found = pageInfos_.find(params.key);
  return found == pageInfos_.end() ? qv_shared_ptr<PageInfo>() : found->second;
}

int32_t BookCache::pageIndexOfElement(const CEBookParams& params, int32_t element) {
  ScopedLock lock(&mutex_);
  auto found = pageInfos_.find(params.key);
  return found == pageInfos_.end() ? -1 : pageOfElement(found->second.get(), element);
}

int32_t BookCache::pageIndexOfAnchor(const CEBookParams& params, const char* name) {
  ScopedLock lock(&mutex_);
  if (pageInfos_.count(params.key) == 0) {
    int32_t status = -2;
    if (!loadReaderLocked(params, false, &status) || status != -1) {
      return -1;
    }
  }
  auto found = pageInfos_.find(params.key);
  if (found == pageInfos_.end()) {
    return -1;
  }
  if (name == nullptr) {
    return -1;
  }
  return found->second->pageOfAnchor(name);
}

void BookCache::invalidate() {
  ScopedLock lock(&mutex_);
  leading_ = qv_shared_ptr<Reader>();
  leadingKey_.clear();
  for (auto& entry : readers_) {
    entry.second.stale = true;
  }
  pageInfos_.clear();
}

void BookCache::applyColors() {
  ScopedLock lock(&mutex_);
  for (auto& entry : readers_) {
    entry.second.reader->applyColors();
  }
  if (leading_) {
    leading_->applyColors();
  }
}

void BookCache::setCurrentKey(const std::string& key) {
  ScopedLock lock(&mutex_);
  currentKey_ = key;
}

std::vector<std::string> BookCache::recentKeys() {
  ScopedLock lock(&mutex_);
  return lru_->keys();
}

int32_t BookCache::detectTxtEncoding(const char* path) {
  const int32_t code = detectTextEncoding(path);
  txtEncoding_.store(code);
  return code == TxtEncodingUnreadable ? -1 : 0;
}

int32_t BookCache::findTxtChapters(const char* path, int32_t encoding,
                                   std::vector<qv_shared_ptr<CChapter>>& out) {
  // The chapter finder keeps nothing in a cache, and the one shared thing
  // its construction touches, the style sheets, has its own lock.
  // A big book is read in pieces at once: opening one waits for its list.
  TxtBookReaderForChapterList finder(encoding);
  const int pieces = std::min<int>(TxtBookReaderForChapterList::kReadPieces,
                                   static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
  const int32_t status =
      finder.readFileInPieces(path == nullptr ? std::string() : std::string(path), pieces,
                              TxtBookReaderForChapterList::kMinPieceBytes);
  if (status == -1) {
    // The finder goes with this call: its chapters change hands rather than
    // being copied (thousands of titles and paths in a long book, on the way
    // to the chapter list a screen is waiting for).
    std::vector<qv_shared_ptr<CChapter>>& found = finder.chapters();
    out.insert(out.end(), std::make_move_iterator(found.begin()),
               std::make_move_iterator(found.end()));
    found.clear();
  }
  return status;
}

int32_t BookCache::findTxtFirstChapter(const char* path, int32_t encoding, CChapter* out) {
  TxtBookReaderForChapterList finder(encoding);
  finder.stopOnceFirstEntryKnown();
  const int32_t status = finder.readFile(path == nullptr ? std::string() : std::string(path), false, false);
  if (status != -1 && !(status == -2 && finder.stoppedEarly())) {
    return status;
  }
  const std::vector<qv_shared_ptr<CChapter>>& found = finder.chapters();
  if (found.empty() || out == nullptr) {
    return -2;
  }
  out->assign(*found.front());
  return -1;
}

qv_shared_ptr<CssParse> BookCache::cssParse(const std::string& path) {
  ScopedLock lock(&cssMutex_);
  auto found = cssParses_.find(path);
  return found == cssParses_.end() ? qv_shared_ptr<CssParse>() : found->second;
}

int BookCache::putCssParse(const std::string& path, const qv_shared_ptr<CssParse>& parse) {
  if (!parse) {
    return 0;
  }
  // Dropping the map's hold frees a sheet only when no reader holds it any
  // more (freeing a sheet takes no lock, so it may happen under this one).
  ScopedLock lock(&cssMutex_);
  if (cssParses_.size() > kMaxCssParses && cssParses_.count(path) == 0) {
    cssParses_.erase(cssParses_.begin());
  }
  cssParses_[path] = parse;
  return 1;
}

size_t BookCache::cssParseCount() {
  ScopedLock lock(&cssMutex_);
  return cssParses_.size();
}

qv_shared_ptr<PageInfo> BookCache::buildPageInfo(Reader& reader) {
  if (reader.pages().empty()) {
    return qv_shared_ptr<PageInfo>();
  }
  qv_shared_ptr<PageInfo> info(new PageInfo());
  for (BasePage* page : reader.pages()) {
    if (page == nullptr || page->lines().empty()) continue;
    const qv_shared_ptr<PageLine>& firstLine = page->lines().front();
    const qv_shared_ptr<PageLine>& lastLine = page->lines().back();
    if (!firstLine || !lastLine) continue;
    info->addPageRange(PageRange(firstLine->startIndex(), lastLine->endIndex()));
  }
  // A reader that holds a part of its content knows the places of all of it.
  std::vector<Reader::Anchor> held;
  const std::vector<Reader::Anchor>* anchors = reader.partAnchors();
  if (anchors == nullptr) {
    if (const auto* base = dynamic_cast<const BaseReader*>(&reader)) base->collectAnchors(held);
    anchors = &held;
  }
  for (const Reader::Anchor& anchor : *anchors) {
    const int32_t page = pageOfElement(info.get(), anchor.first);
    if (anchor.link || page >= 0) {
      info->addAnchor(anchor.name.c_str(), anchor.first, anchor.last, page);
    }
  }
  return info;
}

int32_t BookCache::pageOfElement(const PageInfo* info, int32_t element) {
  if (info == nullptr) {
    return -1;
  }
  const std::vector<PageRange>& ranges = info->pageRanges();
  int32_t lo = 0;
  int32_t hi = static_cast<int32_t>(ranges.size()) - 1;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const PageRange& range = ranges[static_cast<size_t>(mid)];
    if (range.endIndex() < element) {
      lo = mid + 1;
    } else if (range.startIndex() <= element) {
      return mid;
    } else {
      hi = mid - 1;
    }
  }
  return -1;
}
