/*
 * Shows a content view in a bubble whose arrow points at an anchor rectangle, above a window-sized
 * view that catches taps beside it. Presenting, and resizing or retheming while visible, run
 * through place(), which picks a side, computes the geometry in window coordinates and hands it to
 * the bubble for drawing. A dismissal gives up overlay_ and bubble_, and the next place() builds
 * new ones. A tap outside travels from the overlay to outsideTapped(), which asks the delegate
 * before it dismisses and tells it afterwards.
 */
#include "platform/ui/popover.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/bezier_path.h"
#include "platform/gfx/context.h"

namespace pf::ui {

namespace {

// Catches touches outside the bubble.
class PopoverOverlay : public View {
 public:
  std::string className() const override { return "PopoverOverlay"; }
  void touchesEnded_withEvent(const std::vector<Touch>&, const Event&) override {
    if (auto p = popover.lock()) p->outsideTapped();
  }
  // Weak, because the controller owns the overlay and a strong reference back would keep both
  // alive.
  Weak<PopoverController> popover;
};

// The bubble: body, arrow, border and shadow, with room around for the
// shadow.
class PopoverBubble : public View {
 public:
  std::string className() const override { return "PopoverBubble"; }
  void drawRect(const Rect&) override {
    auto context = gfx::getCurrentContext();
    if (!context) return;
    const auto path = outline();
    context->saveGState();
    // The shadow is set inside a saved state, so it falls from this solid fill only and not from
    // the gradient or the border painted later.
    if (theme.outerShadowColor && theme.outerShadowBlurRadius > 0) {
      context->setShadow_blur_color(theme.outerShadowOffset, theme.outerShadowBlurRadius,
                                    theme.outerShadowColor);
    }
    context->setFillColor(theme.fillBottomColor ? theme.fillBottomColor : gfx::Color::whiteColor());
    context->fillPath(*path);
    context->restoreGState();
    if (theme.fillTopColor && theme.fillBottomColor) {
      context->saveGState();
      context->clipToPath(*path);
      const auto gradient = gfx::Gradient::gradientWithColors_locations(
          {theme.fillTopColor, theme.fillBottomColor}, {0, 1});
      context->drawLinearGradient(gradient, Point{0, body.minY()}, Point{0, body.maxY()}, 0);
      context->restoreGState();
    }
    if (theme.borderColor && theme.borderWidth > 0) {
      path->setLineWidth(theme.borderWidth);
      context->setStrokeColor(theme.borderColor);
      context->strokePath(*path);
    }
  }
  Ref<gfx::BezierPath> outline() const {
    // The rounded body, then the arrow drawn over its edge.
    auto path = gfx::BezierPath::bezierPathWithRoundedRect_cornerRadius(body, theme.cornerRadius);
    const double half = theme.arrowBase / 2;
    auto arrowPath = gfx::BezierPath::bezierPath();
    switch (direction) {
      case PopoverArrowDirectionUp:
        // The arrow's base lies 1 inside the body, so the two shapes overlap instead of merely
        // touching. With tip.x 50 and an arrowBase of 20 it runs from x 40 to 60.
        arrowPath->moveToPoint(Point{tip.x - half, body.minY() + 1});
        arrowPath->addLineToPoint(tip);
        arrowPath->addLineToPoint(Point{tip.x + half, body.minY() + 1});
        break;
      case PopoverArrowDirectionDown:
        arrowPath->moveToPoint(Point{tip.x - half, body.maxY() - 1});
        arrowPath->addLineToPoint(tip);
        arrowPath->addLineToPoint(Point{tip.x + half, body.maxY() - 1});
        break;
      case PopoverArrowDirectionLeft:
        arrowPath->moveToPoint(Point{body.minX() + 1, tip.y - half});
        arrowPath->addLineToPoint(tip);
        arrowPath->addLineToPoint(Point{body.minX() + 1, tip.y + half});
        break;
      case PopoverArrowDirectionRight:
        arrowPath->moveToPoint(Point{body.maxX() - 1, tip.y - half});
        arrowPath->addLineToPoint(tip);
        arrowPath->addLineToPoint(Point{body.maxX() - 1, tip.y + half});
        break;
      default:
        break;
    }
    arrowPath->closePath();
    path->appendPath(arrowPath);
    return path;
  }
  PopoverTheme theme;
  // body and tip are in the bubble view's own coordinates, shadow room included; place() sets them
  // together with the theme and direction.
  Rect body;
  Point tip;
  PopoverArrowDirection direction = PopoverArrowDirectionUp;
};

}  // namespace

PopoverTheme PopoverTheme::flatTheme() {
  PopoverTheme t;
  t.fillTopColor = gfx::Color::whiteColor();
  t.fillBottomColor = gfx::Color::whiteColor();
  t.borderColor = gfx::Color::colorWithWhite_alpha(0.75, 1);
  t.borderWidth = 1;
  t.cornerRadius = 5;
  return t;
}

bool PopoverController::initWithContentView(const Ref<View>& view) {
  if (!view) return false;
  content_ = view;
  contentSize_ = view->bounds().size;
  return true;
}

bool PopoverController::initWithContentController(const Ref<RootController>& controller) {
  if (!controller) return false;
  controller_ = controller;
  return true;
}

PopoverController::~PopoverController() {
  // The superviews hold these views too, so letting go of the members alone would leave them on
  // screen.
  if (overlay_) overlay_->removeFromSuperview();
  if (bubble_) bubble_->removeFromSuperview();
}

Ref<View> PopoverController::contentView() const {
  if (content_) return content_;
  return controller_ ? controller_->view() : nullptr;
}

void PopoverController::setContentSize(Size size) {
  contentSize_ = Size{std::max(0.0, size.width), std::max(0.0, size.height)};
  if (visible_) place();
}

void PopoverController::setTheme(const PopoverTheme& theme) {
  theme_ = theme;
  if (visible_) place();
}

void PopoverController::presentPopoverFromRect_inView_permittedArrowDirections_animated(
    const Rect& rect, const Ref<View>& view, unsigned directions, bool animated) {
  if (!view || !view->window()) return;
  anchorView_ = view;
  anchorRect_ = rect;
  // A mask without a known direction means any direction; place() needs at least one permitted
  // option, since it reads the chosen one unchecked.
  permitted_ = (directions & PopoverArrowDirectionAny) != 0 ? directions : PopoverArrowDirectionAny;
  const bool wasVisible = visible_;
  // Set before place(), whose own dismissal does nothing while this is false.
  visible_ = true;
  place();
  if (animated && !wasVisible) {
    bubble_->setAlpha(0);
    auto bubble = bubble_;
    View::animateWithDuration_animations(kAnimationDuration, [bubble] { bubble->setAlpha(1); });
  }
}

void PopoverController::dismissPopoverAnimated(bool animated) {
  if (!visible_) return;
  visible_ = false;
  arrow_ = PopoverArrowDirectionNone;
  auto overlay = overlay_;
  auto bubble = bubble_;
  // The members are cleared before the fade, which keeps its bubble alive through the captured
  // reference. Presenting again during the fade therefore builds a new bubble and leaves the old
  // one to finish.
  overlay_ = nullptr;
  bubble_ = nullptr;
  if (overlay) overlay->removeFromSuperview();
  if (!bubble) return;
  if (!animated) {
    bubble->removeFromSuperview();
    return;
  }
  View::animateWithDuration_animations_completion(
      kAnimationDuration, [bubble] { bubble->setAlpha(0); },
      [bubble](bool) { bubble->removeFromSuperview(); });
}

void PopoverController::outsideTapped() {
  if (!visible_) return;
  // The delegate may drop the last outside reference to this controller during its calls; keep
  // holds it until the method ends.
  const Ref<Object> keep = self();
  auto delegate = delegate_.lock();
  // A delegate that gives no answer counts as agreeing.
  if (delegate && !delegate->popoverControllerShouldDismissPopover(*this).value_or(true)) return;
  dismissPopoverAnimated(true);
  if (delegate) delegate->popoverControllerDidDismissPopover(*this);
}

void PopoverController::place() {
  auto view = anchorView_.lock();
  auto window = view ? view->window() : nullptr;
  auto content = contentView();
  // Reached, for example, when the size or theme changes after the anchor has left its window. The
  // popover then goes at once, without a word to the delegate.
  if (!window || !content) {
    dismissPopoverAnimated(false);
    return;
  }
  const Rect w = window->bounds();
  const Rect t = view->convertRect_toView(anchorRect_, nullptr);
  const double a = theme_.arrowHeight, m = kScreenMargin;
  const EdgeInsets& in = theme_.contentInsets;
  const double bodyW = contentSize_.width + in.left + in.right;
  const double bodyH = contentSize_.height + in.top + in.bottom;
  const double midX = t.minX() + t.width() / 2, midY = t.minY() + t.height() / 2;

  struct Option {
    PopoverArrowDirection d;
    double room, needed;
  };
  // Order is preference: above the anchor (arrow down), below, right of it, then left. With an
  // anchor from y 100 to 140 in a window 480 high, a margin of 10 and 135 needed, above has 90 and
  // fails, below has 330 and is taken.
  const Option options[] = {
      {PopoverArrowDirectionDown, t.minY() - (w.minY() + m), bodyH + a},
      {PopoverArrowDirectionUp, w.maxY() - m - t.maxY(), bodyH + a},
      {PopoverArrowDirectionLeft, w.maxX() - m - t.maxX(), bodyW + a},
      {PopoverArrowDirectionRight, t.minX() - (w.minX() + m), bodyW + a},
  };
  const Option* chosen = nullptr;
  for (const auto& o : options) {
    if ((permitted_ & o.d) != 0 && o.room >= o.needed) {
      chosen = &o;
      break;
    }
  }
  // Nothing fits, so the permitted side with the most room wins, the earlier one on a tie. The
  // bubble may then run past the window on that side, as only the other axis is clamped.
  if (chosen == nullptr) {
    for (const auto& o : options) {
      if ((permitted_ & o.d) != 0 && (!chosen || o.room > chosen->room)) chosen = &o;
    }
  }
  arrow_ = chosen->d;
  auto clampX = [&](double x, double width) {
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires; a body too wide for the window starts at the margin and overruns the far side.
    return std::clamp(x, w.minX() + m, std::max(w.minX() + m, w.maxX() - m - width));
  };
  auto clampY = [&](double y, double height) {
    return std::clamp(y, w.minY() + m, std::max(w.minY() + m, w.maxY() - m - height));
  };
  Rect frame, body;
  Point tip;
  switch (arrow_) {
    case PopoverArrowDirectionUp:
      // frame covers body and arrow in window coordinates; body and tip are relative to it.
      frame = makeRect(clampX(midX - bodyW / 2, bodyW), t.maxY(), bodyW, bodyH + a);
      body = makeRect(0, a, bodyW, bodyH);
      tip = Point{midX - frame.minX(), 0};
      break;
    case PopoverArrowDirectionDown:
      frame = makeRect(clampX(midX - bodyW / 2, bodyW), t.minY() - bodyH - a, bodyW, bodyH + a);
      body = makeRect(0, 0, bodyW, bodyH);
      tip = Point{midX - frame.minX(), frame.height()};
      break;
    case PopoverArrowDirectionLeft:
      frame = makeRect(t.maxX(), clampY(midY - bodyH / 2, bodyH), bodyW + a, bodyH);
      body = makeRect(a, 0, bodyW, bodyH);
      tip = Point{0, midY - frame.minY()};
      break;
    default:
      frame = makeRect(t.minX() - bodyW - a, clampY(midY - bodyH / 2, bodyH), bodyW + a, bodyH);
      body = makeRect(0, 0, bodyW, bodyH);
      tip = Point{frame.width(), midY - frame.minY()};
      break;
  }
  // The arrow stays on the body's edge, clear of its rounded corners.
  const double edge = theme_.cornerRadius + theme_.arrowBase / 2;
  if (arrow_ == PopoverArrowDirectionUp || arrow_ == PopoverArrowDirectionDown) {
    // With a window 320 wide, a margin of 10, a body of 100 and the anchor's middle at 300, the
    // frame starts at 210 and the tip at 90. A corner radius of 5 and an arrowBase of 20 give an
    // edge of 15, so the tip moves to 85.
    tip.x = std::clamp(tip.x, edge, std::max(edge, frame.width() - edge));
  } else {
    tip.y = std::clamp(tip.y, edge, std::max(edge, frame.height() - edge));
  }
  bubbleFrame_ = frame;

  if (!overlay_) {
    auto overlay = make<PopoverOverlay>(&View::initWithFrame, w);
    overlay->popover = self<PopoverController>();
    overlay_ = overlay;
  }
  overlay_->setFrame(w);
  auto bubble = std::dynamic_pointer_cast<PopoverBubble>(bubble_);
  if (!bubble) {
    bubble = make<PopoverBubble>(&View::initWithFrame, Rect{});
    bubble->setContentMode(ContentMode::Redraw);
    bubble_ = bubble;
  }
  // Room around the bubble for its shadow.
  const double s = theme_.outerShadowColor
                       ? std::ceil(theme_.outerShadowBlurRadius +
                                   std::max(std::abs(theme_.outerShadowOffset.width),
                                            std::abs(theme_.outerShadowOffset.height)))
                       : 0;
  bubble->theme = theme_;
  // The view grows by s on every side while its contents shift by s, so the body stays where frame
  // put it. A blur of 8 with an offset of 3 down gives 11.
  bubble->body = makeRect(body.minX() + s, body.minY() + s, body.width(), body.height());
  bubble->tip = Point{tip.x + s, tip.y + s};
  bubble->direction = arrow_;
  bubble->setFrame(makeRect(frame.minX() - s, frame.minY() - s, frame.width() + 2 * s,
                            frame.height() + 2 * s));
  // A new theme or arrow direction can leave the size unchanged, so the redraw is asked for
  // explicitly.
  bubble->setNeedsDisplay();
  content->setFrame(makeRect(bubble->body.minX() + in.left, bubble->body.minY() + in.top,
                             contentSize_.width, contentSize_.height));
  if (content->superview() != bubble.get()) bubble->addSubview(content);
  // The overlay goes in first, so the bubble lies above it and taps on the content do not count as
  // outside.
  window->addSubview(overlay_);
  window->addSubview(bubble_);
}

}  // namespace pf::ui
