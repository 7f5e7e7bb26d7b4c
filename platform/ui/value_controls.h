// Controls that hold a value: Switch, Slider and SegmentedControl.
//
// Each sends ValueChanged when a touch changes its value, never when code
// sets it. Main thread only.
#pragma once

#include <map>
#include <vector>

#include "platform/core/pf_string.h"
#include "platform/gfx/image.h"
#include "platform/ui/control.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

namespace pf::ui {

// An on/off switch, always 51 x 31 points. A tap (up inside) flips it; the
// knob slides over kAnimationDuration while the track takes its new colour.
class Switch : public Control {
 public:
  static constexpr Size kSize{51, 31};
  static constexpr double kAnimationDuration = 0.25;

  std::string className() const override { return "Switch"; }
  bool initWithFrame(const Rect& frame) override;
  static Ref<Switch> switchWithFrame(const Rect& frame) {
    return make<Switch>(&Switch::initWithFrame, frame);
  }

  bool isOn() const { return on_; }
  void setOn(bool on) { setOn_animated(on, false); }
  void setOn_animated(bool on, bool animated);
  // The track while on (green by default), the rim while off, the knob.
  const Ref<gfx::Color>& onTintColor() const { return onTint_; }
  void setOnTintColor(const Ref<gfx::Color>& color);
  const Ref<gfx::Color>& tintColor() const { return tint_; }
  void setTintColor(const Ref<gfx::Color>& color);
  const Ref<gfx::Color>& thumbTintColor() const { return thumbTint_; }
  void setThumbTintColor(const Ref<gfx::Color>& color);

  // The knob (a round white view).
  const Ref<View>& thumbView() const { return knob_; }
  void layoutSubviews() override;
  Size sizeThatFits(Size) const override { return kSize; }
  void endTrackingWithTouch_withEvent(const Touch& touch, const Event* event) override;

 private:
  void applyLook();
  Rect knobFrame() const;

  bool on_ = false;
  Ref<gfx::Color> onTint_, tint_, thumbTint_;
  Ref<View> knob_;
};

// A value between a minimum and a maximum chosen with a thumb on a track.
// The thumb is placed at x = (bounds width - thumb width) x fraction and
// centred vertically; a touch that lands on the thumb (or within kThumbSlop
// points of it) drags it. A continuous slider sends ValueChanged while
// dragging, another one once when the finger lifts (when the value moved).
// A subclass refuses a drag by answering false from
// beginTrackingWithTouch_withEvent and holds back actions by overriding
// sendAction_to_forEvent; the thumb is the image view thumbView() among the
// subviews, so a subclass may place views of its own relative to it.
class Slider : public Control {
 public:
  static constexpr double kThumbSlop = 10;
  static constexpr Size kDefaultThumbSize{28, 28};
  static constexpr double kDefaultTrackHeight = 2;

  std::string className() const override { return "Slider"; }
  bool initWithFrame(const Rect& frame) override;
  static Ref<Slider> sliderWithFrame(const Rect& frame) {
    return make<Slider>(&Slider::initWithFrame, frame);
  }

  double value() const { return value_; }
  // Clamped to the range.
  void setValue(double value) { setValue_animated(value, false); }
  // Overridable, with the range setters, so a subclass can carry state of
  // its own along with the value (a marker kept over a range change).
  virtual void setValue_animated(double value, bool animated);
  double minimumValue() const { return minimum_; }
  virtual void setMinimumValue(double value);
  double maximumValue() const { return maximum_; }
  virtual void setMaximumValue(double value);
  bool isContinuous() const { return continuous_; }
  void setContinuous(bool continuous) { continuous_ = continuous; }

  void setThumbImage_forState(const Ref<gfx::Image>& image, unsigned state);
  void setMinimumTrackImage_forState(const Ref<gfx::Image>& image, unsigned state);
  void setMaximumTrackImage_forState(const Ref<gfx::Image>& image, unsigned state);
  Ref<gfx::Image> thumbImageForState(unsigned state) const;
  Ref<gfx::Image> currentThumbImage() const;
  Ref<gfx::Image> currentMinimumTrackImage() const;
  Ref<gfx::Image> currentMaximumTrackImage() const;
  const Ref<gfx::Color>& minimumTrackTintColor() const { return minTint_; }
  void setMinimumTrackTintColor(const Ref<gfx::Color>& color);
  const Ref<gfx::Color>& maximumTrackTintColor() const { return maxTint_; }
  void setMaximumTrackTintColor(const Ref<gfx::Color>& color);

