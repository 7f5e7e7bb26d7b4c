// The stock recognizers: tap, long press, pan, left-edge pan, pinch, swipe.
//
// Distances are in points of the window, times on the main loop's clock.
// A tap fails when a finger strays more than kAllowableMovement from where it
// went down, or when the next tap of a multiple tap does not come within
// kMultipleTapInterval. A long press begins once its fingers have stayed
// down minimumPressDuration within allowableMovement. A pan begins once the
// middle of its fingers has moved kPanThreshold points from where it went
// down; its translation counts from there and its velocity is that of the
// last move, in points per second of the touches' times.
//
//   auto pan = makeRecognizer<PanGestureRecognizer>(self, Action(&Screen::handlePan));
//   view->addGestureRecognizer(pan);
#pragma once

#include <limits>

#include "platform/ui/gesture_recognizer.h"

namespace pf::ui {

inline constexpr double kAllowableMovement = 10;
inline constexpr double kMultipleTapInterval = 0.35;
inline constexpr double kPanThreshold = 10;

// A recognizer of class R calling `action` on `target`.
template <class R>
Ref<R> makeRecognizer(const Ref<Object>& target, const Action& action) {
  return make<R>(&GestureRecognizer::initWithTarget_action, target, action);
}

class TapGestureRecognizer : public GestureRecognizer {
 public:
  std::string className() const override { return "TapGestureRecognizer"; }
  int numberOfTapsRequired() const { return tapsRequired_; }
  void setNumberOfTapsRequired(int n) { tapsRequired_ = std::max(1, n); }
  int numberOfTouchesRequired() const { return touchesRequired_; }
  void setNumberOfTouchesRequired(int n) { touchesRequired_ = std::max(1, n); }

  void touchesBegan_withEvent(const std::vector<Touch>& touches, const Event& event) override;
  void touchesMoved_withEvent(const std::vector<Touch>& touches, const Event& event) override;
  void touchesEnded_withEvent(const std::vector<Touch>& touches, const Event& event) override;
  void reset() override;

 private:
  int tapsRequired_ = 1;
  int touchesRequired_ = 1;
  int taps_ = 0;
  size_t fingersThisTap_ = 0;
  std::map<uint64_t, Point> downAt_;
};

class LongPressGestureRecognizer : public GestureRecognizer {
 public:
  std::string className() const override { return "LongPressGestureRecognizer"; }
  double minimumPressDuration() const { return minimumPressDuration_; }
  void setMinimumPressDuration(double seconds) { minimumPressDuration_ = std::max(0.0, seconds); }
  double allowableMovement() const { return allowableMovement_; }
  void setAllowableMovement(double points) { allowableMovement_ = std::max(0.0, points); }
  int numberOfTouchesRequired() const { return touchesRequired_; }
  void setNumberOfTouchesRequired(int n) { touchesRequired_ = std::max(1, n); }

  void touchesBegan_withEvent(const std::vector<Touch>& touches, const Event& event) override;
  void touchesMoved_withEvent(const std::vector<Touch>& touches, const Event& event) override;
  void touchesEnded_withEvent(const std::vector<Touch>& touches, const Event& event) override;
  void reset() override;

 private:
  double minimumPressDuration_ = 0.5;
  double allowableMovement_ = kAllowableMovement;
  int touchesRequired_ = 1;
  std::map<uint64_t, Point> downAt_;
};

class PanGestureRecognizer : public GestureRecognizer {
 public:
  std::string className() const override { return "PanGestureRecognizer"; }
  size_t minimumNumberOfTouches() const { return minTouches_; }
  void setMinimumNumberOfTouches(size_t n) { minTouches_ = std::max<size_t>(1, n); }
  size_t maximumNumberOfTouches() const { return maxTouches_; }
  void setMaximumNumberOfTouches(size_t n) { maxTouches_ = std::max<size_t>(1, n); }

