// Whole-book page numbers, chapter titles on the page and the count behind
// them.
#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "kernel/qv_txt_kernel.h"
#include "platform/core/format.h"
#include "reader/controller/qv_pdf_content_controller.h"

void QVPDFContentController::calculeTotalPage() {
  if (!isReflowable()) return;
  for (const auto& entry : kernel_->chapters()) {
    entry->setPageCount(0);
    entry->setStartPageCount(0);
    entry->setPageIndex(0);
  }
  // Numbers of an earlier layout stop counting from here on, not only once
  // the kernel's count task starts.
  pagesCounted_ = false;
  const uint64_t ticket = ++countTicket_;
  const uint64_t generation = styleGeneration_;
  tellDelegate([](QVPDFContentDelegate& d) { d.willCaculateTotalPage(); });
  pf::Weak<QVPDFContentController> weakSelf = self<QVPDFContentController>();
  kernel_->getTotalPageCountWithCompletion(
      [weakSelf, ticket, generation](bool finished, uint32_t total) {
        auto self = weakSelf.lock();
        if (!self) return;
        if (ticket != self->countTicket_ || generation != self->styleGeneration_ || !finished || total == 0) {
          // A count cancelled by a quick style change can end after the
          // count that replaced it; the numbers that waited for every count
          // to end (isComputePages) show now, not at the next page turn.
          if (self->pagesCounted_ && self->kernel_ && !self->kernel_->isComputePages()) {
            for (const auto& pv : self->loadedPageViews()) self->setChapterNameAndPageNumForPageView(pv);
          }
          return;
        }
        self->pagesCounted_ = true;
        self->countedTotal_ = total;
        self->tellDelegate([](QVPDFContentDelegate& d) { d.didCaculateTotalPage(); });
        self->didFinishedCaculateTotalPage();
      });
}

void QVPDFContentController::didFinishedCaculateTotalPage() {
  for (const auto& pv : loadedPageViews()) setChapterNameAndPageNumForPageView(pv);
  // The page on screen may have settled before its place in the book was
  // known; its whole-book number is the reading progress from now on.
  if (!readBook_ || !contentScrollView_ || isPdf()) return;
  if (auto pv = asPageView(contentScrollView_->curContentPageView())) {
    auto page = pv->page();
    auto o = page ? page->outline() : nullptr;
    const int32_t n = page ? page->pageNumber() : -1;
    if (o && o->pageCount() != 0 && n >= 0) readBook_->setCurrentPageNo(o->startPageCount() + uint32_t(n));
  }
}

void QVPDFContentController::setChapterNameAndPageNumForPageView(
    const pf::Ref<QVPageView>& pageView) {
  auto page = pageView->page();
  auto o = page->outline();
  const int32_t n = page->pageNumber();
  if (!o || n < 0 || !kernel_) return;
  // Every kind but the user's own TXT and PDF files: store books carry 9999
  // as the shelf writes them now and 0 as earlier releases wrote them.
  const bool storeOrPreset = readBook_ && readBook_->importType() != QVEBook::kImportTypeTxt &&
                             readBook_->importType() != QVEBook::kImportTypePdf;
  if (o->outlineIndex() == 0 && n == 0 && storeOrPreset) {
    // The cover page of a store book shows nothing over it.
    if (pageView->batteryView()) pageView->batteryView()->setHidden(true);
    if (pageView->timeLabel()) pageView->timeLabel()->setHidden(true);
    if (pageView->pageNumLabel()) pageView->pageNumLabel()->setHidden(true);
  } else {
    if (pageView->chapterNameLabel()) pageView->chapterNameLabel()->setText(titleForPageView(pageView));
  }
  if (const auto& label = pageView->pageNumLabel()) {
    if (pagesCounted_ && !kernel_->isComputePages()) {
      label->setText(pf::format("%d/%d", int(o->startPageCount() + uint32_t(n) + 1),
                                int(pageCount())));
    } else {
      label->setText("");
    }
  }
}

int32_t QVPDFContentController::pageNumForPageView(const pf::Ref<QVPageView>& pageView) {
  if (!kernel_ || !pageView || !pagesCounted_ || kernel_->isComputePages()) return -1;
  auto page = pageView->page();
  auto o = page->outline();
  const int32_t n = page->pageNumber();
  if (isPdf()) return n + 1;
  if (!o || n < 0) return -1;
  return int32_t(o->startPageCount()) + n + 1;
}

pf::Ref<QVOutline> QVPDFContentController::chapterForPageView(const pf::Ref<QVPageView>& pageView) {
  return chapterForPageView_maxLevel(pageView, std::numeric_limits<uint32_t>::max());
}

