// Jumps, page turns asked by the screens, the reading position and the
// bookmarks of the page being read.
#include <cmath>

#include "kernel/qv_pdf_kernel_protocol.h"
#include "model/qv_book_mark_database_manager.h"
#include "platform/core/logger.h"
#include "platform/system/user_defaults.h"
#include "reader/controller/qv_pdf_content_controller.h"

namespace {

double nowSince1970() { return pf::Date::now().timeIntervalSince1970(); }

bool rangeContains(int32_t first, int32_t last, int32_t index) {
  return first <= index && index <= last;
}

}  // namespace

// ---------------------------------------------------------------------------
// Jumps

void QVPDFContentController::gotoProgress(float progress) {
  const uint32_t count = pageCount();
  uint32_t target = 0;
  if (count != 0) {
    const float page = float(count - 1) * progress;
    // Out-of-range progress (negative, not a number, huge) starts at the top
    // rather than converting into an arbitrary page.
    target = page >= 0 && page < 4294967296.0f ? uint32_t(page) : 0;
    if (target == QVKernel::kNotFound) target = 0;
  }
  gotoPageNumber(target);
}

void QVPDFContentController::gotoPageNumber(uint32_t pageNumber) {
  auto pdf = QVPdfKernelProtocol::of(kernel_);
  if (readBook_) {
    readBook_->setCurrentPageNo(pageNumber);
    readBook_->setCurrentChapterNo(pdf ? pdf->outlineIdWhichContainsPageNumber(pageNumber) : 0);
  }
  if (pdf) {
    setCurPageViewWithOutline_pageIndex(nullptr, int32_t(pageNumber));
    return;
  }
  pf::Ref<QVOutline> entry;
  uint32_t index = 0;
  const auto list = outlines();
  if (pageNumber != 0) {
    for (const auto& o : list) {
      if (pageNumber < o->startPageCount() + o->pageCount()) {
        entry = o;
        index = pageNumber - o->startPageCount();
        break;
      }
    }
  }
  if (!entry && !list.empty()) {
    entry = list.front();
    index = 0;
  }
  setCurPageViewWithOutline_pageIndex(entry, int32_t(index));
}

void QVPDFContentController::gotoPageWithBookmark(const pf::Ref<QVBookMark>& mark) {
  if (!mark) return;
  cancelAllRenderOperations();
  const auto list = outlines();
  const int32_t chapter = mark->chapterIndex();
  if (chapter < 0 || size_t(chapter) >= list.size()) {
    // A mark from another edition of the book: open its start instead.
    pf::logWarning("reader", "a mark points past the book's chapters; opening the first page");
    if (isReflowable()) {
      gotoPageNumber(0);
      return;
    }
  }
  auto outline = chapter >= 0 && size_t(chapter) < list.size() ? list[chapter] : nullptr;
  setCurPageViewWithOutline_elementIndex_orAnchor(outline, mark->elementStartIndex(), "");
}

void QVPDFContentController::gotoPageWithOutline(const pf::Ref<QVOutline>& entry) {
  if (!entry) return;
  cancelAllRenderOperations();
  const auto list = outlines();
  if (isEpub()) {
    if (entry->isExist()) {
      if (entry->outlineIndex() < list.size()) {
        setCurPageViewWithOutline_elementIndex_orAnchor(list[entry->outlineIndex()], 0,
                                                        entry->anchorLabel());
      }
    } else if (!isCurrentEndingPageView() && readBook_ && readBook_->importType() != QVEBook::kImportTypeTxt &&
               readBook_->importType() != QVEBook::kImportTypePdf) {
      // A store book (9999 as the shelf writes it now, 0 from earlier
      // releases) or a preset one: its missing chapter is one a sample lacks.
      contentScrollView_->setCurContentPageView(endiingPageView());
    }
  } else if (isTxt()) {
    setCurPageViewWithOutline_pageIndex(entry, 0);
  }
}

void QVPDFContentController::reloadPageViews() {
  cancelAllRenderOperations();
  if (curReadBookmark_) {
    gotoPageWithBookmark(curReadBookmark_);
  } else {
    gotoPageNumber(0);
  }
}

void QVPDFContentController::receiveNotification(const pf::Notification& notification) {
  if (auto mark = notification.userInfo.get("jumpto").object<QVBookMark>()) {
    gotoPageWithBookmark(mark);
  }
}

