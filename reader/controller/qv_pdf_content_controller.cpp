/*
 * Puts the pages of an open book into a paging scroll view and keeps the read book's position in
 * step with the page shown. A request for a chapter, page, element or anchor makes a page view,
 * counts the chapter through the kernel where needed, and ends in renderPage, which draws in a
 * queued operation and hands the image to putImage on the main thread. Neighbours asked for by the
 * scroll view take the same path. Late answers are dropped by checking styleGeneration_ and
 * whether the scroll view still holds the page. A kernel must be in place before pages can draw;
 * loadPageViews makes one when there is none.
 */
#include "reader/controller/qv_pdf_content_controller.h"

#include <algorithm>
#include <cmath>

#include "app/screens/qv_navigation.h"
#include "kernel/qv_epub_kernel.h"
#include "kernel/qv_pdf_kernel.h"
#include "kernel/qv_parser_operation.h"
#include "kernel/qv_pdf_kernel_protocol.h"
#include "kernel/qv_render_operation.h"
#include "kernel/qv_txt_kernel.h"
#include "model/qv_book_mark_database_manager.h"
#include "platform/core/format.h"
#include "platform/core/logger.h"
#include "platform/runtime/dispatch_queue.h"
#include "platform/system/screen.h"
#include "platform/system/user_defaults.h"
#include "reader/selection/qv_page_selection.h"

namespace {

// Held as a function-local static, so it exists from its first use, however early a provider is
// installed. It starts empty, and lookupTrace then presents nothing.
QVTraceScreenProvider& traceProvider() {
  static QVTraceScreenProvider provider;
  return provider;
}

// Points to pixels. Falls back to 1 when there is no screen or its scale is not positive, because
// putImage divides by this value.
double screenScale() {
  auto screen = pf::Screen::mainScreen();
  return screen && screen->scale() > 0 ? screen->scale() : 1.0;
}

double nowSince1970() { return pf::Date::now().timeIntervalSince1970(); }

pf::Ref<pf::gfx::Color> darkGray() { return pf::gfx::Color::colorWithWhite_alpha(1.0 / 3, 1); }

}  // namespace

void setTraceScreenProvider(QVTraceScreenProvider provider) {
  traceProvider() = std::move(provider);
}

const QVTraceScreenProvider& traceScreenProvider() { return traceProvider(); }

QVPDFContentController::~QVPDFContentController() {
  // The observer is added only in viewDidLoad, so a controller whose view never loaded has none to
  // remove.
  if (observing_) pf::NotificationCenter::defaultCenter()->removeObserver(this);
  reset();
}

// ---------------------------------------------------------------------------
// Kinds of kernel

pf::Ref<QVPdfKernel> QVPDFContentController::pdfKernel() const {
  // The kernel's class decides the kind of book. A null kernel_ casts to null, so before loading
  // isPdf, isEpub and isTxt are all false and the branches that depend on them are skipped.
  return std::dynamic_pointer_cast<QVPdfKernel>(kernel_);
}
pf::Ref<QVTxtKernel> QVPDFContentController::txtKernel() const {
  return std::dynamic_pointer_cast<QVTxtKernel>(kernel_);
}
pf::Ref<QVEpubKernel> QVPDFContentController::epubKernel() const {
  return std::dynamic_pointer_cast<QVEpubKernel>(kernel_);
}
bool QVPDFContentController::isEpub() const { return epubKernel() != nullptr; }
bool QVPDFContentController::isTxt() const { return txtKernel() != nullptr; }
bool QVPDFContentController::isPdf() const { return pdfKernel() != nullptr; }
bool QVPDFContentController::isReflowable() const { return isEpub() || isTxt(); }

QVOutlineList QVPDFContentController::outlines() const {
  if (!kernel_) return QVOutlineList{};
  // Until the kernel has its list, the entry shown ahead of it is the list.
  if (openingOutline_) {
    if (!kernel_->outlinesBuilt()) return QVOutlineList{openingOutline_};
    // From here on the kernel's own list answers, and the entry is let go so that later calls skip
    // this check.
    openingOutline_ = nullptr;
  }
  return kernel_->outlines();
}

void QVPDFContentController::showOpeningOutline(const pf::Ref<QVOutline>& outline) {
  if (!outline || !isReflowable()) return;
  // Must be set before the page is made: newPage and renderPage both look the entry up through
  // outlines(), which would otherwise ask a kernel whose list is not built yet.
  openingOutline_ = outline;
  setCurPageViewWithOutline_pageIndex(outline, 0);
}

// ---------------------------------------------------------------------------
// Set-up

