// pf::ui::ScrollView: a view whose content is larger than itself and moves
// under the finger.
//
// The content offset is the bounds' origin: the point of the content shown
// at the view's top left. The content may rest anywhere between
// (-inset.left, -inset.top) and (contentSize + inset.right/bottom - the
// view's size), so an inset widens where it comes to rest.
//
// The physics, in frames of 1/60 s on the main loop's clock:
// - While dragging, the content follows the finger; beyond an edge it moves
//   half as far as the finger when the view bounces, and not at all when it
//   does not. With directional lock the drag keeps to the axis it started on.
// - On release the velocity v is taken in points per millisecond, in the
//   direction the offset moves. Left to itself the content slows by
//   `decelerationRate` each millisecond, so it comes to rest v / -ln(rate)
//   points further: that is the target the delegate is offered and may move.
//   With paging the target is the page nearest to it, and never more than
//   one page from the page the drag started on.
// - The content then eases onto the target, the remaining way shrinking by
//   the rate every millisecond. A target beyond a bouncing edge is cut short
//   just past the edge (a tenth of the way that was left, at most a quarter
//   of the view), and from there, or from wherever a release leaves the
//   content beyond an edge, it springs back in 0.4 s.
// - Content springing back to an edge goes to that edge's new place when the
//   insets change on the way (or in the delegate's didEndDragging): a header
//   that widens the top inset on release gets the content resting below it.
// - An animated offset change takes 0.3 s; one without animation moves at
//   once and sends no end call.
//
// The delegate hears, in this order: willBeginDragging; didScroll on every
// offset change; willEndDragging (velocity, target); didEndDragging (with
// whether it decelerates); willBeginDecelerating and didEndDecelerating
// when it does; didEndScrollingAnimation only after an animated
// setContentOffset. A finger put down while the content moves stops it
// where it is (no end call).
//
// Zooming scales the delegate's zoom view between the zoom limits; the
// content size follows its scaled frame. A pinch keeps the point between the
// fingers in place; beyond a limit the scale gives half as much (with
// bouncesZoom) and returns to the limit when the fingers lift.
//
// "contentOffset", "contentSize" and "contentInset" are observable; their
// values read as the text of the point, size or insets ("{0, -44}").
// Main thread only.
#pragma once

#include <optional>

#include "platform/core/geometry.h"
#include "platform/ui/display_link.h"
#include "platform/ui/gestures.h"
#include "platform/ui/image_view.h"
#include "platform/ui/view.h"

namespace pf::ui {

inline constexpr double ScrollViewDecelerationRateNormal = 0.998;
inline constexpr double ScrollViewDecelerationRateFast = 0.99;

class ScrollView;

// Every call is optional; answers of nullopt (or null) mean "no answer".
class ScrollViewDelegate {
 public:
  virtual ~ScrollViewDelegate() = default;
  virtual void scrollViewDidScroll(ScrollView& scrollView) {}
  virtual void scrollViewWillBeginDragging(ScrollView& scrollView) {}
  // `velocity` in points per millisecond; `target` may be moved.
  virtual void scrollViewWillEndDragging_withVelocity_targetContentOffset(ScrollView& scrollView,
                                                                         Point velocity,
                                                                         Point* target) {}
  virtual void scrollViewDidEndDragging_willDecelerate(ScrollView& scrollView, bool decelerate) {}
  virtual void scrollViewWillBeginDecelerating(ScrollView& scrollView) {}
  virtual void scrollViewDidEndDecelerating(ScrollView& scrollView) {}
  virtual void scrollViewDidEndScrollingAnimation(ScrollView& scrollView) {}
  virtual Ref<View> viewForZoomingInScrollView(ScrollView& scrollView) { return nullptr; }
  virtual void scrollViewWillBeginZooming_withView(ScrollView& scrollView, View* view) {}
  virtual void scrollViewDidZoom(ScrollView& scrollView) {}
  virtual void scrollViewDidEndZooming_withView_atScale(ScrollView& scrollView, View* view,
                                                        double scale) {}
  virtual std::optional<bool> scrollViewShouldScrollToTop(ScrollView& scrollView) {
    return std::nullopt;
  }
  virtual void scrollViewDidScrollToTop(ScrollView& scrollView) {}
};

class ScrollView : public View {
 public:
  static constexpr double kAnimationDuration = 0.3;
  static constexpr double kBounceDuration = 0.4;
  static constexpr double kIndicatorThickness = 2.5;

