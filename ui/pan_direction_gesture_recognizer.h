// PanDirectionGestureRecognizer: a drag that begins only when the finger's
// first move is steep (a slope above kBeginSlope, about 60 degrees from the
// horizontal) and then reports on every move whether the finger went right
// or left. Points are in the recognizer's view. Main thread only.
#pragma once

#include "platform/ui/gesture_recognizer.h"

enum PanDirection : int {
  PanDirectionNone = 0,   // no horizontal change since the last move
  PanDirectionRight = 2,
  PanDirectionLeft = 8,
};

class PanDirectionGestureRecognizer : public pf::ui::GestureRecognizer {
 public:
  static constexpr float kBeginSlope = 1.732f;

  std::string className() const override { return "PanDirectionGestureRecognizer"; }

  pf::Point beginPoint() const { return beginPoint_; }
  pf::Point touchedPoint() const { return touchedPoint_; }
  // The slope of the first move (the largest float for a vertical one).
  float k() const { return k_; }
  int gestureDirection() const { return gestureDirection_; }

  void touchesBegan_withEvent(const std::vector<pf::ui::Touch>& touches,
                              const pf::ui::Event& event) override;
  void touchesMoved_withEvent(const std::vector<pf::ui::Touch>& touches,
                              const pf::ui::Event& event) override;
  void touchesEnded_withEvent(const std::vector<pf::ui::Touch>& touches,
                              const pf::ui::Event& event) override;
  void touchesCancelled_withEvent(const std::vector<pf::ui::Touch>& touches,
                                  const pf::ui::Event& event) override;

 private:
  pf::Point locationOf(const std::vector<pf::ui::Touch>& touches) const;

  pf::Point beginPoint_;
  pf::Point touchedPoint_;
  float k_ = 0;
  int gestureDirection_ = PanDirectionNone;
};