pf::Ref<QVOutline> QVPDFContentController::chapterForPageView_maxLevel(
    const pf::Ref<QVPageView>& pageView, uint32_t maxLevel) {
  auto page = pageView ? pageView->page() : nullptr;
  auto o = page ? page->outline() : nullptr;
  if (!o || !kernel_) return o;
  const uint32_t n = uint32_t(page->pageNumber());
  const std::string path = o->documentPath();
  const auto chapters = kernel_->chapters();
  // A text book's page units are its chapters themselves, all in the one
  // file: every later chapter begins at its own page 0, so the walk below
  // would name the book's last chapter on any page but a first. So would it
  // for a unit without a title (the text before the first heading), which
  // is no chapter at all.
  if (std::dynamic_pointer_cast<QVTxtKernel>(kernel_) &&
      ((o->chapterIndex() < chapters.size() && chapters[o->chapterIndex()] == o) || o->text().empty())) {
    return o;
  }
  for (auto it = chapters.rbegin(); it != chapters.rend(); ++it) {
    const auto& x = *it;
    if (x->chapterIndex() >= o->chapterIndex() && x->pageIndex() <= n &&
        x->level() <= maxLevel && x->documentPath() == path) {
      return x;
    }
  }
  return o;
}

namespace {

// The catalogue row that is `entry` itself.
std::optional<uint32_t> catalogueRowOfEntry(const QVOutlineList& chapters,
                                            const pf::Ref<QVOutline>& entry) {
  if (!entry) return std::nullopt;
  // The entry's own number is its row, when it is one of the catalogue's.
  const uint32_t guess = entry->chapterIndex();
  if (guess < chapters.size() && chapters[guess] == entry) return guess;
  const auto at = std::find(chapters.begin(), chapters.end(), entry);
  if (at == chapters.end()) return std::nullopt;
  return uint32_t(at - chapters.begin());
}

}  // namespace

std::optional<uint32_t> QVPDFContentController::catalogueRowForPageView(
    const pf::Ref<QVPageView>& pageView) {
  auto page = pageView ? pageView->page() : nullptr;
  auto o = page ? page->outline() : nullptr;
  if (!o || !kernel_) return std::nullopt;
  const auto chapters = kernel_->chapters();
  if (auto row = catalogueRowOfEntry(chapters, chapterForPageView(pageView))) return row;
  // The page's content file has no entry of its own (a text book's text
  // before its first heading, a file the table of contents leaves out): it
  // belongs to the last entry of an earlier file, or to none.
  for (size_t k = chapters.size(); k-- > 0;) {
    if (chapters[k]->isExist() && chapters[k]->outlineIndex() < o->outlineIndex()) {
      return uint32_t(k);
    }
  }
  return std::nullopt;
}

std::string QVPDFContentController::titleForPageView(const pf::Ref<QVPageView>& pageView) {
  auto page = pageView ? pageView->page() : nullptr;
  auto o = page ? page->outline() : nullptr;
  const std::string bookName = readBook_ ? readBook_->name().utf8() : std::string();
  if (!o || !kernel_ || page->pageNumber() < 0) return std::string();
  const auto n = uint32_t(page->pageNumber());
  // The first page of a top-level chapter shows the book's title.
  if (n == 0 && o->level() == 0) return bookName;
  const auto chapters = kernel_->chapters();
  auto x = chapterForPageView_maxLevel(pageView, 1);
  // On the page where an inner entry begins, its top-level entry names it.
  if (x->pageIndex() == n && x->parentIndex() < chapters.size()) x = chapters[x->parentIndex()];
  if (std::string title = x->text(); !title.empty()) return title;
  // A stretch without a title of its own: the chapter it belongs to, or
  // the book before the first chapter.
  if (auto row = catalogueRowForPageView(pageView)) return chapters[*row]->text();
  return bookName;
}

std::optional<std::string> QVPDFContentController::titleOfContentFile(int32_t outlineIndex) const {
  if (!kernel_ || outlineIndex < 0) return std::nullopt;
  const auto list = kernel_->outlines();
  if (size_t(outlineIndex) >= list.size()) return std::nullopt;
  return list[size_t(outlineIndex)]->text();
}

std::vector<std::string> QVPDFContentController::contentFileTitles() const {
  std::vector<std::string> titles;
  if (!kernel_) return titles;
  for (const auto& entry : kernel_->outlines()) titles.push_back(entry->text());
  return titles;
}

pf::Ref<QVOutline> QVPDFContentController::chapterContainsPageNum(uint32_t pageNumber) {
  if (!kernel_) return nullptr;
  const auto chapters = kernel_->chapters();
  for (auto it = chapters.rbegin(); it != chapters.rend(); ++it) {
    if ((*it)->isExist() && (*it)->startPageCount() <= pageNumber) return *it;
  }
  return nullptr;
}

int32_t QVPDFContentController::pageNumWithChapterIndex_elementIndex(uint32_t chapterIndex,
                                                                     uint32_t elementIndex) {
  if (!kernel_ || !pagesCounted_ || kernel_->isComputePages()) return 0;
  const auto list = outlines();
  if (chapterIndex >= list.size()) return 0;
  const auto& o = list[chapterIndex];
  const int32_t index = kernel_->getPageIndexByElementIndex_inOutline(int32_t(elementIndex), o);
  if (index < 0) return 0;
  return index + int32_t(o->startPageCount()) + 1;
}

int32_t QVPDFContentController::pageNumForBookmark(const pf::Ref<QVBookMark>& mark) {
  if (!mark || mark->chapterIndex() < 0 || mark->elementStartIndex() < 0) return 0;
  return pageNumWithChapterIndex_elementIndex(uint32_t(mark->chapterIndex()),
                                              uint32_t(mark->elementStartIndex()));
}
