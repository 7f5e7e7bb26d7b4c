// QVContentScrollView: the horizontal page container of the reading screens.
//
// The container owns one paging scroll view (QVScrollView) whose subviews are
// the page views: at rest the current page and, where they exist, the pages
// before and after it. It knows nothing of books: every page is an opaque
// view the data source makes, and the data source says whether a page exists
// before or after the current one. Pages turn by drag or by program in one of
// three modes (animationType):
//   0  side by side: the pages move together with the finger;
//   1  slide over: the current page slides off over the next one, or the
//      previous page slides in over the current one, casting a shadow;
//   2  none: the content stays still and the released pan decides.
// Every settled turn is reported to the delegate (didScrollToPage).
//
// Geometry: W is the scroll view's width (the container's plus pageGap). Page
// views are the container's width, lie exactly W apart, and the content is
// 39999 W wide; after every turn the current page goes back to the centre
// offset (19999 W), so a drag never meets an end of the strip. At most three
// page views stay once a turn has settled.
//
// Main thread only.
#pragma once

#include <optional>

#include "platform/core/geometry.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/gestures.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/view.h"

class QVContentScrollView;
class QVScrollView;

class QVContentScrollViewDatasource {
 public:
  virtual ~QVContentScrollViewDatasource() = default;
  // nullopt (not answering) counts as "no such page".
  virtual std::optional<bool> contentScrollViewHasPrevPage(QVContentScrollView& view) {
    return std::nullopt;
  }
  virtual std::optional<bool> contentScrollViewHasNextPage(QVContentScrollView& view) {
    return std::nullopt;
  }
  // A new view for the page before (after) `page`, or null.
  virtual pf::Ref<pf::ui::View> contentScrollView_pageViewBeforePage(
      QVContentScrollView& view, const pf::Ref<pf::ui::View>& page) = 0;
  virtual pf::Ref<pf::ui::View> contentScrollView_pageViewAfterPage(
      QVContentScrollView& view, const pf::Ref<pf::ui::View>& page) = 0;
};

class QVContentScrollViewDelegate {
 public:
  virtual ~QVContentScrollViewDelegate() = default;
  // A turn settled, or a page was set; `page` is the current page. Sent also
  // when a drag settles back on the page it began on.
  virtual void contentScrollView_didScrollToPage_animated(QVContentScrollView& view,
                                                          const pf::Ref<pf::ui::View>& page,
                                                          bool animated) {}
  virtual void contentScrollViewWillBeginDragging(QVContentScrollView& view) {}
  virtual void contentScrollViewWillLoadPrevPage(QVContentScrollView& view) {}
  virtual void contentScrollViewWillLoadNextPage(QVContentScrollView& view) {}
};

class QVScrollViewDelegate : public pf::ui::ScrollViewDelegate {
 public:
  // A veto on every gesture of the scroll view.
  virtual bool scrollView_shouldBeginGestureRecognizer(QVScrollView& scrollView,
                                                       pf::ui::GestureRecognizer& recognizer) = 0;
  // The pan ended while the scroll view keeps its content still; velocity in
  // points per second, both in the scroll view's coordinates.
  virtual void scrollView_panGestureEndWithVelocity_translation(QVScrollView& scrollView,
                                                                pf::Point velocity,
                                                                pf::Point translation) = 0;
};

// The paging scroll view inside the container.
class QVScrollView : public pf::ui::ScrollView {
 public:
  std::string className() const override { return "QVScrollView"; }

  pf::Weak<QVScrollViewDelegate> qvDelegate() const { return qvDelegate_; }
  // Also the scroll view's own delegate.
  void setDelegate(const pf::Weak<QVScrollViewDelegate>& delegate);

  // While set, a pan leaves the content where it is: its begin is reported
  // as willBeginDragging and its end as didEndDragging (not decelerating)
  // followed by panGestureEnd.
  bool hackDefaultGestureHandler() const { return hackDefaultGestureHandler_; }
  void setHackDefaultGestureHandler(bool on) { hackDefaultGestureHandler_ = on; }
  // A pan with exactly this many fingers does not begin.
  unsigned numberOfTouchesToIgnoreForPanGesture() const { return touchesToIgnore_; }
  void setNumberOfTouchesToIgnoreForPanGesture(unsigned n) { touchesToIgnore_ = n; }

  void handlePan(pf::ui::PanGestureRecognizer* pan) override;
  // Nothing begins while a text selection is under way; then the ignored
  // finger count, the delegate's veto and the scroll view's own rules.
  bool gestureRecognizerShouldBegin(pf::ui::GestureRecognizer& recognizer) override;

 private:
  pf::Weak<QVScrollViewDelegate> qvDelegate_;
  bool hackDefaultGestureHandler_ = false;
  unsigned touchesToIgnore_ = 0;
};

class QVContentScrollView : public pf::ui::View, public QVScrollViewDelegate {
 public:
  // The strip is this many W wide.
  static constexpr double kStripPages = 39999;
  // Program turns cross-fade this long, or kQuickFade when not animated (and
  // always in mode 2).
  static constexpr double kFadeDuration = 0.2;
  static constexpr double kQuickFade = 0.001;
  // Mode 2: a pan released slower than this (points per second) turns only
  // when it went further than a third of the width.
  static constexpr double kSlowPan = 100;

