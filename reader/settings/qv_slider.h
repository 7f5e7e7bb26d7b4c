// The page sliders of the reading screens.
//
// QVSlider (the reflowable screen's) remembers where a drag began and shows
// a marker there, so one tap on the marker takes the reader back to the page
// open before a series of jumps; while the book's pages are still being
// counted its actions are switched off and it refuses drags.
// QVReadingProgressSlider (the PDF screen's) places its thumb in proportion
// to the value over the maximum. Main thread only.
#pragma once

#include <cfloat>

#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/gestures.h"
#include "platform/ui/image_view.h"
#include "platform/ui/responder.h"
#include "platform/ui/value_controls.h"

class QVSlider : public pf::ui::Slider, public pf::ui::GestureRecognizerDelegate {
 public:
  // previosValue when there is no marker: the smallest positive normal float.
  static constexpr float kNoMarker = FLT_MIN;
  static constexpr double kMarkerSize = 22;

  std::string className() const override { return "QVSlider"; }
  bool initWithFrame(const pf::Rect& frame) override;

  float previosValue() const { return previosValue_; }
  bool hasMarker() const { return previosValue_ != kNoMarker; }
  const pf::Ref<pf::ui::ImageView>& previosValueThumb() const { return previosValueThumb_; }
  float valueBeforeTrackingTouch() const { return valueBeforeTracking_; }
  bool enableActions() const { return enableActions_; }
  void setEnableActions(bool on) { enableActions_ = on; }
  bool shouldCallSuperLayout() const { return shouldCallSuperLayout_; }

  void setPreviosValueThumbImage(const pf::Ref<pf::gfx::Image>& image);
  // Who is told of a tap on the marker; the target is held weakly.
  void addActionForPreviosValueThumb_selector(const pf::Ref<pf::Object>& target,
                                              const pf::ui::Action& action);
  void resetPreviosValue();

  // A set marker keeps its place relative to the range.
  void setMinimumValue(double value) override;
  void setMaximumValue(double value) override;
  // Lets the standard layout run again.
  void setValue_animated(double value, bool animated) override;
  // Puts the thumb where the marker would show `value` and holds the
  // standard layout back until the next setValue_animated.
  void setThumbPositon(float value);
  // The image view among the subviews showing the current thumb image.
  pf::Ref<pf::ui::ImageView> thumbView() const;
  pf::Rect thumbViewFrameForValue(float value) const;

  void layoutSubviews() override;
  bool beginTrackingWithTouch_withEvent(const pf::ui::Touch& touch, const pf::ui::Event* event) override;
  void sendAction_to_forEvent(const pf::ui::Action& action, const pf::Ref<pf::Object>& target,
                              const pf::ui::Event* event) override;
  std::optional<bool> gestureRecognizer_shouldReceiveTouch(pf::ui::GestureRecognizer& recognizer,
                                                           const pf::ui::Touch& touch) override;
  void previosValueThumbTapped(pf::ui::TapGestureRecognizer* recognizer);

 private:
  pf::Rect frameForValue(float value, pf::Size size) const;
  void carryMarker(double oldMinimum, double oldMaximum);

  float previosValue_ = kNoMarker;
  bool enableActions_ = true;
  bool shouldCallSuperLayout_ = true;
  float valueBeforeTracking_ = 0;
  pf::Ref<pf::ui::ImageView> previosValueThumb_;
  pf::Ref<pf::ui::TapGestureRecognizer> markerTap_;
  pf::Weak<pf::Object> previosValueTarget_;
  pf::ui::Action previosValueAction_;
  bool hasPreviosValueAction_ = false;
};

class QVReadingProgressSlider : public pf::ui::Slider {
 public:
  std::string className() const override { return "QVReadingProgressSlider"; }
  // x = value x (width - thumb width) / maximum; at the start while the
  // maximum is not above 0 (a document with no pages yet).
  pf::Rect thumbRectForBounds_trackRect_value(const pf::Rect& bounds, const pf::Rect& trackRect,
                                              double value) const override;
};