void QVPDFContentController::viewDidLoad() {
  QVBaseViewController::viewDidLoad();
  const bool importedPdf = readBook_ && readBook_->importType() == QVEBook::kImportTypePdf;
  auto v = view();
  v->setBackgroundColor(importedPdf ? pf::gfx::Color::blackColor()
                                    : QVKernel::defaulPpageStyle()->backgroundColor());
  // Guards against a second run: the scroll view, its gestures and the bookmark observer are set
  // up once.
  if (!contentScrollView_) {
    contentScrollView_ = QVContentScrollView::viewWithFrame(v->bounds());
    contentScrollView_->setPageGap(importedPdf ? 10 : 0);
    contentScrollView_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth |
                                            pf::ui::ViewAutoresizingFlexibleHeight);
    contentScrollView_->setAnimationType(0);
    contentScrollView_->setDelegate(self<QVPDFContentController>());
    contentScrollView_->setDataSource(self<QVPDFContentController>());
    contentScrollView_->setBackgroundColor(pf::gfx::Color::clearColor());
    _loadGestures();
    v->addSubview(contentScrollView_);
    pf::NotificationCenter::defaultCenter()->addObserver(
        self<QVPDFContentController>(), &QVPDFContentController::receiveNotification,
        NOTIFICATION_JUMP_WITH_BOOKMARK);
    observing_ = true;
  }
  _initGestures();
}

void QVPDFContentController::loadPageViews() {
  // An existing kernel is kept. When none can be made kernel_ stays null, pagesCounted_ becomes
  // false, and the reflowable set-up below is passed over because the kind tests all fail.
  if (!kernel_) {
    const std::string path = readBook_ ? readBook_->filePath().utf8() : std::string();
    kernel_ = QVKernel::kernelByLoadingDocumentPath(path);
    if (!kernel_) pf::logWarning("reader", pf::format("no kernel for the book at %@", path));
    // A PDF's page count is known once it is open; text books wait for the
    // whole-book count.
    pagesCounted_ = isPdf();
  }
  if (isReflowable()) {
    if (auto style = kernel_->pageStyle()) {
      kernel_->resetBackgroundColor_foregroundColor(style->backgroundColor(),
                                                    style->foregroundColor());
    }
    kernel_->preparePageImage();
  }
}

// ---------------------------------------------------------------------------
// Page views

pf::Ref<QVBookPage> QVPDFContentController::newPage() const {
  auto page = pf::make<QVBookPage>();
  const auto list = outlines();
  if (!list.empty()) page->setOutline(list.front());
  if (isReflowable()) {
    // Not drawn yet: no element range is known.
    page->setStartElementIndex(-1);
    page->setEndElementIndex(-1);
  }
  return page;
}

// Makes a page view that sits on the first outline entry. Callers set the wanted outline and
// number afterwards, and call didInitPageView to connect gestures, notes and selection before the
// view is used.
pf::Ref<QVPageView> QVPDFContentController::shouldInitPageView() {
  auto pv = QVPageView::pageViewWithFrame(view()->bounds(), isPdf() ? 0 : 1);
  pv->setPage(newPage());
  pv->setZoomingDelegate(self<QVPDFContentController>());
  if (readBook_ && readBook_->importType() == QVEBook::kImportTypePdf) {
    pv->setBackgroundColor(darkGray());
  } else {
    // Reflowable text is not magnified by zooming, and its header and footer need to know the
    // paper they are drawn over.
    pv->setMaximumZoomScale(1.0);
    pv->setBackgroundColor(view()->backgroundColor());
    pv->setHeaderFooterPaper(view()->backgroundColor());
  }
  pv->setAutoresizingMask(pv->autoresizingMask() | pf::ui::ViewAutoresizingFlexibleHeight);
  pv->setKernel(kernel_);
  return pv;
}

void QVPDFContentController::didInitPageView(const pf::Ref<QVPageView>& pageView) {
  pageView->setGestureDelegate(gestureDelegate_);
  pageView->setNoteDelegate(self<QVPDFContentController>());
  QVPageSelection::forPageView(pageView);
}

pf::Ref<QVPageView> QVPDFContentController::asPageView(const pf::Ref<pf::ui::View>& view) {
  return std::dynamic_pointer_cast<QVPageView>(view);
}

// Lets the paging code treat a book page and an ending page alike, since both carry a page model.
// Null for any other view, and callers then take it that there is nothing beside it.
pf::Ref<QVBookPage> QVPDFContentController::pageOf(const pf::Ref<pf::ui::View>& view) {
  if (auto pv = asPageView(view)) return pv->page();
  if (auto* ending = asEndingPage(view)) return ending->page();
  return nullptr;
}

// Tells whether an answer that arrives late still has a place to go. The pointer is only compared,
// never followed.
bool QVPDFContentController::holdsPageView(const pf::ui::View* view) const {
  if (!contentScrollView_ || !view) return false;
  for (const auto& v : contentScrollView_->allContentPageViews()) {
    if (v.get() == view) return true;
  }
  return false;
}

std::vector<pf::Ref<QVPageView>> QVPDFContentController::loadedPageViews() const {
  std::vector<pf::Ref<QVPageView>> out;
  if (!contentScrollView_) return out;
  for (const auto& v : contentScrollView_->allContentPageViews()) {
    if (auto pv = asPageView(v)) out.push_back(pv);
  }
  return out;
}

