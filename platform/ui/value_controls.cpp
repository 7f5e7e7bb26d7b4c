/*
 * Turns touches into values for a two-state switch, a draggable slider and a row of segments. The
 * switch and the slider are built from subviews whose frames follow the stored value, while the
 * segmented control paints itself in drawRect and asks for a redraw after a change. Setters store
 * state and refresh the look; sending actions is left to the tracking methods. Tracking begins,
 * may continue, then ends or is cancelled, and the later steps rely on what the first one stored:
 * the grab offset and starting value of a slider, the touched index of a segmented control.
 */
#include "platform/ui/value_controls.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/bezier_path.h"

namespace pf::ui {

namespace {

// Channels are on the 0 to 255 scale and divided in floating point, so 76 becomes about 0.298. The
// colour is opaque.
Ref<gfx::Color> rgb(double r, double g, double b) {
  return gfx::Color::colorWithRed_green_blue_alpha(r / 255, g / 255, b / 255, 1);
}

// The state is matched as a whole: a combination of states with no entry of its own gets the
// normal image, even when one of its parts has an entry. Null means there is no normal image
// either.
template <class Map>
Ref<gfx::Image> forState(const Map& images, unsigned state) {
  if (auto it = images.find(state); it != images.end()) return it->second;
  if (auto it = images.find(ControlStateNormal); it != images.end()) return it->second;
  return nullptr;
}

}  // namespace

// -- Switch

bool Switch::initWithFrame(const Rect& frame) {
  // Only the origin of the requested frame is kept.
  if (!Control::initWithFrame(makeRect(frame.minX(), frame.minY(), kSize.width, kSize.height))) {
    return false;
  }
  onTint_ = rgb(76, 217, 100);
  tint_ = rgb(229, 229, 229);
  thumbTint_ = gfx::Color::whiteColor();
  knob_ = View::viewWithFrame(knobFrame());
  // hitTest passes over views without interaction, so a touch on the knob lands on the switch,
  // which does the tracking.
  knob_->setUserInteractionEnabled(false);
  knob_->layer()->setCornerRadius((kSize.height - 4) / 2);
  knob_->layer()->setShadowColor(gfx::Color::blackColor());
  knob_->layer()->setShadowOpacity(0.25);
  knob_->layer()->setShadowOffset(Size{0, 2});
  knob_->layer()->setShadowRadius(2);
  addSubview(knob_);
  layer()->setCornerRadius(kSize.height / 2);
  layer()->setBorderWidth(1.5);
  // Comes last because it colours the knob and reads all three tints.
  applyLook();
  return true;
}

// Leaves 2 points around the knob. Its side is 31 - 4 = 27, so x is 2 when off and 51 - 2 - 27 =
// 22 when on.
Rect Switch::knobFrame() const {
  const double side = kSize.height - 4;
  return makeRect(on_ ? kSize.width - 2 - side : 2, 2, side, side);
}

// Derives every colour from on_ and the tints, so callers change those fields first. It does not
// move the knob.
void Switch::applyLook() {
  setBackgroundColor(on_ ? onTint_ : gfx::Color::whiteColor());
  layer()->setBorderColor(on_ ? onTint_ : tint_);
  knob_->setBackgroundColor(thumbTint_);
}

void Switch::setOn_animated(bool on, bool animated) {
  if (on == on_) return;
  // Both applyLook and knobFrame read on_, so it has to change before either is called.
  on_ = on;
  applyLook();
  const Rect target = knobFrame();
  // The blocks hold the knob and a copy of the target frame, so they do not depend on the switch
  // itself.
  auto knob = knob_;
  if (animated) {
    View::animateWithDuration_animations(kAnimationDuration, [knob, target] { knob->setFrame(target); });
  } else {
    View::performWithoutAnimation([knob, target] { knob->setFrame(target); });
  }
}

// Null brings back the initial colour, here and in the next two setters. The slider's tint setters
// differ: they keep the present colour on null.
void Switch::setOnTintColor(const Ref<gfx::Color>& color) {
  onTint_ = color ? color : rgb(76, 217, 100);
  applyLook();
}

void Switch::setTintColor(const Ref<gfx::Color>& color) {
  tint_ = color ? color : rgb(229, 229, 229);
  applyLook();
}

void Switch::setThumbTintColor(const Ref<gfx::Color>& color) {
  thumbTint_ = color ? color : gfx::Color::whiteColor();
  applyLook();
}

// Setting the bounds only when the size differs lets layout settle, since a size change marks the
// view for layout again in boundsSizeChanged.
void Switch::layoutSubviews() {
  // The size is fixed whatever frame is asked for.
  if (bounds().size != kSize) setBounds(makeRect(bounds().minX(), bounds().minY(), kSize.width, kSize.height));
}

void Switch::endTrackingWithTouch_withEvent(const Touch&, const Event*) {
  if (!isTouchInside()) return;
  // The state flips before the action goes out, so a handler that reads isOn() sees the new value.
  setOn_animated(!on_, true);
  sendActionsForControlEvents(ControlEventValueChanged);
}

// -- Slider

bool Slider::initWithFrame(const Rect& frame) {
  if (!Control::initWithFrame(frame)) return false;
  minTint_ = rgb(0, 122, 255);
  maxTint_ = rgb(183, 183, 183);
  // The three views start with empty frames; layoutSubviews gives them their places, images and
  // colours.
  minTrack_ = make<ImageView>(&ImageView::initWithFrame, Rect{});
  maxTrack_ = make<ImageView>(&ImageView::initWithFrame, Rect{});
  thumb_ = make<ImageView>(&ImageView::initWithFrame, Rect{});
  // The order of adding puts the thumb above both track parts. Without interaction they let
  // touches through to the slider.
  for (const auto& v : {minTrack_, maxTrack_, thumb_}) {
    v->setUserInteractionEnabled(false);
    addSubview(v);
  }
  thumb_->layer()->setShadowColor(gfx::Color::blackColor());
  thumb_->layer()->setShadowOpacity(0.2);
  thumb_->layer()->setShadowOffset(Size{0, 2});
  thumb_->layer()->setShadowRadius(2);
  return true;
}

void Slider::setValue_animated(double value, bool animated) {
  // NaN compares false with everything, so clamping would let it through into the frames.
  if (std::isnan(value)) return;
  // std::clamp requires that the lower bound is not above the upper one, which std::max ensures.
  value_ = std::clamp(value, minimum_, std::max(minimum_, maximum_));
  if (animated) {
    // Calls layoutSubviews directly so that the frames change inside the animation block; a mere
    // mark would be served later, outside it.
    View::animateWithDuration_animations(0.2, [this] { layoutSubviews(); });
  } else {
    setNeedsLayout();
  }
}

// The bound set last wins and pushes the other along. With a range of 0 to 1 and a value of 0.5, a
// minimum of 3 gives the range 3 to 3 and the value 3.
void Slider::setMinimumValue(double value) {
  minimum_ = value;
  if (maximum_ < minimum_) maximum_ = minimum_;
  // Clamps the old value into the new range. This goes through the virtual setValue_animated, so a
  // subclass override sees range changes too.
  setValue(value_);
}

// Mirrors the minimum: a maximum of -2 on a range of 0 to 1 pulls the minimum and the value down
// to -2.
void Slider::setMaximumValue(double value) {
  maximum_ = value;
  if (minimum_ > maximum_) minimum_ = maximum_;
  setValue(value_);
}

void Slider::setThumbImage_forState(const Ref<gfx::Image>& image, unsigned state) {
  detail::setForState(thumbImages_, image, state);
  // The thumb's size, and so the distance it can travel, comes from its image, hence a new layout.
  setNeedsLayout();
}

void Slider::setMinimumTrackImage_forState(const Ref<gfx::Image>& image, unsigned state) {
  detail::setForState(minImages_, image, state);
  setNeedsLayout();
}

void Slider::setMaximumTrackImage_forState(const Ref<gfx::Image>& image, unsigned state) {
  detail::setForState(maxImages_, image, state);
  setNeedsLayout();
}

// An exact lookup without the fall back to the normal state that currentThumbImage has.
Ref<gfx::Image> Slider::thumbImageForState(unsigned state) const {
  auto it = thumbImages_.find(state);
  return it == thumbImages_.end() ? nullptr : it->second;
}

Ref<gfx::Image> Slider::currentThumbImage() const { return forState(thumbImages_, state()); }
Ref<gfx::Image> Slider::currentMinimumTrackImage() const { return forState(minImages_, state()); }
Ref<gfx::Image> Slider::currentMaximumTrackImage() const { return forState(maxImages_, state()); }

void Slider::setMinimumTrackTintColor(const Ref<gfx::Color>& color) {
  if (color) minTint_ = color;
  setNeedsLayout();
}

void Slider::setMaximumTrackTintColor(const Ref<gfx::Color>& color) {
  if (color) maxTint_ = color;
  setNeedsLayout();
}

double Slider::fraction() const {
  return maximum_ > minimum_ ? (value_ - minimum_) / (maximum_ - minimum_) : 0;
}

Size Slider::thumbSize() const {
  const auto image = currentThumbImage();
  return image ? image->size() : kDefaultThumbSize;
}

Rect Slider::trackRectForBounds(const Rect& b) const {
  double height = kDefaultTrackHeight;
  for (const auto& image : {currentMinimumTrackImage(), currentMaximumTrackImage()}) {
    // The first image replaces the default height instead of competing with it, so a lone 1 point
    // image gives a 1 point track. Images 6 and 9 points high give 9, and in bounds 31 high the
    // track then starts at y = 11.
    if (image) height = std::max(height == kDefaultTrackHeight ? 0.0 : height, image->size().height);
  }
  return makeRect(b.minX(), b.minY() + (b.height() - height) / 2, b.width(), height);
}

Rect Slider::thumbRectForBounds_trackRect_value(const Rect& b, const Rect&, double value) const {
  const Size thumb = thumbSize();
  // An empty range would divide by zero; it counts as fraction 0, which rests the thumb at the
  // left edge.
  const double f = maximum_ > minimum_
                       ? (std::clamp(value, minimum_, maximum_) - minimum_) / (maximum_ - minimum_)
                       : 0;
  // The thumb travels the bounds width less its own width, so it stays inside at both ends. With
  // bounds 200 wide, a 28 point thumb and the value 2.5 in 0 to 10, x is 172 x 0.25 = 43.
  return makeRect(b.minX() + (b.width() - thumb.width) * f,
                  b.minY() + (b.height() - thumb.height) / 2, thumb.width, thumb.height);
}

void Slider::layoutSubviews() {
  const Rect track = trackRectForBounds(bounds());
  const Rect thumb = thumbRectForBounds_trackRect_value(bounds(), track, value_);
  // The track parts meet under the centre of the thumb. In the example of x = 43 that is 57, so
  // they span 0 to 57 and 57 to 200.
  const double split = thumb.minX() + thumb.width() / 2;
  minTrack_->setFrame(makeRect(track.minX(), track.minY(), split - track.minX(), track.height()));
  maxTrack_->setFrame(makeRect(split, track.minY(), track.maxX() - split, track.height()));
  const auto minImage = currentMinimumTrackImage();
  const auto maxImage = currentMaximumTrackImage();
  minTrack_->setImage(minImage);
  maxTrack_->setImage(maxImage);
  // An image and a tint exclude each other: the tint shows only while the part has no image for
  // the current state.
  minTrack_->setBackgroundColor(minImage ? nullptr : minTint_);
  maxTrack_->setBackgroundColor(maxImage ? nullptr : maxTint_);
  thumb_->setFrame(thumb);
  const auto thumbImage = currentThumbImage();
  thumb_->setImage(thumbImage);
  thumb_->setBackgroundColor(thumbImage ? nullptr : gfx::Color::whiteColor());
  // Half the height makes the plain thumb round; an image keeps its own outline.
  thumb_->layer()->setCornerRadius(thumbImage ? 0 : thumb.height() / 2);
}

Size Slider::sizeThatFits(Size size) const {
  return Size{size.width > 0 ? size.width : bounds().width(), std::max(thumbSize().height, 23.0)};
}

bool Slider::beginTrackingWithTouch_withEvent(const Touch& touch, const Event*) {
  // Asks the same overridable methods as layoutSubviews, so a subclass that moves the thumb moves
  // its touch area too. A thumb from 43 to 71 accepts x from 33 to 81; a touch elsewhere on the
  // track is refused and does not move the value.
  const Rect thumb = thumbRectForBounds_trackRect_value(bounds(), trackRectForBounds(bounds()), value_);
  const Point p = touch.locationInView(this);
  if (p.x < thumb.minX() - kThumbSlop || p.x > thumb.maxX() + kThumbSlop ||
      p.y < thumb.minY() - kThumbSlop || p.y > thumb.maxY() + kThumbSlop) {
    return false;
  }
  // Keeps the thumb from jumping to centre itself under the finger. A touch at 60 on a thumb
  // centred at 57 stores 3.
  grabOffset_ = p.x - (thumb.minX() + thumb.width() / 2);
  valueAtGrab_ = value_;
  return true;
}

// Reverses the placing in thumbRectForBounds_trackRect_value. With bounds 200 wide, a 28 point
// thumb, the range 0 to 10 and an offset of 3, a finger at 146 puts the centre at 143, and (143 -
// 14) / 172 = 0.75 gives the value 7.5.
void Slider::followTouch(const Touch& touch) {
  const double usable = bounds().width() - thumbSize().width;
  // A thumb as wide as the bounds has nowhere to go, and the division below would fail.
  if (usable <= 0) return;
  const double centre = touch.locationInView(this).x - grabOffset_;
  const double f = std::clamp((centre - bounds().minX() - thumbSize().width / 2) / usable, 0.0, 1.0);
  const double before = value_;
  setValue(minimum_ + f * (maximum_ - minimum_));
  // Places the thumb now, so that a handler of the action finds the views in step with the value.
  layoutIfNeeded();
  // Comparing after the clamp means a finger moving on past an end sends nothing more.
  if (continuous_ && value_ != before) sendActionsForControlEvents(ControlEventValueChanged);
}

bool Slider::continueTrackingWithTouch_withEvent(const Touch& touch, const Event*) {
  followTouch(touch);
  return true;
}

void Slider::endTrackingWithTouch_withEvent(const Touch& touch, const Event*) {
  followTouch(touch);
  // followTouch has already reported the last move of a continuous slider. Otherwise the value is
  // compared with the one at the start, so dragging away and back sends nothing.
  if (!continuous_ && value_ != valueAtGrab_) sendActionsForControlEvents(ControlEventValueChanged);
}

// -- SegmentedControl

bool SegmentedControl::initWithFrame(const Rect& frame) {
  if (!Control::initWithFrame(frame)) return false;
  tint_ = rgb(0, 122, 255);
  font_ = gfx::Font::systemFontOfSize(13);
  setBackgroundColor(gfx::Color::whiteColor());
  layer()->setCornerRadius(4);
  setClipsToBounds(true);
  // The content is drawn for one size, so a new size needs a new drawing, not a stretched one.
  setContentMode(ContentMode::Redraw);
  return true;
}

bool SegmentedControl::initWithItems(const std::vector<String>& titles) {
  // Allows 60 points a segment and room for one when the list is empty; three titles give 180 x
  // 29.
  const double width = 60.0 * static_cast<double>(std::max<size_t>(titles.size(), 1));
  if (!initWithFrame(makeRect(0, 0, width, 29))) return false;
  for (const auto& t : titles) segments_.push_back(Segment{t, true});
  return true;
}

void SegmentedControl::insertSegmentWithTitle_atIndex_animated(const String& title, size_t index,
                                                               bool) {
  index = std::min(index, segments_.size());
  segments_.insert(segments_.begin() + static_cast<std::ptrdiff_t>(index), Segment{title, true});
  // The selection stays with its segment. With 1 selected, inserting at 1 makes it 2 and inserting
  // at 2 leaves it. No selection is -1, which is below any index.
  if (selected_ >= static_cast<int>(index)) ++selected_;
  setNeedsDisplay();
}

void SegmentedControl::removeSegmentAtIndex_animated(size_t index, bool) {
  if (index >= segments_.size()) return;
  segments_.erase(segments_.begin() + static_cast<std::ptrdiff_t>(index));
  // Removing the selected segment leaves none selected; removing an earlier one shifts the index,
  // so 2 becomes 1 when segment 0 goes.
  if (selected_ == static_cast<int>(index)) {
    selected_ = kNoSegment;
  } else if (selected_ > static_cast<int>(index)) {
    --selected_;
  }
  setNeedsDisplay();
}

void SegmentedControl::removeAllSegments() {
  segments_.clear();
  selected_ = kNoSegment;
  setNeedsDisplay();
}

void SegmentedControl::setTitle_forSegmentAtIndex(const String& title, size_t index) {
  if (index >= segments_.size()) return;
  segments_[index].title = title;
  setNeedsDisplay();
}

String SegmentedControl::titleForSegmentAtIndex(size_t index) const {
  return index < segments_.size() ? segments_[index].title : String();
}

void SegmentedControl::setEnabled_forSegmentAtIndex(bool enabled, size_t index) {
  if (index >= segments_.size()) return;
  segments_[index].enabled = enabled;
  setNeedsDisplay();
}

bool SegmentedControl::isEnabledForSegmentAtIndex(size_t index) const {
  return index < segments_.size() && segments_[index].enabled;
}

void SegmentedControl::setSelectedSegmentIndex(int index) {
  // Only the range is checked, so code can select a disabled segment although a touch cannot.
  selected_ = index >= 0 && index < static_cast<int>(segments_.size()) ? index : kNoSegment;
  setNeedsDisplay();
}

void SegmentedControl::setTintColor(const Ref<gfx::Color>& color) {
  if (color) tint_ = color;
  setNeedsDisplay();
}

void SegmentedControl::setFont(const Ref<gfx::Font>& font) {
  if (font) font_ = font;
  setNeedsDisplay();
}

void SegmentedControl::setSelectedTitleColor(const Ref<gfx::Color>& color) {
  selectedTitleColor_ = color;
  setNeedsDisplay();
}

Rect SegmentedControl::rectForSegmentAtIndex(size_t index) const {
  // Avoids dividing by a count of zero.
  if (segments_.empty()) return Rect{};
  const double w = bounds().width() / static_cast<double>(segments_.size());
  return makeRect(bounds().minX() + w * static_cast<double>(index), bounds().minY(), w,
                  bounds().height());
}

int SegmentedControl::segmentAtPoint(Point p) const {
  for (size_t i = 0; i < segments_.size(); ++i) {
    const Rect r = rectForSegmentAtIndex(i);
    // The right edge is excluded, so a shared edge belongs to the segment on its right: with 60
    // point segments, x = 60 is segment 1.
    if (p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY()) {
      return static_cast<int>(i);
    }
  }
  return kNoSegment;
}

void SegmentedControl::drawRect(const Rect&) {
  auto context = gfx::getCurrentContext();
  if (!context) return;
  // The touched segment takes the place of the selected one while the finger is down, whether or
  // not the control is momentary.
  const int shown = touched_ != kNoSegment ? touched_ : selected_;
  Ref<gfx::Color> selectedTitle = selectedTitleColor_;
  if (!selectedTitle) selectedTitle = backgroundColor() ? backgroundColor() : gfx::Color::whiteColor();
  for (size_t i = 0; i < segments_.size(); ++i) {
    const Rect r = rectForSegmentAtIndex(i);
    const bool on = static_cast<int>(i) == shown;
    if (on) {
      context->setFillColor(tint_);
      context->fillRect(r);
    }
    // The title in the segment's colour, centred.
    gfx::TextAttributes attributes;
    attributes.font = font_;
    attributes.foregroundColor = on ? selectedTitle : tint_;
    const auto text = gfx::AttributedString::attributedStringWithString_attributes(segments_[i].title, attributes);
    const auto colored = gfx::TextLayout::layoutWithAttributedString_size_maximumLines(text, Size{r.width(), 0}, 1);
    if (!colored) continue;
    const Size size = colored->usedSize();
    // Saving and restoring around each title keeps the 0.4 alpha from reaching later titles and
    // the lines.
    context->saveGState();
    if (!segments_[i].enabled || !isEnabled()) context->setAlpha(0.4);
    colored->drawAtPoint(*context, Point{r.minX() + (r.width() - size.width) / 2,
                                         r.minY() + (r.height() - size.height) / 2});
    context->restoreGState();
  }
  context->setStrokeColor(tint_);
  context->setLineWidth(1);
  // Starts at 1 because dividers stand between segments. They are drawn after the fills so that a
  // fill does not cover them.
  for (size_t i = 1; i < segments_.size(); ++i) {
    const double x = rectForSegmentAtIndex(i).minX();
    auto line = gfx::BezierPath::bezierPath();
    line->moveToPoint(Point{x, bounds().minY()});
    line->addLineToPoint(Point{x, bounds().maxY()});
    context->strokePath(*line);
  }
  // The half point inset keeps the 1 point stroke inside the bounds, where clipping would
  // otherwise cut off its outer half.
  context->strokePath(*gfx::BezierPath::bezierPathWithRoundedRect_cornerRadius(
      makeRect(bounds().minX() + 0.5, bounds().minY() + 0.5, bounds().width() - 1,
               bounds().height() - 1),
      4));
}

bool SegmentedControl::beginTrackingWithTouch_withEvent(const Touch& touch, const Event*) {
  const int index = segmentAtPoint(touch.locationInView(this));
  // Answering false refuses the touch, so a gap or a disabled segment leaves touched_ unset.
  if (index == kNoSegment || !segments_[static_cast<size_t>(index)].enabled) return false;
  touched_ = index;
  setNeedsDisplay();
  return true;
}

void SegmentedControl::endTrackingWithTouch_withEvent(const Touch& touch, const Event*) {
  // Copied because touched_ is cleared before the comparison below.
  const int index = touched_;
  touched_ = kNoSegment;
  setNeedsDisplay();
  // Lifting the finger over another segment, or outside, changes nothing.
  if (segmentAtPoint(touch.locationInView(this)) != index) return;
  if (!momentary_) {
    // Touching the selected segment again sends no action. A momentary control skips this test,
    // sends every time and leaves selected_ as it was.
    if (index == selected_) return;
    selected_ = index;
  }
  sendActionsForControlEvents(ControlEventValueChanged);
}

void SegmentedControl::cancelTrackingWithEvent(const Event*) {
  touched_ = kNoSegment;
  setNeedsDisplay();
}

}  // namespace pf::ui