  std::string className() const override { return "ScrollView"; }
  bool initWithFrame(const Rect& frame) override;
  static Ref<ScrollView> scrollViewWithFrame(const Rect& frame) {
    return make<ScrollView>(&ScrollView::initWithFrame, frame);
  }
  ~ScrollView() override;

  Weak<ScrollViewDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<ScrollViewDelegate>& delegate) { delegate_ = delegate; }

  // -- Content.
  Point contentOffset() const { return bounds().origin; }
  // Moves at once (stopping any motion); didScroll when it changed.
  void setContentOffset(Point offset);
  // Animated: 0.3 s, then didEndScrollingAnimation.
  void setContentOffset_animated(Point offset, bool animated);
  Size contentSize() const { return contentSize_; }
  void setContentSize(Size size);
  EdgeInsets contentInset() const { return contentInset_; }
  void setContentInset(const EdgeInsets& inset);
  EdgeInsets scrollIndicatorInsets() const { return indicatorInsets_; }
  void setScrollIndicatorInsets(const EdgeInsets& inset) { indicatorInsets_ = inset; }
  // The least and greatest offsets the content comes to rest at.
  Point minimumContentOffset() const;
  Point maximumContentOffset() const;
  // Scrolls the least needed to show `rect` (content coordinates).
  void scrollRectToVisible_animated(const Rect& rect, bool animated);

  // -- Behaviour.
  bool isScrollEnabled() const { return scrollEnabled_; }
  void setScrollEnabled(bool enabled);
  bool bounces() const { return bounces_; }
  void setBounces(bool bounces) { bounces_ = bounces; }
  bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
  void setAlwaysBounceVertical(bool on) { alwaysBounceVertical_ = on; }
  bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
  void setAlwaysBounceHorizontal(bool on) { alwaysBounceHorizontal_ = on; }
  bool isPagingEnabled() const { return pagingEnabled_; }
  void setPagingEnabled(bool on) { pagingEnabled_ = on; }
  bool isDirectionalLockEnabled() const { return directionalLock_; }
  void setDirectionalLockEnabled(bool on) { directionalLock_ = on; }
  // Per millisecond; kept within 0.5...0.9999.
  double decelerationRate() const { return rate_; }
  void setDecelerationRate(double rate);
  bool scrollsToTop() const { return scrollsToTop_; }
  void setScrollsToTop(bool on) { scrollsToTop_ = on; }
  // Whether the drag cancels touches already sent to the content.
  bool canCancelContentTouches() const { return pan_->cancelsTouchesInView(); }
  void setCanCancelContentTouches(bool on) { pan_->setCancelsTouchesInView(on); }
  // Whether a touch reaches the content only once it has stayed put for
  // GestureRecognizer::kTouchDelay (or lifted); a drag that starts sooner
  // keeps it from the content altogether. On by default.
  bool delaysContentTouches() const { return pan_->delaysTouchesBegan(); }
  void setDelaysContentTouches(bool on) { pan_->setDelaysTouchesBegan(on); }

  // -- State.
  // A finger is on the content (from touch-down to lift).
  bool isTracking() const { return tracking_; }
  // The finger moved the content (from the pan's begin to its end).
  bool isDragging() const { return dragging_; }
  // The content moves by itself after a release.
  bool isDecelerating() const { return motion_.kind == Motion::Decelerate || motion_.kind == Motion::Bounce; }
  bool isZooming() const { return zooming_; }
  bool isZoomBouncing() const { return zoomBouncing_; }

  // -- Gestures. The pan's action is handlePan, which a subclass may
  // replace to keep the content still and use the pan otherwise.
  const Ref<PanGestureRecognizer>& panGestureRecognizer() const { return pan_; }
  const Ref<PinchGestureRecognizer>& pinchGestureRecognizer() const { return pinch_; }
  virtual void handlePan(PanGestureRecognizer* pan);
  virtual void handlePinch(PinchGestureRecognizer* pinch);
  bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override;

  // -- Zoom.
  double minimumZoomScale() const { return minZoom_; }
  void setMinimumZoomScale(double scale);
  double maximumZoomScale() const { return maxZoom_; }
  void setMaximumZoomScale(double scale);
  bool bouncesZoom() const { return bouncesZoom_; }
  void setBouncesZoom(bool on) { bouncesZoom_ = on; }
  double zoomScale() const { return zoomScale_; }
  // Clamped to the limits; animated it ends with didEndZooming.
  void setZoomScale(double scale) { setZoomScale_animated(scale, false); }
  void setZoomScale_animated(double scale, bool animated);
  // Zooms so that `rect` (in the zoom view's own coordinates) fills the
  // view as far as the limits allow, centred.
  void zoomToRect_animated(const Rect& rect, bool animated);