// Asks the kernel for a chapter's page count and calls then with the page view once it is known.
// The callback is skipped when the count did not finish, the page style changed meanwhile, the
// controller is gone, or the scroll view has dropped the page. Since self is locked around the
// call, a callback may capture a plain this.
void QVPDFContentController::countChapterThen(
    const pf::Ref<QVPageView>& pageView, const pf::Ref<QVOutline>& outline,
    std::function<void(const pf::Ref<QVPageView>&, uint32_t)> then) {
  if (!kernel_ || !outline) return;
  const uint64_t generation = styleGeneration_;
  pf::Weak<QVPDFContentController> weakSelf = self<QVPDFContentController>();
  pf::Weak<QVPageView> weakPage = pageView;
  kernel_->getPageCountWithChapterNum_completion(
      outline->outlineIndex(),
      [weakSelf, weakPage, outline, generation, then](bool finished, uint32_t count) {
        auto self = weakSelf.lock();
        if (!self || !finished || generation != self->styleGeneration_) return;
        // Stored on the outline before the page is checked: the count is right for the chapter
        // even when the page that asked for it has been turned away.
        outline->setPageCount(count);
        auto pv = weakPage.lock();
        if (!pv || !self->holdsPageView(pv.get())) return;
        then(pv, count);
        // The page's number is known only now, so its neighbours could not
        // be made when it became current.
        auto& container = self->contentScrollView_;
        // Only for the current page and only at rest, so that the pages are not rearranged under a
        // moving finger or a running animation.
        if (pv == container->curContentPageView() && !container->isScrolling() &&
            !container->isDragging()) {
          container->resetContentPageView();
        }
      });
}

void QVPDFContentController::loadPage(const pf::Ref<QVPageView>& pageView, int32_t pageNumber,
                                      const pf::Ref<QVOutline>& outline) {
  shouldLoadPageView_withNumber_inChapterNumber_fastScale(
      pageView, pageNumber, outline ? outline->outlineIndex() : 0, zoomScale());
}

// Draws a chapter's first page at once and counts the chapter afterwards, because page 0 can be
// shown without knowing how many follow. Until the count arrives uncountedPage_ marks the view and
// both hasPreviousPage and hasNextPage answer false for it, so no neighbour is worked out from a
// missing count.
void QVPDFContentController::loadFirstPageThenCount(const pf::Ref<QVPageView>& pageView,
                                                    const pf::Ref<QVOutline>& outline) {
  pageView->page()->setPageNumber(0);
  // Before it becomes current, which makes its neighbours.
  uncountedPage_ = pageView;
  contentScrollView_->setCurContentPageView(pageView);
  pf::Weak<QVPDFContentController> weakSelf = self<QVPDFContentController>();
  renderPage(pageView, 0, outline->outlineIndex(), zoomScale(), true,
             [weakSelf, outline](const pf::Ref<QVPageView>& drawn) {
               auto self = weakSelf.lock();
               if (!self) return;
               self->countChapterThen(drawn, outline, [weakSelf](const pf::Ref<QVPageView>& pv,
                                                                 uint32_t) {
                 auto self = weakSelf.lock();
                 if (!self) return;
                 // Cleared before countChapterThen resets the scroll view's pages, or the
                 // neighbours would still be refused. The comparison leaves the mark alone when a
                 // newer first page has taken it over.
                 if (self->uncountedPage_.lock() == pv) self->uncountedPage_.reset();
                 // What waited for the count: the chapter's number in the
                 // read book and the page's title and number.
                 if (pv->contentImageView()->image()) self->didFinishedLoadPageView(pv);
               });
             });
}

bool QVPDFContentController::awaitsChapterCount(const pf::Ref<pf::ui::View>& pageView) const {
  // The weak reference locks to null once it is cleared or its page is gone; the first test keeps
  // a null argument from matching that.
  return pageView && uncountedPage_.lock().get() == pageView.get();
}

void QVPDFContentController::setCurPageViewWithOutline_pageIndex(const pf::Ref<QVOutline>& outline,
                                                                 int32_t pageIndex) {
  if (!contentScrollView_) return;
  auto pv = shouldInitPageView();
  didInitPageView(pv);
  if (outline) pv->page()->setOutline(outline);
  // A first page needs no count to be drawn, so it takes the quick path. Other pages of a
  // reflowable book wait for the count below.
  if (isReflowable() && outline && pageIndex == 0) {
    loadFirstPageThenCount(pv, outline);
    return;
  }
  // A negative number marks a page whose place is not settled: in a reflowable book it has no
  // neighbours until the count callback gives it the real index.
  pv->page()->setPageNumber(outline && outline->pageCount() == 0 ? -1 : pageIndex);
  contentScrollView_->setCurContentPageView(pv);
  if (isReflowable() && outline) {
    countChapterThen(pv, outline, [this, pageIndex, outline](const pf::Ref<QVPageView>& p, uint32_t) {
      p->page()->setPageNumber(pageIndex);
      loadPage(p, pageIndex, outline);
    });
  } else {
    loadPage(pv, pv->page()->pageNumber(), outline);
  }
}

