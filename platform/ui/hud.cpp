/*
 * Builds and runs a loading box whose size follows its content. The setters store what changed and
 * call update, which resizes the box and requests a layout; layoutSubviews then picks the one
 * accessory to show and places it against the caption. Showing and hiding share visible_,
 * generation_ and the pending delayedHide_ task, which let a new show override a hide still
 * waiting or fading. Since show cancels a pending delayed hide, hideAfterDelay has to be called
 * after show to take effect.
 */
#include "platform/ui/hud.h"

#include <algorithm>
#include <cmath>

namespace pf::ui {

bool ProgressHUD::initWithFrame(const Rect& frame) {
  if (!View::initWithFrame(frame)) return false;
  setBackgroundColor(gfx::Color::colorWithWhite_alpha(0, 0.8));
  layer()->setCornerRadius(10);
  // Starts both hidden and transparent, the state from which show fades in.
  setHidden(true);
  setAlpha(0);
  indicator_ = ActivityIndicatorView::activityIndicatorWithStyle(ActivityIndicatorViewStyle::WhiteLarge);
  indicator_->setHidesWhenStopped(true);
  imageView_ = make<ImageView>(&ImageView::initWithFrame, Rect{});
  captionLabel_ = Label::labelWithFrame(Rect{});
  captionLabel_->setTextColor(gfx::Color::whiteColor());
  captionLabel_->setFont(gfx::Font::systemFontOfSize(16));
  captionLabel_->setNumberOfLines(0);
  captionLabel_->setLineBreakMode(gfx::LineBreakMode::WordWrapping);
  captionLabel_->setTextAlignment(gfx::TextAlignment::Center);
  addSubview(indicator_);
  addSubview(imageView_);
  addSubview(captionLabel_);
  // Has to follow the creation of the children, because sizing the box measures them.
  update();
  return true;
}

ProgressHUD::~ProgressHUD() { cancelDelayedHide(); }

void ProgressHUD::setCaption(const String& caption) {
  caption_ = caption;
  captionLabel_->setText(caption);
  update();
}

void ProgressHUD::setCaptionFont(const Ref<gfx::Font>& font) {
  captionLabel_->setFont(font);
  update();
}

void ProgressHUD::setActivityIndicatorOn(bool on) {
  activityOn_ = on;
  update();
}

void ProgressHUD::setIndicatorStyle(ActivityIndicatorViewStyle style) {
  indicator_->setActivityIndicatorViewStyle(style);
  update();
}

void ProgressHUD::setAccessoryPosition(HUDAccessoryPosition position) {
  position_ = position;
  update();
}

void ProgressHUD::setImage(const Ref<gfx::Image>& image) {
  imageView_->setImage(image);
  // accessorySize reads the view's bounds, so the picture view must take the new picture's size
  // before update measures it.
  imageView_->sizeToFit();
  update();
}

// The view keeps the size the caller gave it, and the box is measured from that; if it is resized
// later, update has to be called. Null brings back the indicator or the picture.
void ProgressHUD::setCustomView(const Ref<View>& view) {
  if (customView_) customView_->removeFromSuperview();
  customView_ = view;
  if (view) addSubview(view);
  update();
}

// Sizing and layout both choose through this order, custom view, indicator, then picture, so they
// agree on what is shown. Null means the caption stands alone.
View* ProgressHUD::accessory() const {
  if (customView_) return customView_.get();
  if (activityOn_) return indicator_.get();
  if (imageView_->image()) return imageView_.get();
  return nullptr;
}

Size ProgressHUD::accessorySize() const {
  const View* a = accessory();
  return a ? a->bounds().size : Size{};
}

Size ProgressHUD::captionSize() const {
  // A zero size also drops the gap between accessory and caption.
  if (caption_.isEmpty()) return Size{};
  return captionLabel_->sizeThatFits(Size{kMaximumCaptionWidth, 0});
}

// Ignores the offered size. With a 40 by 40 accessory and a 120 by 20 caption, stacking gives 120
// by 68 inside and 160 by 108 with margins; side by side gives 168 by 40, so 208 by 80, raised to
// 208 by 100.
Size ProgressHUD::sizeThatFits(Size) const {
  const Size a = accessorySize(), c = captionSize();
  const bool both = a.width > 0 && c.width > 0;
  const bool row = position_ == HUDAccessoryPosition::Left || position_ == HUDAccessoryPosition::Right;
  Size inner = row ? Size{a.width + c.width + (both ? kSpacing : 0), std::max(a.height, c.height)}
                   : Size{std::max(a.width, c.width), a.height + c.height + (both ? kSpacing : 0)};
  return Size{std::max(kMinimumSide, inner.width + 2 * kMargin),
              std::max(kMinimumSide, inner.height + 2 * kMargin)};
}

void ProgressHUD::update() {
  // The box keeps its centre while its size follows the content.
  const Point c = center();
  const Size size = sizeThatFits(Size{});
  setBounds(makeRect(0, 0, size.width, size.height));
  setCenter(c);
  // Requested explicitly because a change may leave the size as it was, as when the accessory
  // moves from left to right.
  setNeedsLayout();
}

void ProgressHUD::layoutSubviews() {
  View* a = accessory();
  indicator_->setHidden(a != indicator_.get());
  if (a == indicator_.get()) {
    indicator_->startAnimating();
  } else {
    indicator_->stopAnimating();
  }
  imageView_->setHidden(a != imageView_.get());
  captionLabel_->setHidden(caption_.isEmpty());
  const Size as = accessorySize(), cs = captionSize();
  const bool both = as.width > 0 && cs.width > 0;
  const Rect b = bounds();
  const bool row = position_ == HUDAccessoryPosition::Left || position_ == HUDAccessoryPosition::Right;
  const double gap = both ? kSpacing : 0;
  Rect ar, cr;
  if (row) {
    const double total = as.width + gap + cs.width;
    // The pair is centred as one block. In a box 208 wide with a 40 wide accessory, a gap of 8 and
    // a 120 wide caption, x0 is 20; accessory first puts the caption at 68, caption first puts the
    // accessory at 148.
    const double x0 = b.minX() + (b.width() - total) / 2;
    const bool accessoryFirst = position_ == HUDAccessoryPosition::Left;
    const double ax = accessoryFirst ? x0 : x0 + cs.width + gap;
    const double cx = accessoryFirst ? x0 + as.width + gap : x0;
    ar = makeRect(ax, b.minY() + (b.height() - as.height) / 2, as.width, as.height);
    cr = makeRect(cx, b.minY() + (b.height() - cs.height) / 2, cs.width, cs.height);
  } else {
    const double total = as.height + gap + cs.height;
    const double y0 = b.minY() + (b.height() - total) / 2;
    const bool accessoryFirst = position_ == HUDAccessoryPosition::Top;
    const double ay = accessoryFirst ? y0 : y0 + cs.height + gap;
    const double cy = accessoryFirst ? y0 + as.height + gap : y0;
    ar = makeRect(b.minX() + (b.width() - as.width) / 2, ay, as.width, as.height);
    cr = makeRect(b.minX() + (b.width() - cs.width) / 2, cy, cs.width, cs.height);
  }
  if (a != nullptr) a->setFrame(ar);
  captionLabel_->setFrame(cr);
}

void ProgressHUD::show() {
  cancelDelayedHide();
  // Makes the completion of a hide that is still fading out of date, so it cannot hide the box
  // again.
  ++generation_;
  update();
  if (visible_) return;
  visible_ = true;
  setHidden(false);
  if (auto sup = superview()) sup->bringSubviewToFront(self<View>());
  auto me = self<ProgressHUD>();
  View::animateWithDuration_animations(kFadeDuration, [me] { me->setAlpha(1); });
}

void ProgressHUD::hide() {
  cancelDelayedHide();
  if (!visible_) return;
  // Cleared before the fade, so a second hide during it returns early and the delegate is not told
  // twice.
  visible_ = false;
  // If this hide gets number 2 and a show follows, generation_ becomes 3 and the completion
  // holding 2 does nothing.
  const uint64_t generation = ++generation_;
  Weak<ProgressHUD> weak = self<ProgressHUD>();
  auto me = self<ProgressHUD>();
  View::animateWithDuration_animations_completion(
      kFadeDuration, [me] { me->setAlpha(0); },
      [weak, generation](bool) {
        auto hud = weak.lock();
        // Shown again while fading: it has not disappeared.
        if (!hud || hud->generation_ != generation) return;
        hud->setHidden(true);
        hud->indicator_->stopAnimating();
        // The locked reference keeps the box alive through the call, even if the delegate drops
        // its own.
        if (auto delegate = hud->delegate_.lock()) delegate->hudDidDisappear(*hud);
      });
}

void ProgressHUD::hideAfterDelay(double seconds) {
  cancelDelayedHide();
  Weak<ProgressHUD> weak = self<ProgressHUD>();
  delayedHide_ = MainLoop::main().schedule(seconds, [weak] {
    auto hud = weak.lock();
    if (!hud) return;
    // Cleared first, so that hide does not try to cancel the task that is now running.
    hud->delayedHide_ = 0;
    hud->hide();
  });
}

void ProgressHUD::cancelDelayedHide() {
  // Zero stands for no pending task.
  if (delayedHide_ != 0) MainLoop::main().cancel(delayedHide_);
  delayedHide_ = 0;
}

}  // namespace pf::ui
