// QVTypesetKernel: what the EPUB and the TXT kernel share, the two kernels
// whose pages our own typesetting engine lays out.
//
// Both drive the engine through its programming interface (CInterface and
// the EPUB or TXT flavour of it), naming each piece of content with a
// CEBookParams: an EPUB content file, or a TXT chapter as a byte range of the
// book file. Everything that does not depend on how a content is named lives
// here: the page-style, colour and font hand-over, page counts and page-index
// lookups, the hooks of the background pagination protocol (QVKernel), page
// images, page element ranges, page text, selection and the element under a
// point. The two subclasses add opening, the table of contents and the
// naming of content (paramsForOutline).
//
// Page images are the page style's `screenSize` in pixels, 4 bytes a pixel in
// the order blue, green, red, ignored (0xFF), rows top to bottom without
// padding, every pixel set to the page style's background colour before the
// engine draws; they are made into images at scale 1. The first page's
// memory is taken and painted on a background queue while the chapter the
// screen asks to count first is being counted (see
// getPageCountWithChapterNum_completion): fresh memory faults in as it is
// first written, and a page of 640 x 960 pixels is 2.4 MB to fault and paint
// that would otherwise come after the count, on the way to the pixels.
//
// Threads and locks:
//   - every engine call goes through the engine's interface and so is
//     serialised by the engine-wide lock every interface call takes (the
//     engine is one for the process; the kernel mutex keeps out only this
//     kernel's own threads, not another kernel's);
//   - the kernel mutex is held around the engine calls of unloading,
//     cancelling, page images, counts, page element ranges, page-index
//     lookups, page text and the page-style hand-over, so that a page-style
//     change never lands between the reset of the layouts and the style the
//     next layout reads. Selection, points and colours run on the main thread
//     without it: the engine-wide lock keeps them apart from a count or a
//     render of the same book;
//   - `paramsMutex_` guards the kernel's own parameter record (a leaf);
//   - the page infos recorded by counts are guarded by the kernel mutex.
// Nothing here posts to the main thread while holding the kernel mutex.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/engine_records.h"
#include "engine/base/qv_shared_ptr.h"
#include "engine/document/page_model.h"
#include "kernel/qv_kernel.h"

class CInterface;

class QVTypesetKernel : public QVKernel {
 public:
  // The folder of the word segmenter's dictionary ("dict-gbk.xdb") and rules
  // ("rules.ini"); the "dict" folder of the application's resources
  // (qvResourcesFolder) unless set. One value for both kernels.
  static void setDictionaryPath(std::string path);
  static std::string dictionaryPath();

  ~QVTypesetKernel() override;

  // Releases the book in the engine (which empties the engine's caches for
  // every kernel: the engine is one) when the engine still holds this
  // kernel's book, and drops the engine context and the parameter record;
  // nothing but releasing the kernel may follow.
  void unloadDocument() override;
  // Stops every pagination task (all kernels) and a layout running in the
  // engine, then releases the book in the engine when it is this kernel's;
  // the context stays.
  void cancel() override;

  // Pages of outline `outlineIndex`: from the held layout cache, else from
  // the engine (which paginates the content when needed). 0 for an index
  // past the outlines or a content the engine cannot paginate.
  uint32_t pageCountInChapterNumber(uint32_t outlineIndex) override;
  void getTotalPageCountWithCompletion(TotalPageCountCompletion completion) override;
  // The first time a kernel is asked, also starts painting the first page's
  // buffer with the paper on a background queue; the first page image takes
  // it when it is still of the page style's size and colour.
  void getPageCountWithChapterNum_completion(uint32_t outlineIndex,
                                             PageCountCompletion completion) override;

  // The first page's buffer painted with the paper (paintPaperAhead).
  void preparePageImage() override { paintPaperAhead(); }
  // Main thread, after the screen changed `pageStyle`: stops every count
  // (all kernels), hands the style (size, margins, characters per line,
  // style sheet, colours, font) to the engine and resets its layouts.
  void syncPageStyleSettingToKernel() override;
  // The page style's own colours go to the engine (the arguments are the
  // same colours, already stored there by the screen).
  void resetBackgroundColor_foregroundColor(const pf::Ref<pf::gfx::Color>& background,
                                            const pf::Ref<pf::gfx::Color>& foreground) override;
  // Offers each font file to the engine's fallback slot, under the file's own
  // PostScript name, without replacing the font the slot holds; files
  // without a readable name are skipped.
  void registFontWithFiles(const std::vector<std::string>& paths) override;

