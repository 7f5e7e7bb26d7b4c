// Two helpers that follow a list's table as the user moves it.
//
// QVScrollMonitor turns upward and downward swipes on a scroll view into a
// direction (1 after an upward swipe, the content moving on; 2 after a
// downward one) and tells its delegate only when the direction changes, so
// a screen can hide its bars while the user reads on and bring them back
// when the user goes back. The swipes are recognised alongside the scroll
// view's own drag, so the table keeps scrolling under them. The first swipe
// of a new monitor is always reported (it starts at 0).
//
// QVBookReviewsMovingObject puts a header view into a table's top inset and
// moves it with the table: pulled down, the header stretches from the
// visible top; scrolled up, its top stays and it shrinks by movingRatio of
// the distance. It observes the table's "contentOffset" for its whole life.
//
// Main thread only.
#pragma once

#include <optional>
#include <string>

#include "platform/core/geometry.h"
#include "platform/core/object.h"
#include "platform/core/observation.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/gestures.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/view.h"

class QVScrollMonitor;

class QVScrollMonitorDelegate {
 public:
  virtual ~QVScrollMonitorDelegate() = default;
  // `direction`: 1 up, 2 down.
  virtual void scrollMonitor_directionChanged(QVScrollMonitor& monitor, unsigned direction) {}
};

class QVScrollMonitor : public pf::Object, public pf::ui::GestureRecognizerDelegate {
 public:
  enum Direction : unsigned { kNone = 0, kUp = 1, kDown = 2 };

  std::string className() const override { return "QVScrollMonitor"; }
  // Adds an upward and a downward swipe recognizer to the scroll view.
  bool initWithScrollView(const pf::Ref<pf::ui::ScrollView>& scrollView);
  static pf::Ref<QVScrollMonitor> monitorWithScrollView(const pf::Ref<pf::ui::ScrollView>& scrollView) {
    return pf::make<QVScrollMonitor>(&QVScrollMonitor::initWithScrollView, scrollView);
  }
  // Takes its recognizers off the scroll view.
  ~QVScrollMonitor() override;

  void inner_HandleGes(pf::ui::GestureRecognizer* sender);

  std::optional<bool> gestureRecognizerShouldBegin(pf::ui::GestureRecognizer& recognizer) override {
    return true;
  }
  std::optional<bool> gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(
      pf::ui::GestureRecognizer& recognizer, pf::ui::GestureRecognizer& other) override {
    return true;
  }

  const pf::Ref<pf::ui::ScrollView>& scrollView() const { return scrollView_; }
  unsigned direction() const { return direction_; }
  pf::Weak<QVScrollMonitorDelegate> iDelegate() const { return iDelegate_; }
  void setIDelegate(const pf::Weak<QVScrollMonitorDelegate>& delegate) { iDelegate_ = delegate; }
  const pf::Ref<pf::ui::SwipeGestureRecognizer>& swipeToDownRecognizer() const { return swipeToDownRecognizer_; }
  const pf::Ref<pf::ui::SwipeGestureRecognizer>& swipeToUpRecognizer() const { return swipeToUpRecognizer_; }

 private:
  pf::Ref<pf::ui::ScrollView> scrollView_;
  unsigned direction_ = kNone;
  pf::Weak<QVScrollMonitorDelegate> iDelegate_;
  pf::Ref<pf::ui::SwipeGestureRecognizer> swipeToDownRecognizer_;
  pf::Ref<pf::ui::SwipeGestureRecognizer> swipeToUpRecognizer_;
};

class QVBookReviewsMovingObject : public pf::Object {
 public:
  static constexpr double kMovingRatio = 0.7;
  // A ratio above 1 would move the header past its own height.
  static constexpr double kFallbackRatio = 0.5;

  std::string className() const override { return "QVBookReviewsMovingObject"; }
  // Both views are needed; without either the object is made and touches
  // nothing.
  bool initWithScrollView_withTopView(const pf::Ref<pf::ui::ScrollView>& scrollView,
                                      const pf::Ref<pf::ui::View>& topView);
  static pf::Ref<QVBookReviewsMovingObject> objectWithScrollView_withTopView(
      const pf::Ref<pf::ui::ScrollView>& scrollView, const pf::Ref<pf::ui::View>& topView) {
    return pf::make<QVBookReviewsMovingObject>(&QVBookReviewsMovingObject::initWithScrollView_withTopView,
                                               scrollView, topView);
  }
  ~QVBookReviewsMovingObject() override;

  // The scroll view's offset changed.
  void observeValueForKeyPath_ofObject(const std::string& keyPath, pf::Object& object);

  pf::Rect topViewFrame() const { return topViewFrame_; }
  pf::Point contentOffset() const { return contentOffset_; }
  pf::EdgeInsets contentEdgeInsets() const { return contentEdgeInsets_; }
  const pf::Ref<pf::ui::ScrollView>& scrollView() const { return scrollView_; }
  const pf::Ref<pf::ui::View>& topView() const { return topView_; }
  double movingRatio() const { return movingRatio_; }
  void setMovingRatio(double ratio) { movingRatio_ = ratio; }
  double fixBottom() const { return fixBottom_; }
  void setFixBottom(double fix) { fixBottom_ = fix; }

 private:
  pf::Rect topViewFrame_;
  pf::Point contentOffset_;
  pf::EdgeInsets contentEdgeInsets_;
  pf::Ref<pf::ui::ScrollView> scrollView_;
  pf::Ref<pf::ui::View> topView_;
  double movingRatio_ = 0;
  double fixBottom_ = 0;
  pf::Observation observation_;
};