  // The whole track (the track picture's height, centred), and the thumb's
  // rectangle for `value`.
  virtual Rect trackRectForBounds(const Rect& bounds) const;
  virtual Rect thumbRectForBounds_trackRect_value(const Rect& bounds, const Rect& trackRect,
                                                  double value) const;

  // The views of the thumb and the two parts of the track.
  const Ref<ImageView>& thumbView() const { return thumb_; }
  void layoutSubviews() override;
  Size sizeThatFits(Size size) const override;

  bool beginTrackingWithTouch_withEvent(const Touch& touch, const Event* event) override;
  bool continueTrackingWithTouch_withEvent(const Touch& touch, const Event* event) override;
  void endTrackingWithTouch_withEvent(const Touch& touch, const Event* event) override;

 private:
  double fraction() const;
  Size thumbSize() const;
  void followTouch(const Touch& touch);

  double value_ = 0, minimum_ = 0, maximum_ = 1;
  bool continuous_ = true;
  double grabOffset_ = 0;     // finger x minus thumb centre when it landed
  double valueAtGrab_ = 0;
  std::map<unsigned, Ref<gfx::Image>> thumbImages_, minImages_, maxImages_;
  Ref<gfx::Color> minTint_, maxTint_;
  Ref<ImageView> minTrack_, maxTrack_, thumb_;
};

// A row of segments, one selected (or none, -1). The flat look: a tinted
// rim, tinted dividers, the selected segment filled with the tint and its
// title in the selected title colour (by default the background colour).
// A momentary control shows the touched segment only while the finger is
// down; it still sends ValueChanged.
class SegmentedControl : public Control {
 public:
  static constexpr int kNoSegment = -1;

  std::string className() const override { return "SegmentedControl"; }
  bool initWithFrame(const Rect& frame) override;
  bool initWithItems(const std::vector<String>& titles);
  static Ref<SegmentedControl> segmentedControlWithItems(const std::vector<String>& titles) {
    return make<SegmentedControl>(&SegmentedControl::initWithItems, titles);
  }

  size_t numberOfSegments() const { return segments_.size(); }
  void insertSegmentWithTitle_atIndex_animated(const String& title, size_t index, bool animated);
  void removeSegmentAtIndex_animated(size_t index, bool animated);
  void removeAllSegments();
  void setTitle_forSegmentAtIndex(const String& title, size_t index);
  String titleForSegmentAtIndex(size_t index) const;
  void setEnabled_forSegmentAtIndex(bool enabled, size_t index);
  bool isEnabledForSegmentAtIndex(size_t index) const;

  int selectedSegmentIndex() const { return selected_; }
  // Out of range means none.
  void setSelectedSegmentIndex(int index);
  bool isMomentary() const { return momentary_; }
  void setMomentary(bool momentary) { momentary_ = momentary; }
  const Ref<gfx::Color>& tintColor() const { return tint_; }
  void setTintColor(const Ref<gfx::Color>& color);
  const Ref<gfx::Font>& font() const { return font_; }
  void setFont(const Ref<gfx::Font>& font);
  // Null: the default above.
  const Ref<gfx::Color>& selectedTitleColor() const { return selectedTitleColor_; }
  void setSelectedTitleColor(const Ref<gfx::Color>& color);

  // The segment under `p` (bounds coordinates), or kNoSegment.
  int segmentAtPoint(Point p) const;
  Rect rectForSegmentAtIndex(size_t index) const;

  void drawRect(const Rect& rect) override;
  bool beginTrackingWithTouch_withEvent(const Touch& touch, const Event* event) override;
  void endTrackingWithTouch_withEvent(const Touch& touch, const Event* event) override;
  void cancelTrackingWithEvent(const Event* event) override;

 private:
  struct Segment {
    String title;
    bool enabled = true;
  };
  std::vector<Segment> segments_;
  int selected_ = kNoSegment;
  int touched_ = kNoSegment;  // shown while a momentary control is pressed
  bool momentary_ = false;
  Ref<gfx::Color> tint_;
  Ref<gfx::Font> font_;
  Ref<gfx::Color> selectedTitleColor_;
};

}  // namespace pf::ui