  std::string className() const override { return "QVContentScrollView"; }
  bool initWithFrame(const pf::Rect& frame) override;
  static pf::Ref<QVContentScrollView> viewWithFrame(const pf::Rect& frame) {
    return pf::make<QVContentScrollView>(&QVContentScrollView::initWithFrame, frame);
  }
  ~QVContentScrollView() override;

  const pf::Ref<QVScrollView>& scrollView() const { return scrollView_; }
  double pageGap() const { return pageGap_; }
  void setPageGap(double gap);
  unsigned animationType() const { return animationType_; }
  void setAnimationType(unsigned type);
  pf::Weak<QVContentScrollViewDelegate> delegate() const { return delegate_; }
  void setDelegate(const pf::Weak<QVContentScrollViewDelegate>& d) { delegate_ = d; }
  pf::Weak<QVContentScrollViewDatasource> dataSource() const { return dataSource_; }
  void setDataSource(const pf::Weak<QVContentScrollViewDatasource>& d) { dataSource_ = d; }

  bool isDragging() const { return dragging_; }
  bool isScrolling() const;

  pf::Ref<pf::ui::View> curContentPageView() const;
  pf::Ref<pf::ui::View> prevContentPageView() const;
  pf::Ref<pf::ui::View> nextContentPageView() const;
  std::vector<pf::Ref<pf::ui::View>> allContentPageViews() const;

  // Shows `page` as the only page, loads its neighbours and reports it.
  void setCurContentPageView(const pf::Ref<pf::ui::View>& page);
  void scrollToNextPage(bool animated) { scrollToNextPage_useScrollAnimation(animated, false); }
  void scrollToPrevPage(bool animated) { scrollToPrevPage_useScrollAnimation(animated, false); }
  void scrollToNextPage_useScrollAnimation(bool animated, bool useScrollAnimation);
  void scrollToPrevPage_useScrollAnimation(bool animated, bool useScrollAnimation);
  // Recentres the current page and loads its neighbours.
  void resetContentPageView();
  void removeAllContentPageView();

  void layoutSubviews() override;

  // -- The scroll view's delegate.
  bool scrollView_shouldBeginGestureRecognizer(QVScrollView& scrollView,
                                               pf::ui::GestureRecognizer& recognizer) override;
  void scrollView_panGestureEndWithVelocity_translation(QVScrollView& scrollView,
                                                        pf::Point velocity,
                                                        pf::Point translation) override;
  void scrollViewWillBeginDragging(pf::ui::ScrollView& scrollView) override;
  void scrollViewDidScroll(pf::ui::ScrollView& scrollView) override;
  void scrollViewWillEndDragging_withVelocity_targetContentOffset(pf::ui::ScrollView& scrollView,
                                                                 pf::Point velocity,
                                                                 pf::Point* target) override;
  void scrollViewDidEndDragging_willDecelerate(pf::ui::ScrollView& scrollView,
                                               bool decelerate) override;
  void scrollViewDidEndDecelerating(pf::ui::ScrollView& scrollView) override;
  void scrollViewDidEndScrollingAnimation(pf::ui::ScrollView& scrollView) override;

  // The container's own target of the scroll view's pan.
  void handlePan(pf::ui::PanGestureRecognizer* pan);

  // Internal: fingers went down on the strip, or all of them lifted.
  void touchesWentDown();
  void touchesLifted();

 private:
  double stripWidth() const;   // W
  double pageWidth() const;    // W - pageGap
  pf::Point centreOffset() const;
  bool hasPrevPage();
  bool hasNextPage();
  bool hasLoadPrevPage(const pf::Ref<pf::ui::View>& view) const;
  bool hasLoadNextPage(const pf::Ref<pf::ui::View>& view) const;
  bool loadPrevContentPageView();
  bool loadNextContentPageView();
  void removeUnnecessaryPages();
  void reportPageChange(bool animated);
  void turnPage(bool next, bool animated, bool useScrollAnimation);
  void finishScrollingTurn(bool animated);
  void endDeceleration();
  void endDecelerationSoon();
  void dropHeldViews();
  void addShadow(const pf::Ref<pf::ui::View>& view);
  void removeShadow(const pf::Ref<pf::ui::View>& view);
  void willEnterForeground(const pf::Notification& notification);
  void settleAfterTouch(uint64_t touch);

  pf::Ref<QVScrollView> scrollView_;
  double pageGap_ = 0;
  unsigned animationType_ = 0;
  pf::Weak<QVContentScrollViewDelegate> delegate_;
  pf::Weak<QVContentScrollViewDatasource> dataSource_;
  bool dragging_ = false;
  bool isAnimating_ = false;
  pf::Ref<pf::ui::View> draggingView_;
  pf::Ref<pf::ui::View> prevView_;
  pf::Ref<pf::ui::View> nextView_;
  pf::Point startDragOffset_;
  // A finger put on the strip stops whatever moves it, without an end call
  // (see settleAfterTouch). Touch-downs are counted so that a scroll turn
  // the touch itself started is told from one it interrupted.
  uint64_t touchCount_ = 0;
  bool scrollTurning_ = false;      // a scroll-animated turn is under way
  uint64_t scrollTurnTouch_ = 0;    // touchCount_ when it started
  bool crossFading_ = false;
};