  // Page `pageIndex` of outline `outlineIndex`; null for an outline past the
  // list or a page style without a drawable size. A page the engine cannot
  // draw comes back filled with the background colour (logged).
  pf::Ref<pf::gfx::Image> imageOfPageNumber_inChapterNumber(uint32_t pageIndex,
                                                            uint32_t outlineIndex) override;
  pf::Ref<pf::gfx::Image> imageOfPage_inOutline(uint32_t pageIndex,
                                                const pf::Ref<QVOutline>& outline) override;
  // The engine's element range of the page (never the layout cache).
  bool getPageStartIndex_endIndex_withPageNumber_inOutline(int32_t* startIndex, int32_t* endIndex,
                                                           uint32_t pageIndex,
                                                           const pf::Ref<QVOutline>& outline) override;
  // The page of the element, from the held layout cache or the engine; a
  // negative answer becomes 0.
  int32_t getPageIndexByElementIndex_inOutline(int32_t elementIndex,
                                               const pf::Ref<QVOutline>& outline) override;
  // The plain text of the page's element range.
  std::string getContentByPage(const PageModel& page) override;

  // ---- Selection and points: main thread, points in, points out ----

  std::optional<std::string> selectContentOnPage_startPoint_endPoint_error(
      const PageModel& page, pf::Point start, pf::Point end, pf::Error* error) override;
  // The text between the two points, whichever way the drag went; the empty
  // string when there is none.
  std::optional<std::string> selectContentOnPage_inOutline_startPoint_endPoint_error(
      uint32_t pageIndex, const pf::Ref<QVOutline>& outline, pf::Point start, pf::Point end,
      pf::Error* error) override;
  std::optional<std::vector<pf::Rect>> selectedRectsOnPage_startPoint_endPoint_error(
      const PageModel& page, pf::Point start, pf::Point end, pf::Error* error) override;
  // Rectangles covering the text between the points; for two equal points
  // those of the word there. See emptySelectionIsNull() for no rectangles.
  std::optional<std::vector<pf::Rect>> selectedRectsOnPage_inOutline_startPoint_endPoint_error(
      uint32_t pageIndex, const pf::Ref<QVOutline>& outline, pf::Point start, pf::Point end,
      pf::Error* error) override;
  // Rectangles of the element range; nullopt when there are none.
  std::optional<std::vector<pf::Rect>> selectedRectsOnPage_startIndex_endIndex_error(
      const PageModel& page, int32_t startIndex, int32_t endIndex, pf::Error* error) override;
  // Rectangles of the word at the point; empty when there is none.
  std::optional<std::vector<pf::Rect>> selectedRectsOnPage_atPoint_error(const PageModel& page,
                                                                         pf::Point point,
                                                                         pf::Error* error) override;
  // The element indexes at the two points, in the order of the points.
  std::optional<std::pair<uint32_t, uint32_t>>
  selectedElementLocationOnPage_startPoint_endPoint_error(const PageModel& page, pf::Point start,
                                                          pf::Point end,
                                                          pf::Error* error) override;
  // The element at the point; -1 for none.
  int32_t indexByPoint_onPage(pf::Point point, const PageModel& page) override;

 protected:
  // The engine interface this kernel drives; null before the first load and
  // after an unload.
  CInterface* engine() const { return engine_.load(); }
  void setEngine(CInterface* engine) { engine_.store(engine); }
  // Makes this kernel the one whose book the engine holds. A load calls it
  // before it opens its book in the engine: from then on a kernel loaded
  // earlier, released or cancelled late (its last reference may go on a
  // pagination thread), leaves the engine's book alone.
  void claimEngine();