// ---------------------------------------------------------------------------
// Turns

void QVPDFContentController::scrollToNextPage(bool animated) {
  auto cur = contentScrollView_ ? contentScrollView_->curContentPageView() : nullptr;
  auto page = pageOf(cur);
  // Where the page's chapter ends is not known before its count: the turn
  // waits for it rather than end the book early.
  if (awaitsChapterCount(cur)) return;
  bool atEnd = true;
  if (kernel_ && page) {
    const int64_t n = page->pageNumber();
    auto o = page->outline();
    const auto list = outlines();
    const bool lastEntry = o && size_t(o->outlineIndex()) + 1 >= list.size();
    if (isPdf()) {
      atEnd = n + 1 == int64_t(pageCount());
    } else if (isTxt()) {
      atEnd = o && n + 1 == int64_t(o->pageCount()) && lastEntry;
    } else if (isEpub()) {
      atEnd = o && n == int64_t(o->pageCount()) && lastEntry;
    }
  }
  if (atEnd) {
    tellDelegate([](QVPDFContentDelegate& d) { d.hasReachedLast(); });
    return;
  }
  // Only PDF pages slide; a text page turned by a tap cross-fades in every
  // mode (the mode decides how a drag moves the pages). A turn without
  // animation moves at once.
  contentScrollView_->scrollToNextPage_useScrollAnimation(animated, isPdf() || !animated);
}

void QVPDFContentController::scrollToPreviousPage(bool animated) {
  auto cur = contentScrollView_ ? contentScrollView_->curContentPageView() : nullptr;
  auto page = pageOf(cur);
  bool atStart = true;
  if (kernel_ && page) {
    atStart = page->pageNumber() == 0;
    if (isReflowable()) atStart = atStart && page->outline() && page->outline()->outlineIndex() == 0;
  }
  if (atStart) {
    tellDelegate([](QVPDFContentDelegate& d) { d.hasReachedFirst(); });
    return;
  }
  contentScrollView_->scrollToPrevPage_useScrollAnimation(animated, isPdf() || !animated);
}

void QVPDFContentController::scrollToNextScreen() {
  auto pv = currentPageView();
  if (!pv) return;
  const pf::Point offset = pv->contentOffset();
  const pf::Size size = pv->bounds().size;
  pv->scrollRectToVisible_animated(pf::makeRect(offset.x + size.width, offset.y, size.width,
                                                size.height),
                                   true);
}

void QVPDFContentController::scrollToPreviousScreen() {
  auto pv = currentPageView();
  if (!pv) return;
  const pf::Point offset = pv->contentOffset();
  const pf::Size size = pv->bounds().size;
  const double x = std::max(0.0, offset.x - size.width);
  pv->scrollRectToVisible_animated(pf::makeRect(x, offset.y, size.width, size.height), true);
}

// ---------------------------------------------------------------------------
// Reading position

void QVPDFContentController::saveCurReadBookmark(const pf::Ref<QVPageView>& pageView) {
  auto page = pageView ? pageView->page() : nullptr;
  // Without a kernel nothing was shown: a book whose file went missing keeps
  // the position it had.
  if (!page || !readBook_ || !kernel_) return;
  // A page whose element range the kernel did not give (its drawing failed)
  // says nothing about where the reader is: the last position stays.
  if (isReflowable() && page->startElementIndex() < 0) return;
  auto o = page->outline();
  auto mark = QVBookMark::curReadBookmarkWithBookID_chapterIndex_elementStartIndex(
      readBook_->bookId().utf8(), o ? int32_t(o->outlineIndex()) : 0, page->startElementIndex());
  curReadBookmark_ = mark;
  if (!QVBookMarkDatabaseManager::insertOrUpdateCurReadBookmark(mark)) {
    pf::logWarning("reader", "the reading position could not be stored");
  }
}

// ---------------------------------------------------------------------------
// Bookmarks

std::vector<pf::Ref<QVBookMark>> QVPDFContentController::bookmarksOfPage(
    const pf::Ref<QVBookPage>& page) const {
  if (!page || !readBook_) return {};
  const int32_t first = page->startElementIndex();
  const int32_t last = page->endElementIndex();
  if (first < 0 || last < first) return {};
  auto o = page->outline();
  return QVBookMarkDatabaseManager::bookmarksInRange_end_chapterIndex_bookId(
             uint32_t(first), uint32_t(last), o ? o->outlineIndex() : 0, readBook_->bookId().utf8())
      .value_or(std::vector<pf::Ref<QVBookMark>>{});
}