// Opens a chapter at an element or an anchor; the anchor wins when both are given. The place can
// be turned into a page index only after the chapter has been counted, so the page is shown with
// number -1 and loaded from the callback.
void QVPDFContentController::setCurPageViewWithOutline_elementIndex_orAnchor(
    const pf::Ref<QVOutline>& outline, int32_t elementIndex, const std::string& anchor) {
  if (!contentScrollView_) return;
  auto pv = shouldInitPageView();
  didInitPageView(pv);
  if (outline) pv->page()->setOutline(outline);
  // An entry's top is its first page, counted or not.
  if (isReflowable() && outline && elementIndex <= 0 && anchor.empty()) {
    loadFirstPageThenCount(pv, outline);
    return;
  }
  pv->page()->setPageNumber(-1);
  contentScrollView_->setCurContentPageView(pv);
  if (isReflowable() && outline) {
    countChapterThen(pv, outline,
                     [this, elementIndex, anchor, outline](const pf::Ref<QVPageView>& p, uint32_t) {
                       int32_t index =
                           anchor.empty()
                               ? kernel_->getPageIndexByElementIndex_inOutline(elementIndex, outline)
                               : kernel_->getPageIndexByAnchor_inOutline(anchor, outline);
                       // An element or anchor the chapter does not have opens
                       // its first page rather than leaving a page that can
                       // never load.
                       if (index < 0) index = 0;
                       p->page()->setPageNumber(index);
                       loadPage(p, index, outline);
                     });
  } else {
    loadPage(pv, -1, outline);
  }
}

// In a PDF, page numbers run through the whole book and only page 0 has nothing before it. In
// reflowable books they restart in each chapter, so page 0 of chapter 3 still has a previous page
// while page 0 of chapter 0 has none.
bool QVPDFContentController::hasPreviousPage(const pf::Ref<pf::ui::View>& pageView) {
  auto page = pageOf(pageView);
  if (!page || !kernel_ || awaitsChapterCount(pageView)) return false;
  const int32_t n = page->pageNumber();
  if (isPdf()) return pageCount() != 0 && n > 0;
  if (!isReflowable()) return false;
  auto o = page->outline();
  if (!o || n < 0) return false;
  return o->outlineIndex() != 0 || n > 0;
}

bool QVPDFContentController::hasNextPage(const pf::Ref<pf::ui::View>& pageView) {
  auto page = pageOf(pageView);
  if (!page || !kernel_ || awaitsChapterCount(pageView)) return false;
  const int64_t n = page->pageNumber();
  if (isPdf()) return pageCount() != 0 && n < int64_t(pageCount()) - 1;
  if (!isReflowable()) return false;
  auto o = page->outline();
  if (!o || n < 0) return false;
  // In a last chapter of 12 pages, TXT stops at page 11, since 11 + 1 < 12 fails. EPUB allows one
  // step more, 11 < 12, which leads to the ending page; that page carries number 12 and so has
  // nothing after it.
  const bool last = size_t(o->outlineIndex()) + 1 >= outlines().size();
  if (isTxt()) return n + 1 < int64_t(o->pageCount()) || !last;
  return !last || n < int64_t(o->pageCount());
}

std::optional<bool> QVPDFContentController::contentScrollViewHasPrevPage(QVContentScrollView& v) {
  return hasPreviousPage(v.curContentPageView());
}

std::optional<bool> QVPDFContentController::contentScrollViewHasNextPage(QVContentScrollView& v) {
  return hasNextPage(v.curContentPageView());
}

pf::Ref<pf::ui::View> QVPDFContentController::contentScrollView_pageViewBeforePage(
    QVContentScrollView& view, const pf::Ref<pf::ui::View>& page) {
  auto pv = shouldInitPageView();
  didInitPageView(pv);
  configPageView_beforePageView(pv, page);
  return pv;
}

pf::Ref<pf::ui::View> QVPDFContentController::contentScrollView_pageViewAfterPage(
    QVContentScrollView& view, const pf::Ref<pf::ui::View>& page) {
  if (isEpub()) {
    auto cur = pageOf(page);
    const auto list = outlines();
    if (cur && cur->outline()) {
      const uint32_t index = cur->outline()->outlineIndex();
      // Past the last page of the last chapter comes the ending page: with 12 pages in that
      // chapter, the test holds from page 11 on.
      if (index < list.size() && index + 1 == list.size() &&
          uint32_t(cur->pageNumber()) >= list[index]->pageCount() - 1) {
        return endiingPageView();
      }
    }
  }
  auto pv = shouldInitPageView();
  didInitPageView(pv);
  configPageView_afterPageView(pv, page);
  return pv;
}