  // -- Indicators: image views among the subviews while they show.
  bool showsVerticalScrollIndicator() const { return showsVertical_; }
  void setShowsVerticalScrollIndicator(bool on);
  bool showsHorizontalScrollIndicator() const { return showsHorizontal_; }
  void setShowsHorizontalScrollIndicator(bool on);
  // Shows them for a moment.
  void flashScrollIndicators();
  const Ref<ImageView>& verticalScrollIndicator() const { return vIndicator_; }
  const Ref<ImageView>& horizontalScrollIndicator() const { return hIndicator_; }

  // Internal: the pan tells of fingers going down and lifting.
  void touchesDidBegin();
  void touchesDidEnd();
  // Internal: one frame of motion (the display link).
  void step(DisplayLink* link);

  void layoutSubviews() override;
  bool valueForUndefinedKey(std::string_view key, Value* out) const override;

 protected:
  // The offset changed (every change, before didScroll); subclasses tile here.
  virtual void contentOffsetDidChange() {}
  // The target the release proposes, before the delegate sees it.
  Point proposedTarget(Point velocity) const;
  // The content before what shows grew or shrank by `delta` (a row above
  // measured anew): the offset moves with it, and so do a drag's start and a
  // motion under way, so what shows stays under the finger and a flick goes
  // on where it was going. At rest the offset is kept within the content.
  void keepContentInPlace(Point delta);

 private:
  struct Motion {
    enum Kind { None, Decelerate, Bounce, Animate } kind = None;
    Point from, to;
    double start = 0;
    double rate = ScrollViewDecelerationRateNormal;
    std::optional<Point> bounceTo;  // where a deceleration ending beyond an edge springs back to
  };
  Ref<ScrollViewDelegate> liveDelegate() const { return delegate_.lock(); }
  void applyOffset(Point offset);
  Point clampToRest(Point offset) const;
  // Where a rest position goes when the insets change: a rest on an old
  // edge, reached from `beyond` it, moves with that edge.
  Point movedRest(Point rest, Point beyond, Point oldLo, Point oldHi) const;
  // Moves the rest of `m` after an inset change (the resting range was
  // oldLo...oldHi); true when the motion has to start again from where the
  // content is.
  bool retargetRest(Motion& m, Point oldLo, Point oldHi) const;
  bool beyondEdge(Point offset) const;
  bool scrollsHorizontally() const;
  bool scrollsVertically() const;
  Point rubberBand(Point offset) const;
  void startMotion(Motion motion);
  void stopMotion();
  void finishMotion(Motion::Kind ended);
  void springBack();
  Ref<View> zoomView();
  void applyZoom(View& view, double scale);
  void showIndicators(bool show);
  void placeIndicators();

  Weak<ScrollViewDelegate> delegate_;
  Size contentSize_;
  EdgeInsets contentInset_;
  EdgeInsets indicatorInsets_;
  bool scrollEnabled_ = true;
  bool bounces_ = true;
  bool alwaysBounceVertical_ = false;
  bool alwaysBounceHorizontal_ = false;
  bool pagingEnabled_ = false;
  bool directionalLock_ = false;
  double rate_ = ScrollViewDecelerationRateNormal;
  bool scrollsToTop_ = true;
  bool tracking_ = false;
  bool dragging_ = false;
  bool zooming_ = false;
  bool zoomBouncing_ = false;
  Ref<PanGestureRecognizer> pan_;
  Ref<PinchGestureRecognizer> pinch_;
  Point dragStart_;
  enum class Lock { None, Undecided, Horizontal, Vertical } lock_ = Lock::None;
  Motion motion_;
  unsigned motionSerial_ = 0;  // changes whenever motion_ is replaced or retargeted
  Ref<DisplayLink> link_;
  double minZoom_ = 1;
  double maxZoom_ = 1;
  bool bouncesZoom_ = true;
  double zoomScale_ = 1;
  double pinchStartScale_ = 1;
  Point pinchAnchor_;  // content point under the fingers, unscaled
  bool showsVertical_ = true;
  bool showsHorizontal_ = true;
  Ref<ImageView> vIndicator_;
  Ref<ImageView> hIndicator_;
  bool indicatorsShown_ = false;
  MainLoop::TaskId hideIndicators_ = 0;
};

}  // namespace pf::ui
