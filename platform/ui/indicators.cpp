/*
 * Draws and drives three small indicators: a row of page dots that steps on a tap, a progress bar,
 * and a spinner. The dots and the spinner paint themselves in drawRect from their stored state, so
 * their setters end by asking for a redraw. The progress bar paints nothing and resizes a coloured
 * subview over its own background. The spinner turns by a chain of main loop tasks held in timer_,
 * which runs from startAnimating to stopAnimating and slows down while the spinner cannot be seen.
 */
#include "platform/ui/indicators.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/gfx/bezier_path.h"

namespace pf::ui {

// -- PageControl

bool PageControl::initWithFrame(const Rect& frame) {
  if (!Control::initWithFrame(frame)) return false;
  dotColor_ = gfx::Color::colorWithWhite_alpha(1, 0.2);
  currentColor_ = gfx::Color::whiteColor();
  setContentMode(ContentMode::Redraw);
  return true;
}

void PageControl::update() {
  // Works in both directions, so it also shows the control again: a setHidden(true) made from
  // outside lasts until the next call that ends here.
  setHidden(hidesForSinglePage_ && pages_ <= 1);
  setNeedsDisplay();
}

void PageControl::setNumberOfPages(int pages) {
  pages_ = std::max(0, pages);
  // Going from 5 pages with page 4 current to 2 pages makes page 1 current. The inner max keeps
  // the upper bound at 0 when there are no pages, as std::clamp needs a range that is not
  // reversed.
  current_ = std::clamp(current_, 0, std::max(0, pages_ - 1));
  update();
}

void PageControl::setCurrentPage(int page) {
  current_ = std::clamp(page, 0, std::max(0, pages_ - 1));
  update();
}

void PageControl::setHidesForSinglePage(bool hides) {
  hidesForSinglePage_ = hides;
  update();
}

void PageControl::setPageIndicatorTintColor(const Ref<gfx::Color>& color) {
  if (color) dotColor_ = color;
  setNeedsDisplay();
}

void PageControl::setCurrentPageIndicatorTintColor(const Ref<gfx::Color>& color) {
  if (color) currentColor_ = color;
  setNeedsDisplay();
}

Size PageControl::sizeForNumberOfPages(int pages) const {
  if (pages <= 0) return Size{0, kHeight};
  // Gaps lie between dots, one fewer than the dots; zero pages are answered above, where this
  // would give a negative width.
  return Size{pages * kDotSize + (pages - 1) * kDotSpacing, kHeight};
}

Rect PageControl::dotRectForPage(int page) const {
  const Size row = sizeForNumberOfPages(pages_);
  // Centres the whole row, so a row wider than the bounds starts to the left of them.
  const double x0 = bounds().minX() + (bounds().width() - row.width) / 2;
  return makeRect(x0 + page * (kDotSize + kDotSpacing),
                  bounds().minY() + (bounds().height() - kDotSize) / 2, kDotSize, kDotSize);
}

void PageControl::drawRect(const Rect&) {
  auto context = gfx::getCurrentContext();
  if (!context) return;
  for (int i = 0; i < pages_; ++i) {
    context->setFillColor(i == current_ ? currentColor_ : dotColor_);
    context->fillEllipseInRect(dotRectForPage(i));
  }
}

void PageControl::endTrackingWithTouch_withEvent(const Touch& touch, const Event*) {
  // A touch that ends outside is dropped, and with one page or none there is nowhere to go.
  if (!isTouchInside() || pages_ <= 1) return;
  const Rect dot = dotRectForPage(current_);
  const double x = touch.locationInView(this).x;
  int page = current_;
  // A tap moves one page towards the touched side of the current dot, however far away it lands.
  // On the dot itself, or past the first or last page, the page stays the same and no event is
  // sent.
  if (x > dot.maxX()) page = std::min(current_ + 1, pages_ - 1);
  if (x < dot.minX()) page = std::max(current_ - 1, 0);
  if (page == current_) return;
  setCurrentPage(page);
  // Sent from here and not from setCurrentPage, so changes made by code stay silent.
  sendActionsForControlEvents(ControlEventValueChanged);
}

// -- ProgressView

bool ProgressView::initWithFrame(const Rect& frame) {
  // The height asked for is replaced by kHeight; position and width are kept.
  if (!View::initWithFrame(makeRect(frame.minX(), frame.minY(), frame.width(), kHeight))) {
    return false;
  }
  progressTint_ = gfx::Color::colorWithRed_green_blue_alpha(0, 122 / 255.0, 1, 1);
  trackTint_ = gfx::Color::colorWithWhite_alpha(0.72, 1);
  bar_ = View::viewWithFrame(Rect{});
  addSubview(bar_);
  setBackgroundColor(trackTint_);
  bar_->setBackgroundColor(progressTint_);
  return true;
}

bool ProgressView::initWithProgressViewStyle(ProgressViewStyle style) {
  if (!initWithFrame(Rect{})) return false;
  style_ = style;
  if (style == ProgressViewStyle::Bar) setTrackTintColor(gfx::Color::clearColor());
  return true;
}

void ProgressView::setProgress_animated(double progress, bool animated) {
  // NaN is tested first because std::clamp would let it through and the bar would get a NaN width.
  progress_ = std::isnan(progress) ? 0 : std::clamp(progress, 0.0, 1.0);
  if (animated) {
    // Lays out directly, so that the bar's new frame is set inside the animation block; a layout
    // left for later would fall outside it and jump.
    View::animateWithDuration_animations(0.25, [this] { layoutSubviews(); });
  } else {
    setNeedsLayout();
  }
}

void ProgressView::setProgressTintColor(const Ref<gfx::Color>& color) {
  // A null color keeps the present one.
  if (color) progressTint_ = color;
  bar_->setBackgroundColor(progressTint_);
}

void ProgressView::setTrackTintColor(const Ref<gfx::Color>& color) {
  if (color) trackTint_ = color;
  setBackgroundColor(trackTint_);
}

void ProgressView::layoutSubviews() {
  bar_->setFrame(makeRect(0, 0, bounds().width() * progress_, bounds().height()));
}

// -- ActivityIndicatorView

bool ActivityIndicatorView::initWithFrame(const Rect& frame) {
  if (!View::initWithFrame(frame)) return false;
  color_ = gfx::Color::whiteColor();
  setUserInteractionEnabled(false);
  setContentMode(ContentMode::Redraw);
  setHidden(true);
  return true;
}

bool ActivityIndicatorView::initWithActivityIndicatorStyle(ActivityIndicatorViewStyle style) {
  if (!initWithFrame(Rect{})) return false;
  setActivityIndicatorViewStyle(style);
  return true;
}

ActivityIndicatorView::~ActivityIndicatorView() {
  if (timer_ != 0) MainLoop::main().cancel(timer_);
}

void ActivityIndicatorView::setActivityIndicatorViewStyle(ActivityIndicatorViewStyle style) {
  style_ = style;
  const double side = style == ActivityIndicatorViewStyle::WhiteLarge ? 37 : 20;
  // The centre is saved and put back so that a change between 20 and 37 points grows the spinner
  // about its middle.
  const Point c = center();
  setBounds(makeRect(0, 0, side, side));
  setCenter(c);
  // Choosing a style overwrites the colour, so setColor has to come after it.
  color_ = style == ActivityIndicatorViewStyle::Gray ? gfx::Color::colorWithWhite_alpha(0.5, 1)
                                                     : gfx::Color::whiteColor();
  setNeedsDisplay();
}

void ActivityIndicatorView::setColor(const Ref<gfx::Color>& color) {
  if (color) color_ = color;
  setNeedsDisplay();
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides) {
  hidesWhenStopped_ = hides;
  // While spinning, the setting is just stored and takes effect in stopAnimating.
  if (!animating_) setHidden(hides);
}

void ActivityIndicatorView::startAnimating() {
  // Comes before the check so that a spinner hidden while running is shown again. The check then
  // prevents a second chain of tasks.
  setHidden(false);
  if (animating_) return;
  animating_ = true;
  tick();
}

namespace {

// How often a spinner nobody can see (out of every window, or under a
// hidden view: a box taken away, a screen covered) looks whether it shows
// again. It turns no spoke meanwhile, so a still application is not kept
// drawing and waking twelve times a second for it.
constexpr double kUnseenStepSeconds = 1.0;

// Goes by the window and the hidden flags up to the root; a view that is transparent or covered by
// another still counts as seen.
bool seen(const View& view) {
  if (!view.window()) return false;
  for (const View* v = &view; v != nullptr; v = v->superview()) {
    if (v->isHidden()) return false;
  }
  return true;
}

}  // namespace

void ActivityIndicatorView::tick() {
  Weak<ActivityIndicatorView> weak = self<ActivityIndicatorView>();
  // The delay is fixed when the task is scheduled, so a spinner that has just come back into view
  // may wait up to a second for its next step. Visibility is asked again when the task runs, since
  // it may have changed meanwhile.
  timer_ = MainLoop::main().schedule(seen(*this) ? kStepSeconds : kUnseenStepSeconds, [weak] {
    auto view = weak.lock();
    if (!view || !view->animating_) return;
    if (seen(*view)) {
      view->step_ = (view->step_ + 1) % 12;
      view->setNeedsDisplay();
    }
    view->tick();
  });
}

void ActivityIndicatorView::stopAnimating() {
  // Runs in full even when nothing is spinning, so calling it twice does no harm and still applies
  // hidesWhenStopped_.
  animating_ = false;
  if (timer_ != 0) MainLoop::main().cancel(timer_);
  timer_ = 0;
  if (hidesWhenStopped_) setHidden(true);
}

Size ActivityIndicatorView::sizeThatFits(Size) const {
  // Must agree with the sides chosen in setActivityIndicatorViewStyle.
  const double side = style_ == ActivityIndicatorViewStyle::WhiteLarge ? 37 : 20;
  return Size{side, side};
}

void ActivityIndicatorView::drawRect(const Rect&) {
  auto context = gfx::getCurrentContext();
  if (!context) return;
  const Rect b = bounds();
  const double radius = std::min(b.width(), b.height()) / 2;
  const Point c{b.minX() + b.width() / 2, b.minY() + b.height() / 2};
  for (int i = 0; i < 12; ++i) {
    // Subtracting a quarter turn puts spoke 0 at the top.
    const double angle = 2 * std::numbers::pi * i / 12 - std::numbers::pi / 2;
    // Adding 12 keeps the remainder from going negative. With step_ at 3, spoke 3 has age 0 and
    // spoke 2 age 1, while spoke 4 has (3 - 4 + 12) % 12 = 11 and is the faintest, at 1 - 11 / 14,
    // about 0.21 of the alpha.
    const int age = (step_ - i + 12) % 12;  // 0: the brightest spoke
    context->setStrokeColor(gfx::Color::colorWithRed_green_blue_alpha(
        color_->red(), color_->green(), color_->blue(), color_->alpha() * (1 - age / 14.0)));
    auto spoke = gfx::BezierPath::bezierPath();
    // A side of 37 gives 18.5 / 6, about 3.1; a side of 20 gives 1.7, which is raised to 2.
    spoke->setLineWidth(std::max(2.0, radius / 6));
    spoke->setLineCapStyle(gfx::LineCap::Round);
    spoke->moveToPoint(Point{c.x + std::cos(angle) * radius * 0.45, c.y + std::sin(angle) * radius * 0.45});
    spoke->addLineToPoint(Point{c.x + std::cos(angle) * radius * 0.9, c.y + std::sin(angle) * radius * 0.9});
    context->strokePath(*spoke);
  }
}

}  // namespace pf::ui
