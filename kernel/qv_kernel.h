// QVKernel: the one interface through which the reading screens reach a book.
//
// A kernel holds one open document. The factory picks the concrete kernel by
// the file's extension (EPUB, TXT or PDF; a folder is an unpacked EPUB) and
// loads the document before it returns. This base class owns what every
// kernel shares: the kernel mutex, the document path, the page count and the
// chapter lists, the page style, the class-wide style sheet path and default
// page style, and the background pagination protocol. It declares every
// operation the screens call, each with a harmless default; the concrete
// kernels override what they support.
//
// Units: the screens speak points, the kernels pixels; every kernel converts
// at its boundary (kernel/qv_point_pixel.h). Page indexes are 0-based per
// content file.
//
// Threads:
//   - main thread: the factory and loading, outlines, selection, text, taps,
//     page-style and colour changes, page-index lookups, and every completion;
//   - the render queue's thread: page images and page element ranges;
//   - up to five pagination threads: whole-book counts and chapter requests
//     (QVParserOperation), each reporting back on the main thread.
//
// The kernel mutex serialises every call into the engine or the PDF layer
// that must not overlap another (unloading, cancelling, page images, page
// counts, the layout cache, page element ranges, page-index lookups, page
// text, the layout reset of a page-style change). It is not recursive: no
// operation calls another locking operation while it holds it.
//
// Lock order, outermost first:
//   1. QVParserOperation::sharedCondition()  (the whole-book counts' turn)
//   2. the kernel mutex                       (mutex_)
//   3. the held layout cache's own lock       (inside QVBookLayoutCache)
//   4. leaves: stateMutex_, listsMutex_, the page style's and the entries'
//      locks, the pagination gate's lock
// Nothing takes them in the other order. Nothing posts to the main thread, or
// waits for it, while holding the kernel mutex (checked in debug builds).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kernel/qv_book_layout_cache.h"
#include "kernel/qv_page_model.h"
#include "kernel/qv_click_result.h"
#include "kernel/qv_kernel_task.h"
#include "kernel/qv_outline.h"
#include "kernel/qv_page_style.h"
#include "platform/core/error.h"
#include "platform/core/geometry.h"
#include "platform/core/object.h"
#include "platform/gfx/color.h"
#include "platform/gfx/image.h"

class QVParserOperation;

class QVKernel : public pf::Object {
 public:
  using TotalPageCountCompletion = std::function<void(bool finished, uint32_t totalPageNumber)>;
  using PageCountCompletion = std::function<void(bool finished, uint32_t pageCount)>;
  using PageModel = std::shared_ptr<QVPageModelProtocol>;

  enum class DocumentKind { Epub, Txt, Pdf };
  using KernelCreator = std::function<pf::Ref<QVKernel>()>;

  // The platform's not-found value.
  static constexpr uint32_t kNotFound = 0x7FFFFFFF;

  // ---- Factory and class-wide settings ----

  // Picks the kernel by the path's lower-case extension ("txt", "pdf", then
  // "epub" or a folder), creates it and loads the document, on the caller's
  // thread; kernels are opened one at a time. Null (with a log line) for an
  // empty path, a path where nothing exists, an unsupported file, or a kind
  // with no kernel available. A kernel whose load failed is still returned,
  // with no outlines and no pages.
  static pf::Ref<QVKernel> kernelByLoadingDocumentPath(const std::string& path);
  // The kind of kernel a path calls for; the extension tests come before the
  // folder test, so a folder named like a TXT or PDF file gets that kernel.
  static std::optional<DocumentKind> documentKindForPath(const std::string& path, bool isDirectory);
  // Installs the maker of a kind's kernel (the concrete kernels register
  // themselves; tests install scripted ones). A null creator removes it.
  // The factory installs the kernels built into the module itself on first
  // use (registerKernelClasses), so no set-up call is needed; a kind that was
  // registered or removed here before keeps what it was given.
  static void registerKernelClass(DocumentKind kind, KernelCreator creator);
  // Installs `creator` only for a kind nobody registered or removed yet.
  static void registerKernelClassUnlessSet(DocumentKind kind, KernelCreator creator);
  template <class Kernel>
  static pf::Ref<QVKernel> makeKernel() {
    return pf::make<Kernel>();
  }

  // The reader's style sheet, handed to the engine with the page style; empty
  // until set.
  static void setCSSFilePath(std::string path);
  static std::string cssFilePath();
  // The shared default page style; reading it before one was set makes one
  // with the defaults and keeps it.
  static void setDefaultPageStyle(pf::Ref<QVPageStyle> style);
  static pf::Ref<QVPageStyle> defaulPpageStyle();

