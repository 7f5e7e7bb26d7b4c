/*
 * Keeps a slider's "return here" marker in step with its thumb. A touch that begins while the
 * marker is hidden records the value before the base slider can move it. frameForValue turns
 * values into positions for marker and thumb alike, and carryMarker rescales the record when the
 * range changes. A tap on the marker passes the recognizer's delegate check, then moves the slider
 * back and tells the stored target. Layout puts the marker into the view tree beneath the thumb.
 * The second slider replaces only the thumb's horizontal position.
 */
#include "reader/settings/qv_slider.h"

#include <algorithm>

using pf::Rect;
using pf::Ref;

namespace {
// Half-open on both axes: the left and top edges count as inside, the right and bottom ones do
// not.
bool inside(pf::Point p, const Rect& r) {
  return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY();
}
}  // namespace

bool QVSlider::initWithFrame(const Rect& frame) {
  if (!Slider::initWithFrame(frame)) return false;
  previosValueThumb_ = pf::make<pf::ui::ImageView>(
      &pf::ui::ImageView::initWithFrame,
      pf::makeRect(0, (frame.height() - kMarkerSize) / 2, kMarkerSize, kMarkerSize));
  previosValueThumb_->setContentMode(pf::ui::ContentMode::Center);
  previosValueThumb_->setBackgroundColor(pf::gfx::Color::clearColor());
  // The marker takes no touches itself; the recognizer sits on the slider and
  // gestureRecognizer_shouldReceiveTouch decides by position.
  previosValueThumb_->setUserInteractionEnabled(false);
  previosValueThumb_->setHidden(true);
  markerTap_ = pf::make<pf::ui::TapGestureRecognizer>(
      &pf::ui::TapGestureRecognizer::initWithTarget_action, self(),
      pf::ui::Action(&QVSlider::previosValueThumbTapped));
  markerTap_->setNumberOfTapsRequired(1);
  markerTap_->setNumberOfTouchesRequired(1);
  markerTap_->setDelegate(self<QVSlider>());
  addGestureRecognizer(markerTap_);
  return true;
}

void QVSlider::setPreviosValueThumbImage(const Ref<pf::gfx::Image>& image) {
  previosValueThumb_->setImage(image);
}

void QVSlider::addActionForPreviosValueThumb_selector(const Ref<pf::Object>& target,
                                                      const pf::ui::Action& action) {
  previosValueTarget_ = target;
  previosValueAction_ = action;
  hasPreviosValueAction_ = true;
}

void QVSlider::resetPreviosValue() {
  previosValue_ = kNoMarker;
  previosValueThumb_->setHidden(true);
}

void QVSlider::carryMarker(double oldMinimum, double oldMaximum) {
  // With no marker set this returns before touching previosValueThumb_.
  if (!hasMarker()) return;
  // A floor of 1 keeps an empty old range from dividing by zero. Marker 51 in 1..101 is the
  // fraction 0.5; with the maximum raised to 201 it becomes 0.5 x 200 = 100.
  const double oldRange = oldMaximum - oldMinimum > 1 ? oldMaximum - oldMinimum : 1;
  previosValue_ = float((previosValue_ - oldMinimum) / oldRange * (maximumValue() - minimumValue()));
  previosValueThumb_->setFrame(thumbViewFrameForValue(previosValue_));
}

void QVSlider::setMinimumValue(double value) {
  // Both ends are read before the base setter runs, since carryMarker needs the range the marker
  // was recorded in.
  const double oldMinimum = minimumValue(), oldMaximum = maximumValue();
  Slider::setMinimumValue(value);
  carryMarker(oldMinimum, oldMaximum);
}

void QVSlider::setMaximumValue(double value) {
  const double oldMinimum = minimumValue(), oldMaximum = maximumValue();
  Slider::setMaximumValue(value);
  carryMarker(oldMinimum, oldMaximum);
}

void QVSlider::setValue_animated(double value, bool animated) {
  shouldCallSuperLayout_ = true;
  Slider::setValue_animated(value, animated);
}

Rect QVSlider::frameForValue(float value, pf::Size size) const {
  const Rect b = bounds();
  // The thumb travels the width less its own size. With width 300, size 22 and range 1..201, value
  // 101 gives 100 x 278 / 200 = 139. A range below 1 counts as 1, so an empty one does not divide
  // by zero.
  const double range = maximumValue() - minimumValue() > 1 ? maximumValue() - minimumValue() : 1;
  return pf::makeRect((value - minimumValue()) * (b.width() - size.width) / range,
                      (b.height() - size.height) / 2, size.width, size.height);
}

