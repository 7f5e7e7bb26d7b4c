// BookCache: the engine's cache of parsed content, owned by the application
// object (Application::bookCache).
//
// It keeps up to kMaxReaders laid-out readers keyed by content
// (CEBookParams::key), and no more than kMaxReaderBytes of them by their
// approximate size, evicting the least recently used ones but never the
// content being drawn (setCurrentKey): a few huge chapters must not take the
// process down. A reader made by a count-only read that weighs more than the
// whole budget on its own is handed out and not kept (it would be laid out
// again before any use anyway). The pagination result (PageInfo) of
// every content it has laid out, until the page style changes; the parsed
// style sheets the readers share; and the encoding code of the TXT book in
// use. It makes readers on demand: BookReader for an EPUB content file,
// TxtBookReader for a TXT chapter, CStringReader for text in memory.
//
// A reader is stale when it must be laid out again before use: after a
// page-style change (invalidate), when it was made by a count-only read, and
// when its layout did not run to its end (a cancel), even though its read
// succeeded. hasReader() answers false for a stale reader; the next reader()
// or loadReader() lays it out again. A call whose layout was cancelled
// (cancelLayout) fails with -2 and keeps its reader, stale.
//
// Style sheets are shared: the cache and every reader made with a sheet hold
// it through qv_shared_ptr, so a sheet dropped from the cache (it keeps at
// most 11) lives on while a reader still uses it.
//
// Threads and locks. The kernels call in from their pagination tasks, the
// render task and the main thread.
//   - `mutex_` guards readers_, lru_, pageInfos_ and currentKey_. It is held
//     through the whole of loadReader, parse and layout included, so one
//     content is never built twice and a thread that needs another content
//     waits for the running parse.
//   - `cssMutex_` guards cssParses_. It is a leaf: taken alone or while
//     `mutex_` is held (readers are constructed inside loadReader), and no
//     other lock is ever taken while it is held.
//   - `runningMutex_` guards running_, the reader loadReader is reading or
//     laying out. cancelLayout takes only it (never `mutex_`, which the
//     running call holds), then the reader's own mutex inside it.
//   - txtEncoding_ is atomic.
//   - The cache never takes the application's mutex: the application may
//     hold its own mutex while it creates or deletes the cache (order:
//     application, then cache), and everything the cache asks the
//     application for (page style, style sheets) takes no application lock.
//   - Readers and page infos are handed out as shared pointers; callers use
//     them outside the locks. Nothing here makes two threads lay out one
//     reader at once: the kernels serialise the calls for one book.
#pragma once

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/base/engine_records.h"
#include "engine/base/file_stamp.h"
#include "engine/base/qv_shared_ptr.h"
#include "engine/formats/chapter.h"
#include "engine/formats/reader.h"

class CssParse;
class PageInfo;
class ZLInputStream;

// Recency of a bounded set of keys: a list from the most recently used (after
// `head`) to the least (before `tail`), with at most `capacity` nodes.
template <typename T>
class CacheStrategyLRU {
 public:
  struct Node {
    T key;
    Node* prev = nullptr;  // towards the head
    Node* next = nullptr;  // towards the tail
  };

  // A capacity below 1 is taken as 1.
  explicit CacheStrategyLRU(int32_t capacity)
      : capacity_(capacity < 1 ? 1 : capacity), head_(new Node()), tail_(new Node()) {
    head_->next = tail_;
    tail_->prev = head_;
  }
  ~CacheStrategyLRU() {
    for (Node* node : nodes_) delete node;
    delete head_;
    delete tail_;
  }
  CacheStrategyLRU(const CacheStrategyLRU&) = delete;
  CacheStrategyLRU& operator=(const CacheStrategyLRU&) = delete;

  // Forgets `key`; false when it was not there.
  bool Remove(const T& key) {
    for (size_t i = 0; i < nodes_.size(); ++i) {
      if (nodes_[i]->key == key) {
        unlink(nodes_[i]);
        delete nodes_[i];
        nodes_.erase(nodes_.begin() + static_cast<std::ptrdiff_t>(i));
        return true;
      }
    }
    return false;
  }

  // The node holding `key`, or null.
  Node* Find(const T& key) const {
    for (Node* node : nodes_) {
      if (node->key == key) return node;
    }
    return nullptr;
  }

  // Marks `key` as the most recently used. Returns the key it evicted to
  // make room, or an empty key when none was evicted.
  T Put(const T& key) {
    T evicted{};
    Node* node = Find(key);
    if (node != nullptr) {
      unlink(node);
    } else if (static_cast<int32_t>(nodes_.size()) < capacity_) {
      node = new Node();
      node->key = key;
      nodes_.push_back(node);
    } else {
      node = tail_->prev;
      evicted = node->key;
      node->key = key;
      unlink(node);
    }
    node->prev = head_;
    node->next = head_->next;
    head_->next->prev = node;
    head_->next = node;
    return evicted;
  }