// Fills a new view with the page before current. Within a chapter, and throughout a PDF, that is
// simply the number less one. From page 0 of a later chapter it is the last page of the chapter
// before, which must be counted first. An ending page numbered 12 leads back to page 11 by the
// same subtraction.
void QVPDFContentController::configPageView_beforePageView(const pf::Ref<QVPageView>& pageView,
                                                           const pf::Ref<pf::ui::View>& current) {
  auto cur = pageOf(current);
  if (!cur) return;
  const auto list = outlines();
  const uint32_t index = cur->outline() ? cur->outline()->outlineIndex() : 0;
  const int32_t n = cur->pageNumber() - 1;
  const auto outlineAt = [&](uint32_t i) { return i < list.size() ? list[i] : nullptr; };
  if (QVPdfKernelProtocol::of(kernel_)) {
    loadPage(pageView, n, outlineAt(index));
  } else if (cur->pageNumber() < 1 && index > 0) {
    auto previous = outlineAt(index - 1);
    if (!previous) return;
    pageView->page()->setOutline(previous);
    // Negative until the count arrives, so hasPreviousPage and hasNextPage refuse to go further
    // from a page whose number is still unknown.
    pageView->page()->setPageNumber(-3);
    if (isReflowable()) {
      countChapterThen(pageView, previous,
                       [this, previous](const pf::Ref<QVPageView>& p, uint32_t count) {
                         // Page numbers start at 0: a count of 12 makes the last page 11.
                         const int32_t last = int32_t(count) - 1;
                         p->page()->setPageNumber(last);
                         loadPage(p, last, previous);
                       });
    }
  } else {
    loadPage(pageView, n, outlineAt(index));
  }
}

// Fills a new view with the page after current, crossing into the next chapter when the present
// one is used up. With 12 pages, page 10 is followed by page 11 of the same chapter, and page 11
// by page 0 of the next, since 12 < 12 fails.
void QVPDFContentController::configPageView_afterPageView(const pf::Ref<QVPageView>& pageView,
                                                          const pf::Ref<pf::ui::View>& current) {
  auto cur = pageOf(current);
  if (!cur) return;
  const auto list = outlines();
  const uint32_t index = cur->outline() ? cur->outline()->outlineIndex() : 0;
  const int32_t n = cur->pageNumber() + 1;
  const auto outlineAt = [&](uint32_t i) { return i < list.size() ? list[i] : nullptr; };
  auto here = outlineAt(index);
  if (QVPdfKernelProtocol::of(kernel_) || !here) {
    loadPage(pageView, n, here);
  } else if (uint32_t(n) < here->pageCount()) {
    loadPage(pageView, n, here);
  } else if (size_t(index) + 1 < list.size()) {
    auto next = list[index + 1];
    pageView->page()->setOutline(next);
    // As in configPageView_beforePageView, a negative number keeps the page without neighbours
    // until its chapter is counted.
    pageView->page()->setPageNumber(-5);
    if (isReflowable()) {
      countChapterThen(pageView, next, [this, next](const pf::Ref<QVPageView>& p, uint32_t) {
        p->page()->setPageNumber(0);
        loadPage(p, 0, next);
      });
    }
  } else {
    loadPage(pageView, n, here);
  }
}

// ---------------------------------------------------------------------------
// Rendering

void QVPDFContentController::shouldLoadPageView_withNumber_inChapterNumber_fastScale(
    const pf::Ref<QVPageView>& pageView, int32_t pageNumber, uint32_t chapterIndex, float scale) {
  // The ordinary way to load a page: no chapter request is held during drawing and nothing follows
  // it.
  renderPage(pageView, pageNumber, chapterIndex, scale, false, nullptr);
}