Rect QVSlider::thumbViewFrameForValue(float value) const {
  return frameForValue(value, previosValueThumb_->frame().size);
}

void QVSlider::setThumbPositon(float value) {
  // Without this the next layoutSubviews would run the base layout, which places the thumb by the
  // slider's own value.
  shouldCallSuperLayout_ = false;
  if (auto thumb = thumbView()) thumb->setFrame(frameForValue(value, thumb->frame().size));
}

Ref<pf::ui::ImageView> QVSlider::thumbView() const {
  const auto image = currentThumbImage();
  if (!image) return nullptr;
  for (const auto& view : subviews()) {
    auto imageView = pf::cast<pf::ui::ImageView>(view);
    // The marker is ruled out by identity, because it may show the same image as the thumb.
    if (imageView && imageView != previosValueThumb_ && imageView->image() == image) return imageView;
  }
  return nullptr;
}

void QVSlider::layoutSubviews() {
  if (shouldCallSuperLayout_) Slider::layoutSubviews();
  if (previosValueThumb_->superview() == nullptr) {
    const Ref<pf::ui::ImageView>& thumb = Slider::thumbView();
    // Taking the thumb's frame also gives the marker the thumb's size, so frameForValue puts both
    // at the same x for the same value.
    previosValueThumb_->setFrame(thumb->frame());
    insertSubview_belowSubview(previosValueThumb_, thumb);
    previosValueThumb_->setAutoresizingMask(thumb->autoresizingMask());
  }
  if (hasMarker()) previosValueThumb_->setFrame(thumbViewFrameForValue(previosValue_));
}

bool QVSlider::beginTrackingWithTouch_withEvent(const pf::ui::Touch& touch, const pf::ui::Event* event) {
  valueBeforeTracking_ = float(value());
  // A visible marker is left alone, so a series of drags keeps the first starting point until
  // resetPreviosValue hides it.
  if (previosValueThumb_->isHidden() && enableActions_) {
    previosValue_ = valueBeforeTracking_;
    previosValueThumb_->setFrame(thumbViewFrameForValue(previosValue_));
    previosValueThumb_->setHidden(false);
  }
  const bool accepted = Slider::beginTrackingWithTouch_withEvent(touch, event);
  return accepted && enableActions_;
}

void QVSlider::sendAction_to_forEvent(const pf::ui::Action& action, const Ref<pf::Object>& target,
                                      const pf::ui::Event* event) {
  if (!enableActions_) return;
  Slider::sendAction_to_forEvent(action, target, event);
}

std::optional<bool> QVSlider::gestureRecognizer_shouldReceiveTouch(pf::ui::GestureRecognizer& recognizer,
                                                                   const pf::ui::Touch& touch) {
  // No opinion on other recognizers. For the marker's own, the thumb wins wherever the two
  // overlap.
  if (&recognizer != markerTap_.get()) return std::nullopt;
  if (previosValueThumb_->isHidden()) return false;
  const pf::Point p = touch.locationInView(this);
  const Rect thumb = Slider::thumbView()->frame();
  return inside(p, previosValueThumb_->frame()) && !inside(p, thumb);
}

void QVSlider::previosValueThumbTapped(pf::ui::TapGestureRecognizer*) {
  if (!hasMarker()) return;
  setValue_animated(previosValue_, false);
  auto target = previosValueTarget_.lock();
  // This send bypasses the sendAction_to_forEvent override, so enableActions_ is checked here. The
  // value has moved by then either way.
  if (enableActions_ && target && hasPreviosValueAction_)
    pf::ui::sendAction(previosValueAction_, target, this);
}

Rect QVReadingProgressSlider::thumbRectForBounds_trackRect_value(const Rect& bounds, const Rect& trackRect,
                                                                 double value) const {
  const Rect standard = Slider::thumbRectForBounds_trackRect_value(bounds, trackRect, value);
  const double maximum = maximumValue();
  // The minimum plays no part: value 230 of 460 in width 300 with a 22-point thumb gives 230 x 278
  // / 460 = 139.
  const double x = maximum > 0 ? value * (bounds.width() - standard.width()) / maximum : 0;
  return pf::makeRect(bounds.minX() + x, standard.minY(), standard.width(), standard.height());
}