  std::string className() const override { return "QVKernel"; }

  // ---- State ----

  // Empty before a load and after an unload.
  std::string documentPath() const;
  // True while a whole-book count of this kernel runs (or waits for its
  // turn): a count started while an earlier one is still winding down keeps
  // it set until the later one ends.
  bool isComputePages() const { return activeWholeBookCounts_.load() > 0; }
  // Pages of the whole book; 0 until counted.
  virtual uint32_t totalPageNumber() const { return totalPageNumber_.load(); }
  // The table of contents and the content-file list, built once on first
  // request (empty when the kernel has none). The content-file list is built
  // by one thread at a time: asked for while another thread builds it, it
  // waits for that list rather than reading the book a second time.
  QVOutlineList chapters();
  QVOutlineList outlines();
  // Whether outlines() would answer without building the list or waiting.
  bool outlinesBuilt();
  pf::Ref<QVPageStyle> pageStyle() const;
  void setPageStyle(pf::Ref<QVPageStyle> style);

  // ---- Operations; the defaults are what a kernel without the feature answers ----

  virtual bool loadDocumentWithFilePath(const std::string& path);  // false
  virtual void unloadDocument() {}
  // Entries freshly read from the document; nullopt without one.
  virtual std::optional<QVOutlineList> outlinesOfDocument();  // nullopt
  // The image of a page, `screenSize` of the page style in pixels; null.
  virtual pf::Ref<pf::gfx::Image> imageOfPageNumber_inChapterNumber(uint32_t pageIndex,
                                                                    uint32_t outlineIndex);
  // The same for the entry itself, which need not be looked up in the list
  // (a screen may show an entry of a list still being built); by default the
  // page of the entry's outline index.
  virtual pf::Ref<pf::gfx::Image> imageOfPage_inOutline(uint32_t pageIndex,
                                                        const pf::Ref<QVOutline>& outline);
  virtual pf::Ref<pf::gfx::Image> imageOfPageNumber(uint32_t pageNumber);  // null
  virtual uint32_t pageCountInChapterNumber(uint32_t outlineIndex);        // kNotFound
  // Returns at once; the count runs as a pagination task and `completion`
  // runs on the main thread with finished true only when every entry was
  // counted and the task was not cancelled. The completion comes as soon as
  // the total is known: the layout cache a complete count builds is made,
  // held and written to disk after it ran, on the count's task.
  // The default never calls it.
  virtual void getTotalPageCountWithCompletion(TotalPageCountCompletion completion) {}
  // The same for one content file, ahead of any whole-book count.
  virtual void getPageCountWithChapterNum_completion(uint32_t outlineIndex,
                                                     PageCountCompletion completion) {}
  // Makes the buffer of the first page image ready on a background queue,
  // for a kernel that draws its pages into one: asked once the book is open
  // and its colours set, so that the buffer's fresh memory is taken while
  // the rest of the opening runs rather than by the first page's drawing.
  // The default does nothing.
  virtual void preparePageImage() {}
  // Main thread, after the screen changed `pageStyle`.
  virtual void syncPageStyleSettingToKernel() {}
  virtual void resetBackgroundColor_foregroundColor(const pf::Ref<pf::gfx::Color>& background,
                                                    const pf::Ref<pf::gfx::Color>& foreground) {}
  virtual bool getPageStartIndex_endIndex_withPageNumber_inOutline(
      int32_t* startIndex, int32_t* endIndex, uint32_t pageIndex,
      const pf::Ref<QVOutline>& outline);  // false
  virtual int32_t getPageIndexByElementIndex_inOutline(int32_t elementIndex,
                                                       const pf::Ref<QVOutline>& outline);  // -1
  virtual int32_t getPageIndexByAnchor_inOutline(const std::string& anchorLabel,
                                                 const pf::Ref<QVOutline>& outline);  // -1
  virtual std::string getContentByPage(const PageModel& page);                        // ""
  // Points in, text or rectangles in points out; nullopt when nothing is
  // selected. The error out-parameters are never filled.
  virtual std::optional<std::string> selectContentOnPage_startPoint_endPoint_error(
      const PageModel& page, pf::Point start, pf::Point end, pf::Error* error);
  virtual std::optional<std::vector<pf::Rect>> selectedRectsOnPage_startPoint_endPoint_error(
      const PageModel& page, pf::Point start, pf::Point end, pf::Error* error);
  virtual std::optional<std::string> selectContentOnPage_inOutline_startPoint_endPoint_error(
      uint32_t pageIndex, const pf::Ref<QVOutline>& outline, pf::Point start, pf::Point end,
      pf::Error* error);
  virtual std::optional<std::vector<pf::Rect>>
  selectedRectsOnPage_inOutline_startPoint_endPoint_error(uint32_t pageIndex,
                                                          const pf::Ref<QVOutline>& outline,
                                                          pf::Point start, pf::Point end,
                                                          pf::Error* error);
  // The element indexes at the two points, in the order of the points;
  // nullopt from a kernel without selection.
  virtual std::optional<std::pair<uint32_t, uint32_t>>
  selectedElementLocationOnPage_startPoint_endPoint_error(const PageModel& page, pf::Point start,
                                                          pf::Point end, pf::Error* error);
  // Rectangles (points) of the elements from `startIndex` to `endIndex` on
  // the page; nullopt when there are none.
  virtual std::optional<std::vector<pf::Rect>> selectedRectsOnPage_startIndex_endIndex_error(
      const PageModel& page, int32_t startIndex, int32_t endIndex, pf::Error* error);
  // Rectangles (points) of the word at the point: empty when there is no word
  // there, nullopt from a kernel without selection. A long press begins only
  // on a non-empty answer.
  virtual std::optional<std::vector<pf::Rect>> selectedRectsOnPage_atPoint_error(
      const PageModel& page, pf::Point point, pf::Error* error);
  // The element at the point; -1 for none.
  virtual int32_t indexByPoint_onPage(pf::Point point, const PageModel& page);  // -1
  // What a tap at `point` (points) on the page hit; null when nothing, and
  // from a kernel whose pages have nothing to tap.
  virtual pf::Ref<QVClickResult> clickOnPage_atPoint(const PageModel& page, pf::Point point);
  // Offers font files to the typesetting engine; nothing elsewhere.
  virtual void registFontWithFiles(const std::vector<std::string>& paths) {}
  virtual void cancel() {}