  // Keys from the most to the least recently used.
  std::vector<T> keys() const {
    std::vector<T> out;
    for (Node* node = head_->next; node != tail_; node = node->next) out.push_back(node->key);
    return out;
  }
  int32_t capacity() const { return capacity_; }

 private:
  static void unlink(Node* node) {
    if (node->prev != nullptr) node->prev->next = node->next;
    if (node->next != nullptr) node->next->prev = node->prev;
    node->prev = nullptr;
    node->next = nullptr;
  }

  std::vector<Node*> nodes_;  // every node ever made; owned
  int32_t capacity_;
  Node* head_;  // sentinel; owned
  Node* tail_;  // sentinel; owned
};

struct ReaderItem {
  qv_shared_ptr<Reader> reader;
  bool stale = false;
  size_t bytes = 0;  // the reader's approximateBytes() when last laid out
};

class BookCache {
 public:
  static constexpr int32_t kMaxReaders = 50;
  // Approximate bytes of the kept readers (see Reader::approximateBytes).
  static constexpr size_t kMaxReaderBytes = size_t{12} << 20;
  // A dropped reader of at least this weight counts towards a trim of the
  // allocator (see releaseFreedMemory).
  static constexpr size_t kLargeReaderBytes = size_t{256} << 10;
  // Sheets kept before the one with the smallest path is dropped.
  static constexpr size_t kMaxCssParses = 10;

  BookCache();
  virtual ~BookCache();
  BookCache(const BookCache&) = delete;
  BookCache& operator=(const BookCache&) = delete;

  // The laid-out reader for the params, parsing and laying out as needed;
  // empty when the content cannot be read.
  qv_shared_ptr<Reader> reader(const CEBookParams& params);
  // A reader that holds page params.pageIndex whole, for drawing it and for
  // what is asked of that page alone (its elements, the rectangles of marks
  // on it, what lies under a point): reader(), but for one of the first
  // kLeadingPages pages of an EPUB content file nothing has read or counted
  // yet, a reader of the file's first kLeadingElements elements laid out as
  // far as those pages (see BookReader::readLeading), so that a long file's
  // first page does not wait for the whole file to be read and laid out.
  // That reader is kept apart, one at a time, until another file's opening
  // is read or the page style changes, also once its content is read whole:
  // its pages are the whole file's first pages, and the screen asks them
  // again as the count comes back, which would otherwise lay the whole
  // file out again on the main thread. Nothing but those pages is answered
  // from it.
  qv_shared_ptr<Reader> readerForPage(const CEBookParams& params);
  static constexpr int32_t kLeadingPages = 3;
  static constexpr size_t kLeadingElements = size_t{1} << 14;
  // The reader, with *status -1; or an empty pointer with the reader's
  // failure code (LayoutReKind) in *status. A reader made for an
  // elements-only read is returned without being kept.
  qv_shared_ptr<Reader> loadReader(const CEBookParams& params, bool countOnly, int32_t* status);
  // Pages of the content (from the kept PageInfo when there is one), or -1.
  int32_t pageCount(const CEBookParams& params, bool countOnly);

  bool hasReader(const CEBookParams& params);
  bool hasReaders();
  bool hasPageInfo(const CEBookParams& params);
  qv_shared_ptr<PageInfo> pageInfo(const CEBookParams& params);
  // The page holding the element, or -1 (no kept PageInfo, or no page holds it).
  int32_t pageIndexOfElement(const CEBookParams& params, int32_t element);
  // The page of the first anchor with that exact, non-empty name, or -1;
  // parses and lays the content out when no PageInfo is kept for it.
  int32_t pageIndexOfAnchor(const CEBookParams& params, const char* name);

  // After a page-style change: every reader stale, every PageInfo dropped.
  void invalidate();
  // After a colour change: every kept reader takes the page colours again.
  void applyColors();
  // The key of the content being drawn; it is never the one evicted.
  void setCurrentKey(const std::string& key);
  // Stops the read or layout that loadReader is running, from any thread,
  // without waiting: 1 when one was running, 0 otherwise.
  int cancelLayout();

  // Detects the TXT book's encoding and keeps it for the TXT readers made
  // from now on. 0, or -1 when the file cannot be read as text.
  int32_t detectTxtEncoding(const char* path);
  int32_t txtEncoding() const { return txtEncoding_.load(); }
  // Finds the chapters of the TXT file with the kept encoding and appends
  // them to `out`. The LayoutReKind of the read (-1 on success).
  int32_t txtChapters(const char* path, std::vector<qv_shared_ptr<CChapter>>& out) {
    return findTxtChapters(path, txtEncoding_.load(), out);
  }
  // The same in a given encoding. It touches no cache, so a caller may run
  // it after letting go of the cache (a big file's read is long).
  static int32_t findTxtChapters(const char* path, int32_t encoding,
                                 std::vector<qv_shared_ptr<CChapter>>& out);
  // The first of those chapters, read only as far as it takes to know it
  // (the whole file when it is small); -1 when it was found. No cache either.
  static int32_t findTxtFirstChapter(const char* path, int32_t encoding, CChapter* out);

