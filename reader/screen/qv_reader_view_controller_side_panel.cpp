// The side panel (catalogue, bookmarks, notes): made once, slid in and out
// by the catalogue button, a tap and a two-finger drag, and the answers the
// panel's lists ask of the screen.
#include <algorithm>
#include <cmath>

#include "kernel/qv_page_style.h"
#include "reader/screen/qv_reader_view_controller.h"

using pf::Point;
using pf::Ref;

namespace {

// A drag released beyond this x (slowly) leaves the panel open.
constexpr double kHalfOpen = -160;
// Faster than this (points per second) a flick decides by its direction.
constexpr double kFlickSpeed = 700;

}  // namespace

void QVReaderViewController::initLeftView() {
  leftViewController_ = pf::make<QVReaderLeftViewController>();
  if (!leftViewController_) return;
  auto me = self<QVReaderViewController>();
  leftViewController_->setBook(book());
  leftViewController_->setDelegate(pf::Weak<QVReaderLeftViewDelegate>(me));
  leftViewController_->setIsNightMode(isNightMode_);
  auto panel = leftViewController_->view();
  panel->setFrame(pf::makeRect(-kLeftViewWidth, 0, kLeftViewWidth, view()->bounds().height()));
  panel->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleRightMargin | pf::ui::ViewAutoresizingFlexibleHeight);
  if (auto style = QVKernel::defaulPpageStyle()) panel->setBackgroundColor(style->backgroundColor());
  // Parked off the screen: its tabs and lists are laid out as it slides in
  // (the panel itself is, at once: its shadow reaches into the screen).
  panel->setUnseenLayout(pf::ui::View::UnseenLayout::OwnOnly);
  view()->addSubview(panel);

  auto catalogue = leftViewController_->categoryView();
  auto kernel = contentViewController_ ? contentViewController_->kernel() : nullptr;
  // A TXT book's chapters come once its chapter list is built.
  if (!isTxtBook() && kernel) catalogue->setOutlines(kernel->chapters());
  catalogue->setDelegate(pf::Weak<QVReaderCategoryViewControllerDelegate>(me));
  catalogue->setIsCaculating(kernel && kernel->isComputePages());
  catalogue->refreshData();
  leftViewController_->bookmarkView()->setBookmarkOperationDelegate(pf::Weak<QVBookMarkOperationDelegate>(me));
  leftViewController_->noteView()->setBookmarkOperationDelegate(pf::Weak<QVBookMarkOperationDelegate>(me));
}

bool QVReaderViewController::isLeftViewVisible() const {
  return leftViewController_ && leftViewController_->view()->frame().maxX() != 0;
}

void QVReaderViewController::showLeftView() {
  if (!leftViewController_ || leftViewController_->view()->frame().minX() != -kLeftViewWidth) return;
  leftViewController_->viewWillAppear(true);
  resetLeftViewFrameWithOffsetX_animated(float(kLeftViewWidth), true);
}

void QVReaderViewController::hideLeftView() {
  if (!isLeftViewVisible()) return;
  leftViewController_->viewWillDisappear(true);
  resetLeftViewFrameWithOffsetX_animated(float(-kLeftViewWidth), true);
  offerWaitingCloudReadProgress();
}

void QVReaderViewController::resetLeftViewFrameWithOffsetX_animated(float dx, bool animated) {
  if (!leftViewController_) return;
  auto panel = leftViewController_->view();
  const double x = panel->frame().minX();
  // The panel never leaves the range from fully hidden to fully open.
  const double offset = std::clamp(x + double(dx), -kLeftViewWidth, 0.0) - x;
  auto move = [panel, content = contentView_, offset] {
    pf::Rect frame = panel->frame();
    frame.origin.x += offset;
    panel->setFrame(frame);
    // The pages are pushed right by as much as the panel shows.
    pf::Rect pages = content->frame();
    pages.origin.x += offset;
    content->setFrame(pages);
  };
  if (!animated) {
    pf::ui::View::performWithoutAnimation(move);
    return;
  }
  pf::Weak<QVReaderViewController> weak = self<QVReaderViewController>();
  pf::ui::View::animateWithDuration_animations_completion(kControlsDuration, move, [weak, panel](bool finished) {
    if (auto me = weak.lock()) me->animationDidStop_finished_context(finished, panel);
  });
}