  // The main screen's bounds in points; a zero rectangle without one.
  pf::Rect screenBounds() const;

 protected:
  // Holds the kernel mutex for its lifetime, and lets debug builds check that
  // nobody posts to the main thread while holding one.
  class KernelLock {
   public:
    explicit KernelLock(QVKernel& kernel);
    ~KernelLock();
    KernelLock(const KernelLock&) = delete;
    KernelLock& operator=(const KernelLock&) = delete;

   private:
    std::unique_lock<std::mutex> lock_;
  };

  // ---- Pagination protocol, for the EPUB and TXT kernels ----

  // Queue this kernel's whole-book count. The task walks
  // entriesForWholeBookCount(): an entry whose file is missing gets 0 pages at
  // the running page number; an anchored entry inside the file of the entry
  // before it gets the page of its anchor; any other entry has its file's
  // pages counted (from the held layout cache when there is one). It pauses
  // before each entry while a chapter request is pending, stops when
  // cancelled. After a complete count with no stored cache it takes the
  // engine's paginations, hands the screen its total, and only then builds
  // the layout cache, holds it and saves it under the page style the count
  // started with.
  void startWholeBookCount(TotalPageCountCompletion completion);
  // Queue a request to count outline `outlineIndex` (always through the
  // engine), setting its pageCount and the pageIndex of the anchored chapters
  // after it in the same file.
  void startChapterPageCount(uint32_t outlineIndex, PageCountCompletion completion);
  // For a page-style change: cancels every pagination task (all kernels),
  // then under the kernel mutex drops the held layout cache, which belongs to
  // the old style, and calls resetEngineLayout().
  void cancelAllTasksAndResetLayout();
  // Runs `completion` on the main thread and waits for it. Never with a
  // kernel mutex held.
  static void deliverOnMainThread(const std::function<void()>& completion);

  // ---- Hooks of the pagination protocol ----
  // They run on a pagination thread with the kernel mutex held, and must not
  // take it again, post to the main thread or wait for it. `task` is the
  // running task's token: test it to stop early.

