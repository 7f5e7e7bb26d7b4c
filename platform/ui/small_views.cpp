/*
 * Draws, sizes and updates three small views, each with one method that brings its looks in line
 * with its state. CheckBox changes its tick or pictures through applyLook, which picks the picture
 * and asks for layout; the badge's text, count and dot all end in refit, which resizes, rounds and
 * hides it. BlurView instead renders its superview into a bitmap, blurs and tints it and hands the
 * result to its layer. The init methods must create the subviews before calling applyLook or
 * refit, since both use them.
 */
#include "platform/ui/small_views.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/gfx/bezier_path.h"
#include "platform/gfx/context.h"
#include "platform/ui/render.h"

namespace pf::ui {

namespace {

// A rounded square, ticked or not, in the system blue.
Ref<gfx::Image> drawnBox(bool checked) {
  const double s = CheckBox::kBoxSize;
  auto context = gfx::ImageContext::imageContextWithSize_opaque_scale(Size{s, s}, false, 2);
  if (!context) return nullptr;
  const auto blue = gfx::Color::colorWithRed_green_blue_alpha(0, 122 / 255.0, 1, 1);
  // Inset by 1 so the 1.5-wide outline, which reaches 0.75 to either side of the path, is not cut
  // by the edge.
  auto box = gfx::BezierPath::bezierPathWithRoundedRect_cornerRadius(makeRect(1, 1, s - 2, s - 2), 4);
  if (checked) {
    context->setFillColor(blue);
    context->fillPath(*box);
    auto tick = gfx::BezierPath::bezierPath();
    tick->setLineWidth(2);
    // The tick is in fixed points for a 20-point box and does not follow kBoxSize.
    tick->moveToPoint(Point{5, 10.5});
    tick->addLineToPoint(Point{8.5, 14});
    tick->addLineToPoint(Point{15, 6.5});
    context->setStrokeColor(gfx::Color::whiteColor());
    context->strokePath(*tick);
  } else {
    box->setLineWidth(1.5);
    context->setStrokeColor(gfx::Color::colorWithWhite_alpha(0.6, 1));
    context->strokePath(*box);
  }
  return context->image();
}

}  // namespace

// -- CheckBox

bool CheckBox::initWithFrame(const Rect& frame) {
  if (!Control::initWithFrame(frame)) return false;
  box_ = make<ImageView>(&ImageView::initWithFrame, makeRect(0, 0, kBoxSize, kBoxSize));
  box_->setUserInteractionEnabled(false);
  titleLabel_ = Label::labelWithFrame(Rect{});
  titleLabel_->setFont(gfx::Font::systemFontOfSize(15));
  addSubview(box_);
  addSubview(titleLabel_);
  applyLook();
  return true;
}

bool CheckBox::initWithTitle(const String& title) {
  if (!initWithFrame(Rect{})) return false;
  setTitle(title);
  // Measured after the title is set: with the drawn box, a title 50 wide gives a width of 20 + 8 +
  // 50 = 78.
  const Size size = sizeThatFits(Size{});
  setFrame(makeRect(0, 0, size.width, size.height));
  return true;
}

void CheckBox::setChecked(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  applyLook();
}

void CheckBox::setTitle(const String& title) {
  titleLabel_->setText(title);
  // Only the layout is redone; the frame keeps its size, so a longer title needs a new frame from
  // the caller.
  setNeedsLayout();
}

void CheckBox::setCheckedImage(const Ref<gfx::Image>& image) {
  checkedImage_ = image;
  applyLook();
}

void CheckBox::setUncheckedImage(const Ref<gfx::Image>& image) {
  uncheckedImage_ = image;
  applyLook();
}

void CheckBox::applyLook() {
  const auto& chosen = checked_ ? checkedImage_ : uncheckedImage_;
  box_->setImage(chosen ? chosen : drawnBox(checked_));
  setNeedsLayout();
}

Size CheckBox::sizeThatFits(Size) const {
  const Size title = titleLabel_->sizeThatFits(Size{});
  const Size box = box_->image() ? box_->image()->size() : Size{kBoxSize, kBoxSize};
  return Size{box.width + (title.width > 0 ? kSpacing + title.width : 0),
              std::max({kHeight, box.height, title.height})};
}

void CheckBox::layoutSubviews() {
  const Rect b = bounds();
  const Size box = box_->image() ? box_->image()->size() : Size{kBoxSize, kBoxSize};
  box_->setFrame(makeRect(b.minX(), b.minY() + (b.height() - box.height) / 2, box.width, box.height));
  const double x = b.minX() + box.width + kSpacing;
  // In a frame narrower than box and spacing the width would be negative, so it stops at 0.
  titleLabel_->setFrame(makeRect(x, b.minY(), std::max(0.0, b.maxX() - x), b.height()));
}

void CheckBox::endTrackingWithTouch_withEvent(const Touch&, const Event*) {
  if (!isTouchInside()) return;
  // setChecked sends nothing itself, so the event is sent here, after the change, and handlers
  // read the new state.
  setChecked(!checked_);
  sendActionsForControlEvents(ControlEventValueChanged);
}

// -- BadgeView

bool BadgeView::initWithFrame(const Rect& frame) {
  if (!View::initWithFrame(frame)) return false;
  color_ = gfx::Color::colorWithRed_green_blue_alpha(1, 59 / 255.0, 48 / 255.0, 1);
  setBackgroundColor(color_);
  setUserInteractionEnabled(false);
  label_ = Label::labelWithFrame(Rect{});
  label_->setFont(gfx::Font::systemFontOfSize(12));
  label_->setTextColor(gfx::Color::whiteColor());
  label_->setTextAlignment(gfx::TextAlignment::Center);
  addSubview(label_);
  refit();
  return true;
}

void BadgeView::setText(const String& text) {
  label_->setText(text);
  refit();
}

void BadgeView::setCount(int count) {
  if (count <= 0) {
    setText(String());
    return;
  }
  char buffer[16];
  if (count >= 100) {
    std::snprintf(buffer, sizeof buffer, "99+");
  } else {
    std::snprintf(buffer, sizeof buffer, "%d", count);
  }
  setText(buffer);
}

void BadgeView::setDot(bool dot) {
  dot_ = dot;
  refit();
}

void BadgeView::setBadgeColor(const Ref<gfx::Color>& color) {
  if (color) color_ = color;
  setBackgroundColor(color_);
}

Size BadgeView::sizeThatFits(Size) const {
  if (dot_) return Size{kDotSize, kDotSize};
  if (label_->text().isEmpty()) return Size{};
  const Size text = label_->sizeThatFits(Size{});
  // A text 7 wide needs 17 and gets 18, a circle; one 20 wide gets 30, a pill.
  return Size{std::max(kHeight, text.width + 2 * kPadding), kHeight};
}

void BadgeView::refit() {
  // The centre is read before the size changes and put back after, so growing from 18 to 30 wide
  // adds 6 on each side.
  const Point c = center();
  const Size size = sizeThatFits(Size{});
  setBounds(makeRect(0, 0, size.width, size.height));
  setCenter(c);
  layer()->setCornerRadius(size.height / 2);
  // Visibility is set anew on each refit, so a setHidden from outside lasts only until the next
  // change of text or dot.
  setHidden(!dot_ && label_->text().isEmpty());
  label_->setHidden(dot_);
  setNeedsLayout();
}

void BadgeView::layoutSubviews() { label_->setFrame(bounds()); }

// -- BlurView

bool BlurView::initWithFrame(const Rect& frame) {
  if (!View::initWithFrame(frame)) return false;
  setUserInteractionEnabled(true);
  return true;
}

void BlurView::setStyle(BlurEffectStyle style) {
  style_ = style;
  updateBlur();
}

void BlurView::updateBlur() {
  View* under = superview();
  const Rect f = frame();
  if (under == nullptr || f.width() <= 0 || f.height() <= 0) return;
  auto context = gfx::ImageContext::imageContextWithSize_opaque_scale(f.size, false, screenScale());
  if (!context) return;
  // What lies beneath: the superview drawn without this view.
  const bool wasHidden = isHidden();
  // Otherwise the capture would include this view's own last picture and blur and tint it again on
  // each update.
  layer()->setHidden(true);
  context->saveGState();
  // With f at (30, 50) and a superview origin of zero, this shifts by (-30, -50), so the part
  // under this view lands at the bitmap's origin.
  context->translateCTM(under->bounds().minX() - f.minX(), under->bounds().minY() - f.minY());
  render(*under, *context);
  context->restoreGState();
  // Restored before the checks below, so no early return leaves the view hidden.
  layer()->setHidden(wasHidden);
  auto picture = context->image();
  auto blurred = picture ? picture->imageByBlurringWithRadius(kBlurRadius) : nullptr;
  if (!blurred) return;
  auto tinted = gfx::ImageContext::imageContextWithSize_opaque_scale(f.size, false, screenScale());
  if (!tinted) return;
  tinted->drawImageInRect(blurred, makeRect(0, 0, f.width(), f.height()));
  // The tint's alpha sets how much of the blur shows: Light at 0.4 keeps 60 percent of the blurred
  // colour, ExtraLight 20 and Dark 30.
  switch (style_) {
    case BlurEffectStyle::ExtraLight:
      tinted->setFillColor(gfx::Color::colorWithWhite_alpha(0.97, 0.8));
      break;
    case BlurEffectStyle::Light:
      tinted->setFillColor(gfx::Color::colorWithWhite_alpha(1, 0.4));
      break;
    case BlurEffectStyle::Dark:
      tinted->setFillColor(gfx::Color::colorWithWhite_alpha(0.11, 0.7));
      break;
  }
  tinted->fillRect(makeRect(0, 0, f.width(), f.height()));
  layer()->setContents(tinted->image());
}

}  // namespace pf::ui