  // In `view`'s coordinates (the window's for null): how far the fingers
  // moved since they went down or since the last setTranslation.
  Point translationInView(const View* view) const;
  void setTranslation_inView(Point translation, const View* view);
  // Points per second in `view`'s coordinates.
  Point velocityInView(const View* view) const;

  void touchesBegan_withEvent(const std::vector<Touch>& touches, const Event& event) override;
  void touchesMoved_withEvent(const std::vector<Touch>& touches, const Event& event) override;
  void touchesEnded_withEvent(const std::vector<Touch>& touches, const Event& event) override;
  void reset() override;

 protected:
  // Whether a touch going down may start this pan (edge pans look at where).
  virtual bool acceptsStart(const Touch& touch) const { return true; }

 private:
  // The window-coordinate vector `v` as seen in `view`.
  Point vectorInView(Point v, const View* view) const;

  size_t minTouches_ = 1;
  size_t maxTouches_ = std::numeric_limits<size_t>::max();
  Point origin_;         // centroid the translation counts from
  Point velocity_;       // window points per second
  Point lastCentroid_;
  double lastTime_ = 0;
};

enum RectEdge : unsigned {
  RectEdgeNone = 0,
  RectEdgeTop = 1 << 0,
  RectEdgeLeft = 1 << 1,
  RectEdgeBottom = 1 << 2,
  RectEdgeRight = 1 << 3,
};

// A pan that starts within kEdgeWidth of the window's chosen edge.
class ScreenEdgePanGestureRecognizer : public PanGestureRecognizer {
 public:
  static constexpr double kEdgeWidth = 20;
  std::string className() const override { return "ScreenEdgePanGestureRecognizer"; }
  unsigned edges() const { return edges_; }
  void setEdges(unsigned edges) { edges_ = edges; }

 protected:
  bool acceptsStart(const Touch& touch) const override;

 private:
  unsigned edges_ = RectEdgeLeft;
};

class PinchGestureRecognizer : public GestureRecognizer {
 public:
  std::string className() const override { return "PinchGestureRecognizer"; }
  // The fingers' distance over their distance when the second went down.
  double scale() const { return scale_; }
  void setScale(double scale);
  double velocity() const { return velocity_; }  // scale per second

  void touchesBegan_withEvent(const std::vector<Touch>& touches, const Event& event) override;
  void touchesMoved_withEvent(const std::vector<Touch>& touches, const Event& event) override;
  void touchesEnded_withEvent(const std::vector<Touch>& touches, const Event& event) override;
  void reset() override;

 private:
  double spread() const;
  double startSpread_ = 0;
  double scale_ = 1;
  double velocity_ = 0;
  double lastTime_ = 0;
};

enum SwipeDirection : unsigned {
  SwipeDirectionRight = 1 << 0,
  SwipeDirectionLeft = 1 << 1,
  SwipeDirectionUp = 1 << 2,
  SwipeDirectionDown = 1 << 3,
};

// Recognized once the finger has gone kMinimumDistance in one of the
// directions, keeping within half that distance across, inside kMaximumTime.
class SwipeGestureRecognizer : public GestureRecognizer {
 public:
  static constexpr double kMinimumDistance = 50;
  static constexpr double kMaximumTime = 0.5;
  std::string className() const override { return "SwipeGestureRecognizer"; }
  unsigned direction() const { return direction_; }
  void setDirection(unsigned direction) { direction_ = direction; }
  int numberOfTouchesRequired() const { return touchesRequired_; }
  void setNumberOfTouchesRequired(int n) { touchesRequired_ = std::max(1, n); }

  void touchesBegan_withEvent(const std::vector<Touch>& touches, const Event& event) override;
  void touchesMoved_withEvent(const std::vector<Touch>& touches, const Event& event) override;
  void touchesEnded_withEvent(const std::vector<Touch>& touches, const Event& event) override;
  void reset() override;

 private:
  unsigned direction_ = SwipeDirectionRight;
  int touchesRequired_ = 1;
  Point start_;
  double startTime_ = 0;
};

}  // namespace pf::ui