// Sets the page's number and outline at once, then queues the drawing. With ahead, a chapter
// request is held from now until the page is in place. The drawn callback runs on the main thread
// after putImage, and only if the page is still wanted; it also runs when no image could be made.
void QVPDFContentController::renderPage(const pf::Ref<QVPageView>& pageView, int32_t pageNumber,
                                        uint32_t chapterIndex, float scale, bool ahead,
                                        std::function<void(const pf::Ref<QVPageView>&)> drawn) {
  if (!pageView) return;
  auto page = pageView->page();
  const auto list = outlines();
  const auto previousOutline = page->outline();
  const int32_t previousNumber = page->pageNumber();
  page->setPageNumber(pageNumber);
  // The entry itself goes to the drawing: the kernel's list may still be
  // being built (a TXT book's first page, see showOpeningOutline).
  const pf::Ref<QVOutline> entry = chapterIndex < list.size() ? list[chapterIndex] : nullptr;
  if (entry) page->setOutline(entry);
  if (isReflowable() && (previousNumber != pageNumber || previousOutline != page->outline())) {
    // Another page now: the old range would place marks on the wrong page.
    page->setStartElementIndex(-1);
    page->setEndElementIndex(-1);
  }
  // A page that already shows an image keeps it until the new one replaces it, so drawing again
  // does not flash a waiting view.
  if (!pageView->contentImageView()->image()) pageView->showWaitingView();

  const std::string bookId = readBook_ ? readBook_->bookId().utf8() : std::string();
  auto operation = QVRenderOperation::renderWithIdentifier(
      pf::format("load:%@,%u,%u", bookId, uint32_t(pageNumber), chapterIndex));
  // The PDF kernel draws in pixels: a frame of 375 by 812 points at a screen scale of 2 asks for
  // 750 by 1624.
  const pf::Size pixels{pageView->frame().size.width * screenScale(),
                        pageView->frame().size.height * screenScale()};
  const uint64_t generation = styleGeneration_;
  const bool pdf = isPdf();
  const bool reflowable = isReflowable();
  pf::Weak<QVPDFContentController> weakSelf = self<QVPDFContentController>();
  pf::Weak<QVPageView> weakPage = pageView;
  auto book = readBook_;
  // Taken now, before a count the screen starts next can take the kernel:
  // given up once the page is drawn, or with the operation when it never
  // runs.
  auto gate = std::make_shared<std::unique_ptr<QVParserOperation::ChapterRequest>>();
  // Both blocks share the request through the shared_ptr, and whichever finishes with it can let
  // it go early. Without ahead it stays empty and each reset does nothing.
  if (ahead) *gate = std::make_unique<QVParserOperation::ChapterRequest>();
  operation->setOperationBlock([=](const pf::Ref<QVRenderOperation>& op) {
    // The request must be let go on this path too, as the main-thread block that normally does so
    // is never queued.
    if (op->isCanceled()) {
      gate->reset();
      return;
    }
    auto kernel = op->kernel();
    if (kernel) page->setReadBook(book);
    pf::Ref<pf::gfx::Image> image;
    if (kernel && pdf) {
      if (auto p = QVPdfKernelProtocol::of(kernel)) {
        image = p->imageOfPageNumber_withSize_atScale(uint32_t(pageNumber), pixels, scale);
      }
    } else if (kernel && reflowable) {
      if (entry) image = kernel->imageOfPage_inOutline(uint32_t(pageNumber), entry);
      int32_t first = 0, last = 0;
      // Only a range the kernel actually gave is kept: a page it could not
      // lay out must not move the reading position.
      if (kernel->getPageStartIndex_endIndex_withPageNumber_inOutline(
              &first, &last, uint32_t(page->pageNumber()), page->outline())) {
        page->setStartElementIndex(first);
        page->setEndElementIndex(last);
      }
    }
    // The same page model may have been given another number while this one was drawn. That later
    // load brings its own image, so this one is dropped.
    if (page->pageNumber() != pageNumber) {
      gate->reset();
      return;
    }
    // The gate is let go on the main thread once the page is in place: the
    // marks of a page put in place are placed by asking the kernel for their
    // rectangles there, and a whole-book count let in earlier would hold the
    // kernel for as long as it lays out a chapter (a 5 MB one: half a second
    // of a frozen screen). A count's answer, delivered on the main thread
    // too, thereby also comes after the image. Dropped unrun, the block lets
    // go of the gate with its copy.
    pf::DispatchQueue::main()->async(
        [weakSelf, weakPage, image, pageNumber, scale, generation, drawn, gate] {
          // Checked again on the main thread, since the style, the number or the set of held pages
          // may have changed while this block waited. The request is let go whether or not the
          // page passes.
          auto self = weakSelf.lock();
          auto pv = weakPage.lock();
          if (self && pv && generation == self->styleGeneration_ && pv->page()->pageNumber() == pageNumber &&
              self->holdsPageView(pv.get())) {
            self->putImage(pv, image, pageNumber, scale);
            if (drawn) drawn(pv);
          }
          gate->reset();
        });
  });
  operation->setKernel(kernel_);
  pf::Error error;
  QVRenderOperation::addRender_error(operation, &error);
}

void QVPDFContentController::putImage(const pf::Ref<QVPageView>& pv,
                                      const pf::Ref<pf::gfx::Image>& image, int32_t pageNumber,
                                      float scale) {
  const auto& imageView = pv->contentImageView();
  // Taken before the image is set, to tell a first load from a redraw: a first load removes the
  // waiting view and starts at the top left, while a redraw leaves the reader's offset alone.
  const bool hadImage = imageView->image() != nullptr;
  if (!hadImage) pv->hideWaitingView();
  if (image) {
    const double s = screenScale();
    // Image pixels back to points: 1500 pixels at a screen scale of 2 lay out as 750 points.
    const pf::Size size{image->pixelWidth() / s, image->pixelHeight() / s};
    layOutPageImage(*pv, size, scale);
    if (!hadImage) pv->setContentOffset(pf::Point{0, 0});
    imageView->setImage(image);
  }
  didFinishedLoadPageView(pv);
  tellDelegate([&](QVPDFContentDelegate& d) { d.didPageLoadingFinished(*pv); });
  // In a PDF, a page before the current one is moved to its right edge, so that turning back meets
  // the side next to the page just left. With content 900 wide in a view of 300, x becomes 600.
  // The current page itself is not moved, because didFinishedLoadPageView has already stored its
  // number and the two are equal.
  if (pageNumber >= 0 && uint32_t(pageNumber) < currentPageNumber()) {
    const pf::Size content = pv->contentSize();
    const pf::Size extent = pv->bounds().size;
    pv->scrollRectToVisible_animated(
        pf::makeRect(content.width - extent.width, 0, extent.width, extent.height), false);
  }
}

