// The reflowable screen's own tap and pan over the pages, and how they
// share the touches with the page controller's gestures.
#include <cmath>

#include "app/shell/qv_helper_view.h"
#include "reader/pages/qv_selection_status.h"
#include "reader/pages/selection_mask_view.h"
#include "reader/screen/qv_reader_note_hooks.h"
#include "reader/screen/qv_reader_view_controller.h"
#include "ui/qv_simple_gif_view.h"

using pf::Point;
using pf::Ref;
using pf::ui::GestureRecognizer;
using pf::ui::View;

namespace {

// The top-right corner of a page where a tap sets or removes a bookmark.
constexpr double kBookmarkCornerWidth = 45;
constexpr double kBookmarkCornerHeight = 40;

}  // namespace

// Needs contentView_, and contentViewController_ too if page drags are to be tied in. The pan lies
// on the whole view, the tap on the content alone.
void QVReaderViewController::initGestures() {
  auto me = self<QVReaderViewController>();
  // Held weakly, so the recognizers do not keep the screen alive through their delegate.
  const pf::Weak<pf::ui::GestureRecognizerDelegate> delegate = pf::Weak<QVPageGestureDelegate>(me);

  panGestureRecognizer_ =
      pf::ui::makeRecognizer<pf::ui::PanGestureRecognizer>(me, pf::ui::Action(&QVReaderViewController::handlePan));
  // One touch is enough for the pan to be considered, so that a one-finger drag makes it fail in
  // gestureRecognizerShouldBegin; the page drag waits for that failure.
  panGestureRecognizer_->setMinimumNumberOfTouches(1);
  panGestureRecognizer_->setMaximumNumberOfTouches(2);
  panGestureRecognizer_->setDelegate(delegate);
  view()->addGestureRecognizer(panGestureRecognizer_);

  tapGestureRecognizer_ =
      pf::ui::makeRecognizer<pf::ui::TapGestureRecognizer>(me, pf::ui::Action(&QVReaderViewController::handleTap));
  tapGestureRecognizer_->setNumberOfTouchesRequired(1);
  tapGestureRecognizer_->setDelegate(delegate);
  contentView_->addGestureRecognizer(tapGestureRecognizer_);

  // A one-finger drag always turns pages (the screen's pan gives way to it
  // by failing), and a tap never fires while the pages are being dragged.
  if (contentViewController_) {
    contentViewController_->setGestureDelegate(pf::Weak<QVPageGestureDelegate>(me));
    const auto& pageDrag = contentViewController_->contentScrollView()->scrollView()->panGestureRecognizer();
    pageDrag->requireGestureRecognizerToFail(panGestureRecognizer_);
    tapGestureRecognizer_->requireGestureRecognizerToFail(pageDrag);
  }
}

// Looks at direct subviews alone. The helper view, the GIF view and the open settings panel each
// block the screen's own gestures while they are up.
bool QVReaderViewController::hasModalSubView() {
  const auto settings = settingPanelView();
  for (const auto& subview : view()->subviews()) {
    if (dynamic_cast<QVHelperView*>(subview.get()) || dynamic_cast<QVSimpleGIFView*>(subview.get())) return true;
    if (settings && subview == settings) return true;
  }
  return false;
}

std::optional<bool> QVReaderViewController::gestureRecognizerShouldBegin(GestureRecognizer& recognizer) {
  if (QVReaderNoteHooks::isNotePopupShown()) return false;
  if (&recognizer == panGestureRecognizer_.get()) {
    // One finger is refused here, which releases the page drag that waits for this pan to fail.
    if (recognizer.numberOfTouches() != 2) return false;
    // The pan's role is decided once, as it begins.
    const Point v = panGestureRecognizer_->velocityInView(view().get());
    // A tie goes to brightness: a velocity of (30, 30) changes it, (50, 20) moves the left view.
    isPanToChangeBrigntness_ = std::fabs(v.x) <= std::fabs(v.y);
  }
  return true;
}