  // The kept sheet for a path, or empty.
  qv_shared_ptr<CssParse> cssParse(const std::string& path);
  // Keeps a sheet for a path (replacing one kept for it); when more than
  // kMaxCssParses are kept, the one with the smallest path is dropped first.
  // 1; 0 for an empty sheet.
  int putCssParse(const std::string& path, const qv_shared_ptr<CssParse>& parse);
  size_t cssParseCount();

  // The pagination result of a laid-out reader: one range per page with
  // lines, then the reader's anchors with their pages. Empty without pages.
  static qv_shared_ptr<PageInfo> buildPageInfo(Reader& reader);
  // Binary search of the page ranges; -1 when none holds the element.
  static int32_t pageOfElement(const PageInfo* info, int32_t element);

  // Keys from the most to the least recently used (tests, tools).
  std::vector<std::string> recentKeys();
  // Approximate bytes of the readers kept (tests, tools).
  size_t keptReaderBytes();

 private:
  // loadReader with `mutex_` already held.
  // With `leading`, an EPUB content file not kept yet is read by
  // readLeading first, and a reader left kLeading becomes the leading one.
  qv_shared_ptr<Reader> loadReaderLocked(const CEBookParams& params, bool countOnly,
                                         int32_t* status, bool leading = false);
  // reader() with `mutex_` already held.
  qv_shared_ptr<Reader> readerLocked(const CEBookParams& params, bool leading);
  // Makes and reads a reader for the params; empty on failure (*status set).
  // *leadingMade: the reader holds only the leading pages.
  qv_shared_ptr<Reader> makeReader(const CEBookParams& params, bool countOnly, int32_t* status,
                                   bool leading = false, bool* leadingMade = nullptr);
  // Keeps the page info of a laid-out reader unless one is kept (mutex_ held).
  void keepPageInfo(const std::string& key, Reader& reader);
  // Drops a kept reader and its weight (mutex_ held).
  void forget(const std::string& key);
  // Weighs a kept reader again after a layout (mutex_ held).
  void reweigh(ReaderItem& item);
  // Evicts the least recently used readers, never the current content nor
  // `keep`, until the kept ones fit kMaxReaderBytes (mutex_ held).
  void trimToBudget(const std::string& keep);
  // Counts `bytes` of readers dropped and gives freed memory back to the
  // system once enough has gone (mutex_ held).
  void releaseFreedMemory(size_t bytes);
  // Free bytes the allocator holds below the top of its heap.
  static size_t heldFreeBytes();
  // Publishes the reader being read or laid out (null when done).
  void setRunning(Reader* reader);
  // The TXT book's file, open (mutex_ held): kept from one chapter to the
  // next while the file at the path has the same stamp, opened again when it
  // changed. A count-only read that continues the one before it, where that
  // ended, trusts the stamp looked at for at most kTxtRecheckAfter. Null when
  // the path is not a plain file that opens.
  ZLInputStream* txtStream(const CEBookParams& params, bool countOnly);
  static constexpr std::chrono::milliseconds kTxtRecheckAfter{1000};

  pthread_mutex_t mutex_;
  std::map<std::string, ReaderItem> readers_;
  CacheStrategyLRU<std::string>* lru_;
  std::map<std::string, qv_shared_ptr<PageInfo>> pageInfos_;
  std::string currentKey_;
  // The reader of a content file's leading pages and the file's key.
  qv_shared_ptr<Reader> leading_;
  std::string leadingKey_;
  size_t readerBytes_ = 0;  // sum of the kept items' bytes
  size_t releasedSinceTrim_ = 0;
  // txtStream's file and what it was when opened (mutex_ held).
  qv_shared_ptr<ZLInputStream> txtStream_;
  std::string txtStreamPath_;
  FileStamp txtStreamStamp_;
  std::chrono::steady_clock::time_point txtStreamCheckedAt_;
  bool lastTxtReadCounted_ = false;  // the last TXT read was count-only
  int32_t lastTxtEndByte_ = -1;      // and ended at this byte

  pthread_mutex_t cssMutex_;
  std::map<std::string, qv_shared_ptr<CssParse>> cssParses_;

  pthread_mutex_t runningMutex_;
  Reader* running_ = nullptr;  // held by the running loadReader

  std::atomic<int32_t> txtEncoding_{0};
};