void QVReaderViewController::animationDidStop_finished_context(bool, const Ref<pf::ui::View>& context) {
  if (!leftViewController_ || context != leftViewController_->view()) return;
  const double x = context->frame().minX();
  if (x == 0) {
    setControlsHidden_animated(true, false);
  } else if (x == -kLeftViewWidth) {
    showCategoryTipIfNecessary();
  }
}

void QVReaderViewController::handleDragLeftViewWithGesture(pf::ui::PanGestureRecognizer* recognizer) {
  if (!leftViewController_ || !recognizer) return;
  const Point location = recognizer->locationInView(view().get());
  switch (recognizer->state()) {
    case pf::ui::GestureRecognizerState::Began:
      if (leftViewController_->view()->frame().minX() == -kLeftViewWidth) leftViewController_->viewWillAppear(true);
      leftViewDragPoint_ = location;
      break;
    case pf::ui::GestureRecognizerState::Changed:
      resetLeftViewFrameWithOffsetX_animated(float(location.x - leftViewDragPoint_.x), false);
      leftViewDragPoint_ = location;
      break;
    case pf::ui::GestureRecognizerState::Ended:
    case pf::ui::GestureRecognizerState::Cancelled: {
      const double v = recognizer->velocityInView(view().get()).x;
      const double x = leftViewController_->view()->frame().minX();
      const bool open = v < 0 ? !(x < kHalfOpen || v <= -kFlickSpeed) : (x >= kHalfOpen || v >= kFlickSpeed);
      resetLeftViewFrameWithOffsetX_animated(float(open ? kLeftViewWidth : -kLeftViewWidth), true);
      if (open) addQVClickData(clickRecord("gestureGetDirectory"));
      leftViewDragPoint_ = Point{0, 0};
      break;
    }
    default:
      break;
  }
}

void QVReaderViewController::closeLeftView() { hideLeftView(); }

void QVReaderViewController::categoryViewController_didSelectedOutline(QVReaderCategoryViewController&,
                                                                       const Ref<QVOutline>& outline) {
  if (contentViewController_) contentViewController_->gotoPageWithOutline(outline);
  hideLeftView();
}

// ---------------------------------------------------------------------------
// The bookmark and note lists' questions. While a TXT book's chapter list
// is still being built the kernel's list is incomplete: neutral answers.

std::optional<pf::String> QVReaderViewController::chapterNameForBookMark(const Ref<QVBookMark>& mark) {
  if (isParserTxtChanpters_ || !mark || !contentViewController_) return std::nullopt;
  // Named as sync names it: by the content-file number the mark stores.
  auto title = contentViewController_->titleOfContentFile(mark->chapterIndex());
  if (!title) return std::nullopt;
  return pf::String(*title);
}

int32_t QVReaderViewController::pageNumForBookMark(const Ref<QVBookMark>& mark) {
  if (isParserTxtChanpters_ || !mark || !contentViewController_) return 0;
  return contentViewController_->pageNumForBookmark(mark);
}

std::optional<bool> QVReaderViewController::isChapterShowInCategoryList(int32_t chapterIndex) {
  if (!isTxtBook() || isParserTxtChanpters_) return true;
  auto kernel = contentViewController_ ? contentViewController_->kernel() : nullptr;
  if (!kernel) return true;
  const auto outlines = kernel->outlines();
  if (chapterIndex < 0 || size_t(chapterIndex) >= outlines.size()) return false;
  return !outlines[size_t(chapterIndex)]->text().empty();
}

void QVReaderViewController::gotoPageWithBookMark(const Ref<QVBookMark>& mark) {
  hideLeftView();
  if (contentViewController_ && mark) contentViewController_->gotoPageWithBookmark(mark);
}

void QVReaderViewController::didDeleteBookMark(const Ref<QVBookMark>& mark) {
  if (!mark) return;
  if (contentViewController_) contentViewController_->refreshPageForDeletedBookmark(mark);
  addQVClickData(
      clickRecord(mark->type() == QVBookMark::kTypeBookmark ? "delLableInListing" : "delNoteInListing"));
}