void QVPDFContentController::cancelAllRenderOperations() {
  // Empties the shared queue. An operation already started sees isCanceled in its block, or is
  // filtered by the later checks.
  QVRenderOperation::workingQueue()->cancelAllOperations();
}

// ---------------------------------------------------------------------------
// Pages shown

void QVPDFContentController::didFinishedLoadPageView(const pf::Ref<QVPageView>& pageView) {
  if (!pageView) return;
  bool hasBookmark = false;
  setBookmarkStateForPageView_hasBookmark(pageView, &hasBookmark);
  setChapterNameAndPageNumForPageView(pageView);
  // Neighbours get their bookmark mark and titles as well, but only the current page may move the
  // saved reading position and inform the delegate.
  if (contentScrollView_ && pageView == contentScrollView_->curContentPageView()) {
    saveCurReadBookmark(pageView);
    didUpdateCurrentPage(pageView);
    didShownPageView(pageView);
    tellDelegate([&](QVPDFContentDelegate& d) { d.curPageBookmarkStateChanged(hasBookmark); });
  }
}

void QVPDFContentController::contentScrollView_didScrollToPage_animated(
    QVContentScrollView& view, const pf::Ref<pf::ui::View>& page, bool animated) {
  if (auto pv = asPageView(page)) {
    // A page turned to before its image is ready is not reported here; putImage reports it through
    // didFinishedLoadPageView once it is drawn.
    if (pv->contentImageView()->image()) {
      didUpdateCurrentPage(pv);
      didShownPageView(pv);
      didFinishedLoadPageView(pv);
    }
  } else if (asEndingPage(page)) {
    tellDelegate([&](QVPDFContentDelegate& d) {
      d.didScrollToPageView(page);
      d.curPageBookmarkStateChanged(false);
    });
  }
}

void QVPDFContentController::contentScrollViewWillBeginDragging(QVContentScrollView& view) {
  tellDelegate([](QVPDFContentDelegate& d) { d.scrollViewWillBeginDragging(); });
  // A selection does not follow its page away; the notes of the three pages
  // are read again, so a mark changed meanwhile shows on the next page too.
  // PDF pages carry neither.
  if (isReflowable()) cleanPages();
}

// Writes the shown page into the read book and then tells the delegate. A PDF page number is
// stored as it is, and its chapter is looked up from it. In reflowable books the number is within
// the chapter: page 4 of a chapter that starts at 120 is stored as 124, and only once the whole
// book is counted. An uncounted chapter or a negative number leaves the position as it was.
void QVPDFContentController::didUpdateCurrentPage(const pf::Ref<QVPageView>& pageView) {
  auto page = pageView->page();
  const int32_t n = page->pageNumber();
  if (readBook_) {
    if (auto pdf = QVPdfKernelProtocol::of(kernel_)) {
      readBook_->setCurrentPageNo(uint32_t(n));
      readBook_->setCurrentChapterNo(pdf->outlineIdWhichContainsPageNumber(uint32_t(n)));
    } else if (auto o = page->outline(); o && o->pageCount() != 0 && n >= 0) {
      // Without the whole-book count the page's place in the book is not
      // known; the chapter still is.
      if (pagesCounted_) readBook_->setCurrentPageNo(o->startPageCount() + uint32_t(n));
      readBook_->setCurrentChapterNo(o->outlineIndex());
    }
  }
  tellDelegate([&](QVPDFContentDelegate& d) { d.didScrollToPageView(pageView); });
}

void QVPDFContentController::didShownPageView(const pf::Ref<QVPageView>& pageView) {
  if (!isPdf()) return;
  const int64_t n = pageView->page()->pageNumber();
  tellDelegate([&](QVPDFContentDelegate& d) {
    // The last page is tested first, so a PDF of a single page reports having reached the last
    // page and not the first.
    if (n + 1 == int64_t(pageCount())) {
      d.hasReachedLast();
    } else if (n == 0) {
      d.hasReachedFirst();
    }
    d.didShowPageView();
  });
}

uint32_t QVPDFContentController::pageCount() const {
  // Zero means not known yet. hasPreviousPage and hasNextPage refuse to turn a PDF's pages on it.
  if (!kernel_ || !pagesCounted_) return 0;
  return isPdf() ? kernel_->totalPageNumber() : countedTotal_;
}

uint32_t QVPDFContentController::currentPageNumber() const {
  return readBook_ ? readBook_->currentPageNo() : 0;
}

bool QVPDFContentController::isCurrentEndingPageView() const {
  return contentScrollView_ && asEndingPage(contentScrollView_->curContentPageView());
}