pf::Ref<QVPageView> QVPDFContentController::currentPageView() const {
  return asPageView(contentScrollView_ ? contentScrollView_->curContentPageView() : nullptr);
}

pf::Ref<QVPageView> QVPDFContentController::currentLoadedPageView() const {
  auto pv = currentPageView();
  return pv && pv->contentImageView()->image() ? pv : nullptr;
}

void QVPDFContentController::setBookmarkStateForPageView_hasBookmark(
    const pf::Ref<QVPageView>& pageView, bool* hasBookmark) {
  const bool found = !bookmarksOfPage(pageView->page()).empty();
  if (hasBookmark) *hasBookmark = found;
  pageView->setBookmarkIconViewHidden_animated(!found, false);
  pageView->reloadNotesData();
  if (const auto& mask = pageView->selectionMaskView()) mask->setNeedsDisplay();
}

bool QVPDFContentController::hasBookmarkForCurPage() {
  auto pv = currentLoadedPageView();
  return pv && !bookmarksOfPage(pv->page()).empty();
}

bool QVPDFContentController::addBookmarkForCurPage() {
  auto pv = currentLoadedPageView();
  if (!pv || !readBook_) return false;
  auto page = pv->page();
  if (page->startElementIndex() < 0) return false;
  auto o = page->outline();
  auto mark = pf::make<QVBookMark>();
  mark->setBookId(readBook_->bookId());
  mark->setType(QVBookMark::kTypeBookmark);
  mark->setChapterIndex(o ? int32_t(o->outlineIndex()) : 0);
  const std::string chapterName = o ? o->text() : std::string();
  mark->setChapterName(chapterName);
  mark->setElementStartIndex(page->startElementIndex());
  std::string text = kernel_ ? kernel_->getContentByPage(page) : std::string();
  mark->setText(text.empty() ? chapterName : text);
  const double now = nowSince1970();
  mark->setAddTime(now);
  mark->setModifyTime(now);
  mark->setStatusForSync(QVBookMark::kSyncAdded);
  const bool saved = mark->saveToDatabase();
  if (saved) pv->setBookmarkIconViewHidden_animated(false, true);
  return saved;
}

bool QVPDFContentController::removeBookmarkForCurPage() {
  auto pv = currentLoadedPageView();
  if (!pv) return false;
  // Every bookmark the page shows goes: removing only one would leave the
  // page marked while its icon says otherwise. A mark the server knows stays
  // as a deleted row until the next sync, whatever kind of book it is in.
  bool removed = true;
  for (const auto& mark : bookmarksOfPage(pv->page())) {
    removed = mark->markAsDelete() && removed;
  }
  pv->setBookmarkIconViewHidden_animated(removed, true);
  return removed;
}

void QVPDFContentController::refreshPageForDeletedBookmark(const pf::Ref<QVBookMark>& mark) {
  if (!mark) return;
  for (const auto& pv : loadedPageViews()) {
    auto page = pv->page();
    const int32_t first = page->startElementIndex();
    const int32_t last = page->endElementIndex();
    const bool touches =
        mark->type() == QVBookMark::kTypeBookmark
            ? rangeContains(first, last, mark->elementStartIndex())
            : rangeContains(first, last, mark->elementStartIndex()) ||
                  rangeContains(first, last, mark->elementEndIndex());
    if (touches) didFinishedLoadPageView(pv);
  }
}

void QVPDFContentController::refreshAllLoadedPagesBookMarks() {
  for (const auto& pv : loadedPageViews()) didFinishedLoadPageView(pv);
}

// ---------------------------------------------------------------------------
// Zoom scale of PDF pages

float QVPDFContentController::zoomScale() const {
  const float scale =
      pf::UserDefaults::standardUserDefaults()->floatForKey(QVPageView::kLastZoomingScaleKey);
  return scale < 1 ? 1.0f : scale;
}

void QVPDFContentController::setZoomScale(float scale) {
  pf::UserDefaults::standardUserDefaults()->setFloat(scale, QVPageView::kLastZoomingScaleKey);
}