std::optional<bool> QVReaderViewController::gestureRecognizer_shouldReceiveTouch(GestureRecognizer& recognizer,
                                                                                 const pf::ui::Touch& touch) {
  // While a selection is under way the touches belong to it, so neither the tap nor the pan may
  // take them.
  if (QVSelectionStatus::status() != 0) return false;
  if (QVReaderNoteHooks::isNotePopupShown()) return false;
  if (auto touched = touch.view.lock()) {
    // An enabled control handles its own touch; a disabled one falls through to the checks below.
    // A note button also sends the bars away.
    if (auto* control = dynamic_cast<pf::ui::Control*>(touched.get()); control && control->isEnabled()) {
      if (dynamic_cast<NoteButton*>(control)) setControlsHidden_animated(true, true);
      return false;
    }
  }
  if (contentViewController_ && contentViewController_->contentScrollView()->isScrolling()) return false;
  if (hasModalSubView()) return false;
  // A view that has not been made counts as not touched.
  auto touches = [&touch](const Ref<View>& v) {
    return v && v->pointInside_withEvent(touch.locationInView(v.get()), nullptr);
  };
  // Refuses the tap alone, so a pan can still start on the left view and drag it.
  if (&recognizer == tapGestureRecognizer_.get() && leftViewController_ && touches(leftViewController_->view())) {
    return false;
  }
  // Hidden bars must not block touches, so their areas are tested only while they are shown.
  if (toolBarHidden_) return true;
  return !touches(topToolBar_) && !touches(bottomView_);
}

// Lets each gesture begin, but a pinch or a pan first sends the bars away; a tap leaves them to
// handleTap.
bool QVReaderViewController::QVGestureRecognizerShouldBegin(GestureRecognizer& recognizer) {
  const bool pinchOrPan = dynamic_cast<pf::ui::PinchGestureRecognizer*>(&recognizer) ||
                          dynamic_cast<pf::ui::PanGestureRecognizer*>(&recognizer);
  if (pinchOrPan) setControlsHidden_animated(true, true);
  return true;
}

// Follows the role fixed when the pan began, so a drag that bends halfway does not jump from
// brightness to the left view.
void QVReaderViewController::handlePan(pf::ui::PanGestureRecognizer* recognizer) {
  if (!recognizer) return;
  if (isPanToChangeBrigntness_) {
    changeBrightnessWithGesture(recognizer);
  } else {
    handleDragLeftViewWithGesture(recognizer);
  }
}

// The first match takes the tap: an open left view is closed, then shown bars are hidden, then a
// note is looked for, and last the position decides. A tap that closes something therefore never
// turns a page.
void QVReaderViewController::handleTap(pf::ui::TapGestureRecognizer* recognizer) {
  if (!recognizer || !contentViewController_) return;
  if (isLeftViewVisible()) {
    hideLeftView();
    return;
  }
  if (!toolBarHidden_) {
    setControlsHidden_animated(true, true);
    return;
  }
  // A tap on a stored note opens its menu wherever the note lies.
  auto pageView = pf::cast<QVPageView>(contentViewController_->contentScrollView()->curContentPageView());
  auto kernel = contentViewController_->kernel();
  if (pageView && pageView->page() && kernel) {
    const auto notes = pageView->page()->notes();
    if (!notes.empty()) {
      const View* pageSurface =
          pageView->contentImageView() ? pageView->contentImageView().get() : static_cast<View*>(pageView.get());
      // The point has to be in the coordinates of the surface the page is drawn on: the image view
      // if there is one, else the page view.
      const int32_t index = kernel->indexByPoint_onPage(recognizer->locationInView(pageSurface), pageView->page());
      for (const auto& note : notes) {
        // A negative index matches no note. Both ends belong to the note, so one from 10 to 14
        // answers to 10 and to 14.
        if (index >= 0 && note->elementStartIndex() <= index && index <= note->elementEndIndex()) {
          contentViewController_->setNote(note);
          const auto path = note->rectPath();
          QVReaderNoteHooks::showEditNoteMenuControllerInRect(*contentViewController_,
                                                              path ? path->bounds() : pf::Rect{});
          return;
        }
      }
    }
  }
  const Point p = recognizer->locationInView(contentView_.get());
  // With a width of 360, x below 120 turns back and x above 240 turns forward, except beyond 315
  // with y below 40, where the bookmark is switched. Exactly 120 or 240 belongs to the middle,
  // which brings up the bars.
  const double w = contentView_->bounds().width();
  if (p.x < w / 3) {
    contentViewController_->scrollToPreviousPage(true);
  } else if (p.x > 2 * w / 3) {
    if (p.x > w - kBookmarkCornerWidth && p.y < kBookmarkCornerHeight) {
      bookmarkBtnClicked(nullptr);
    } else {
      contentViewController_->scrollToNextPage(true);
    }
  } else {
    setControlsHidden_animated(false, true);
  }
}