// Makes the ending page and gives it a page model, so that the turning code can step back from it
// as from any other page.
pf::Ref<pf::ui::View> QVPDFContentController::endiingPageView() {
  QVEndingPageRequest request;
  request.frame = contentScrollView_ ? contentScrollView_->bounds() : view()->bounds();
  request.readBook = readBook_;
  request.trial = readBook_ && (readBook_->type() == 0 || readBook_->type() == 3);
  request.parentViewController = self<QVPDFContentController>();
  auto view = makeEndingPageView(request);
  // Borrowed from view, which keeps it alive until the end of this method.
  auto* ending = asEndingPage(view);
  if (request.trial) {
    // Held weakly, so the page's action does not keep the reader alive; if the reader is gone,
    // closing does nothing.
    pf::Weak<QVReaderScreen> reader = readerView_;
    ending->setCloseAction([reader] {
      if (auto r = reader.lock()) r->close();
    });
  }
  auto page = pf::make<QVBookPage>();
  const auto list = outlines();
  if (!list.empty()) {
    page->setOutline(list.back());
    // One past the last page, as numbers start at 0: after a chapter of 12 pages this is 12.
    // hasNextPage is then false, and the page before is 11.
    page->setPageNumber(int32_t(list.back()->pageCount()));
  }
  ending->setPage(page);
  ending->setDelegate(self<QVPDFContentController>());
  return view;
}

// ---------------------------------------------------------------------------
// Ending-page actions and sharing

void QVPDFContentController::buyBook() {
  tellDelegate([](QVPDFContentDelegate& d) { d.buyBook(); });
}

void QVPDFContentController::writeComment() {
  auto composer = QVNavigation::openSendBookReviewsWithProductId_from(
      readBook_ ? readBook_->bookId().utf8() : std::string(), kReviewSource);
  if (composer) presentViewController_animated_completion(composer, true, nullptr);
}

void QVPDFContentController::lookupTrace() {
  if (const auto& provider = traceProvider()) {
    // A provider may decline by returning null. The click below is recorded in either case, even
    // with no provider installed.
    if (auto trace = provider(readBook_)) presentViewController_animated_completion(trace, true, nullptr);
  }
  pf::Dictionary record;
  record.set("action", pf::Value("footmarkInReading"));
  record.set("operateTime", pf::Value(pf::format("%ld", long(nowSince1970()))));
  record.set("referType", pf::Value("finish"));
  QVNavigation::saveQVClickDataDic(record);
}

void QVPDFContentController::shareWithContent_source(const pf::Dictionary& content, int source) {
  shareView_ = QVNavigation::openShareThirdPlatViewWithDic_delegate_from(
      content.mutableCopy(), self<QVPDFContentController>(), source);
}

// ---------------------------------------------------------------------------
// Page style

void QVPDFContentController::pageStyleChanged() {
  // Answers to counts and drawings begun under the old style carry the old number and are dropped
  // on arrival. Whole-book page numbers no longer hold for reflowed text, so pageCount gives 0
  // until the book is counted again.
  ++styleGeneration_;
  if (isReflowable()) pagesCounted_ = false;
}

// The one path for changes that alter the layout. The order matters: pending counts are cancelled,
// the style is changed and given to the engine, and the generation is raised before pages are
// loaded again, so that the new loads carry the new number.
void QVPDFContentController::changePageStyle(const std::function<void(QVPageStyle&)>& change) {
  if (!kernel_ || !kernel_->pageStyle()) return;
  // The style is the kernel's own object, changed in place: a count still
  // queued must not start between the change and the sync (which cancels
  // it), reading the new style over the engine's old layouts.
  QVParserOperation::cancelAllTasks();
  change(*kernel_->pageStyle());
  kernel_->syncPageStyleSettingToKernel();
  pageStyleChanged();
  reloadPageViews();
  calculeTotalPage();
}

void QVPDFContentController::setPerLineWordCount(uint32_t count) {
  changePageStyle([count](QVPageStyle& style) { style.setNumberOfCharsOneLine(count); });
}

void QVPDFContentController::setFont(const std::string& fontFilePath) {
  changePageStyle([&fontFilePath](QVPageStyle& style) { style.setFontFilePath(fontFilePath); });
}

// Colours do not move text, so unlike changePageStyle this keeps the generation, the page counts
// and the page numbers, and only draws the current page again.
void QVPDFContentController::setBackgroundColor_foregroundColor(
    const pf::Ref<pf::gfx::Color>& background, const pf::Ref<pf::gfx::Color>& foreground) {
  // Drawings still queued would use the old colours. They are cancelled before the new ones reach
  // the style and the kernel.
  cancelAllRenderOperations();
  if (kernel_ && kernel_->pageStyle()) {
    kernel_->pageStyle()->setBackgroundColor(background);
    kernel_->pageStyle()->setForegroundColor(foreground);
    kernel_->resetBackgroundColor_foregroundColor(background, foreground);
  }
  view()->setBackgroundColor(background);
  if (!contentScrollView_) return;
  // The pages beside the current one show the new paper as they turn in:
  // their headers and footers must read over it too.
  for (const auto& pv : loadedPageViews()) pv->setHeaderFooterPaper(background);
  auto cur = contentScrollView_->curContentPageView();
  if (!cur) return;
  cur->setBackgroundColor(background);
  auto pv = asPageView(cur);
  if (!pv) return;
  auto page = pv->page();
  // Same number and same outline, so renderPage keeps the page's element range, and the old image
  // stays up until the recoloured one arrives.
  loadPage(pv, page->pageNumber(), page->outline());
  contentScrollView_->setCurContentPageView(pv);
}