  // Pages of the entry's content file; negative when it cannot be paginated.
  virtual int32_t countPagesOfEntry(const QVOutline& entry, const QVKernelTask& task);
  // The same for a chapter counted on its own, which is about to be read: a
  // kernel may lay it out as drawing needs it, so that its first page is
  // drawn without laying it out again. By default countPagesOfEntry.
  virtual int32_t countPagesOfEntryToRead(const QVOutline& entry, const QVKernelTask& task);
  // Page of `anchor` in the entry's content file; negative when not found.
  virtual int32_t pageIndexOfAnchorInEntry(const QVOutline& entry, const std::string& anchor,
                                           const QVKernelTask& task);
  // The engine's pagination of the outline (pages and anchors) for the layout
  // cache, as the maker of its record; empty when the engine no longer holds
  // it. Taken right after a complete count; the maker runs later, once the
  // screen has its total, on the count's thread without the kernel mutex,
  // so it may only read what never changes (a kernel keeps the engine's
  // record itself, not its own copy of it).
  using LayoutRecordMaker = std::function<pf::Ref<QVHtmlLayoutCache>()>;
  virtual LayoutRecordMaker layoutOfOutline(const QVOutline& outline, const QVKernelTask& task);
  // On the thread of a page-style change, kernel mutex held.
  virtual void resetEngineLayout() {}
  // What a whole-book count walks: the chapters by default (TXT: outlines).
  virtual QVOutlineList entriesForWholeBookCount() { return chapters(); }
  // The file name a layout cache record keeps for an outline: the last path
  // component of its content file by default (TXT: the book file's name).
  virtual std::string layoutFileNameOfOutline(const QVOutline& outline) const;
  // Builders of the two lists, called without any lock by the first request
  // that finds the list missing; nullopt leaves it missing.
  virtual std::optional<QVOutlineList> makeChapters() { return std::nullopt; }
  virtual std::optional<QVOutlineList> makeOutlines() { return std::nullopt; }

  // ---- State for subclasses ----

  void setDocumentPath(std::string path);
  // After the first page image: starts the book file's digest in the
  // background, once a book (a book folder has none).
  void digestBookAfterFirstPage();
  void setTotalPageNumber(uint32_t total) { totalPageNumber_.store(total); }
  void installOutlines(std::optional<QVOutlineList> outlines);
  void installChapters(std::optional<QVOutlineList> chapters);
  // The layout cache of the current count; call with the kernel mutex held.
  pf::Ref<QVBookLayoutCache> heldLayoutCache() const { return layoutCache_; }

 private:
  void runWholeBookCount(QVParserOperation& task, uint64_t ticket,
                         const TotalPageCountCompletion& completion);
  void runChapterPageCount(QVParserOperation& task, uint32_t outlineIndex,
                           const PageCountCompletion& completion);
  // The makers of every content file's record, taken under the kernel
  // mutex unless `task` is cancelled; empty when one is missing.
  std::vector<LayoutRecordMaker> layoutRecordMakers(const QVKernelTask& task,
                                                    const QVOutlineList& outlines);
  // The layout cache of the records the makers give; null when one is
  // missing. Takes no lock.
  pf::Ref<QVBookLayoutCache> buildLayoutCache(const std::vector<LayoutRecordMaker>& makers,
                                              const QVOutlineList& outlines, uint32_t total);
  std::vector<QVLayoutCacheKey> layoutCacheKeys(const QVOutlineList& outlines) const;

  std::mutex mutex_;                        // the kernel mutex: see the lock order above
  pf::Ref<QVBookLayoutCache> layoutCache_;  // guarded by mutex_
  // The description of the page style the engine's layouts were last reset
  // to; empty before the first reset. Guarded by mutex_. A screen may change
  // the page style in place some time before it syncs it, and a count that
  // starts in between still counts the engine's (old) layouts.
  std::string layoutStyleName_;

  mutable std::mutex stateMutex_;  // leaf; guards the two fields below
  std::string documentPath_;
  pf::Ref<QVPageStyle> pageStyle_;

  mutable std::mutex listsMutex_;  // leaf; guards the two lists and the flag
  std::optional<QVOutlineList> chapters_;
  std::optional<QVOutlineList> outlines_;
  bool buildingOutlines_ = false;
  std::condition_variable outlinesBuilt_;

  // Whole-book counts of this kernel between their start and their end.
  std::atomic<int> activeWholeBookCounts_{0};
  // The ticket of the latest whole-book count asked of this kernel: only
  // that count zeroes and publishes totalPageNumber_, so an earlier
  // (cancelled) count ending late never shows its partial sum over it.
  // Taken when the count is asked for, not when its task starts: two tasks
  // may start in either order on the task queue's threads.
  std::atomic<uint64_t> latestWholeBookCount_{0};
  std::atomic<uint32_t> totalPageNumber_{0};
  std::atomic<bool> digestAsked_{false};
};