  // A fresh parameter record naming the outline's content.
  virtual CEBookParams paramsForOutline(const QVOutline& outline) const = 0;
  // Names the outline's content in `params` (path, and a TXT chapter's byte
  // range), recomputing the key; the kernel's own record goes through it.
  virtual void nameContentOfOutline(CEBookParams& params, const QVOutline* outline) const = 0;
  // Whether no rectangles between two points answers nullopt (EPUB) or an
  // empty list (TXT).
  virtual bool emptySelectionIsNull() const = 0;
  // For log lines: "QVEpubKernel" or "QVTxtKernel".
  virtual const char* kernelName() const = 0;

  // The kernel's own parameter record (selection, points, taps): replaced by
  // a load, named after a page by pageParams().
  void resetBookParams(const std::string& path, EBookType type);
  void dropBookParams();
  EBookType bookType() const;
  // Sets the kernel's own record to the page and the outline's content and
  // returns a copy for the call; nullopt after an unload.
  std::optional<CEBookParams> pageParams(uint32_t pageIndex, const QVOutline* outline);
  // The same for a page model.
  std::optional<CEBookParams> pageParams(const QVPageModelProtocol& page);
  static uint32_t pageIndexOf(const QVPageModelProtocol& page);

  // Hands the dictionary and rules files to the word segmenter.
  void giveSegmenterItsDictionary();
  // Clears both lists and the total, for a load of another book.
  void forgetLists();

  // ---- Hooks of the pagination protocol (kernel mutex held) ----
  int32_t countPagesOfEntry(const QVOutline& entry, const QVKernelTask& task) override;
  int32_t countPagesOfEntryToRead(const QVOutline& entry, const QVKernelTask& task) override;
  LayoutRecordMaker layoutOfOutline(const QVOutline& outline, const QVKernelTask& task) override;
  void resetEngineLayout() override;

 private:
  // With the kernel mutex held: the page style's geometry, style sheet,
  // colours and font into the engine.
  void applyPageStyleToEngine();
  // A page image's buffer painted with the paper ahead of the first page.
  struct PaperAhead;
  // The page image's size in pixels and its paper (the background colour as
  // the pixel word 0xFFRRGGBB) under the current page style; false for a
  // style without a drawable size (logged when `warn`).
  bool pagePaper(int32_t* width, int32_t* height, uint32_t* pixel, bool warn) const;
  // Starts painting a page's buffer on a background queue, once for a kernel.
  void paintPaperAhead();
  // The buffer painted ahead (waited for when it is being painted) when it
  // is of this size and paper; else an empty one, as when its painting has
  // not started yet (it then never does). Only the first page image asks:
  // it is taken either way.
  pf::gfx::PixelBuffer takePaperAhead(int32_t width, int32_t height, uint32_t pixel);
  // Rectangles from the engine (pixels) to rectangles in points.
  static std::vector<pf::Rect> pointRects(const std::vector<__QV_BOX>& boxes);
  static pf::Ref<QVHtmlLayoutCache> layoutRecordOfPageInfo(const PageInfo& info);
  void releaseEngineBook();
  // The engine's page count of the entry's file, keeping its pagination for
  // the layout cache (countedPageInfos_); `countOnly` lays out only as far
  // as counting needs.
  int32_t countPages(const QVOutline& entry, bool countOnly);

  std::atomic<CInterface*> engine_{nullptr};

  mutable std::mutex paramsMutex_;  // leaf; guards bookParams_
  std::unique_ptr<CEBookParams> bookParams_;

  // Each outline's pagination as its count found it, by outline index, so
  // that the layout cache can be built even when the engine no longer holds
  // every outline's (a book released in the engine meanwhile). The engine's
  // own record, shared: it never changes once made, and turning it into a
  // layout cache record waits until the cache is built, after the count has
  // handed the screen its total. Guarded by the kernel mutex; dropped with
  // the layouts on a page-style change.
  std::map<uint32_t, qv_shared_ptr<PageInfo>> countedPageInfos_;

  // Leaf; guards the two below. The painting itself owns a reference of its
  // own, so a kernel released before it ends leaves it nothing to wait for.
  std::mutex paperMutex_;
  bool paperAsked_ = false;
  std::shared_ptr<PaperAhead> paperAhead_;
};
