/*
 * Draws a reading progress ring with a white disc in the middle that shows the percentage, a
 * message and, for some finished books, a button. The progress is held by the fan layer; drawing
 * paints the ring for the value of the layer it is given and then reports that value to the
 * delegate on the main queue. The view is its own delegate, so the percentage follows the frames
 * drawn during a sweep, and reaching 1 starts the closing animation. playAnimation() sweeps to the
 * stored progress, so setProgress() has to come first.
 */
#include "personal/qv_trace_circle_progress_view.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "platform/core/format.h"
#include "platform/gfx/bezier_path.h"
#include "platform/runtime/dispatch_queue.h"
#include "platform/ui/animation.h"
#include "ui/qv_text_colors.h"

using pf::makeRect;
using pf::gfx::Color;

namespace {

// The part of the turn still shown in the gradient at 0, so that the ring
// never looks empty.
constexpr double kSliver = 1.0 / 1000;

pf::Ref<Color> blue() { return Color::colorWithHex(QVTraceCircleProgressView::kGradientTop); }

// NaN and anything below 0 count as 0, anything above 1 as 1.
float clampProgress(float progress) { return progress >= 0 ? std::min(progress, 1.0f) : 0.0f; }

pf::Ref<pf::ui::Label> makeLabel(const pf::Rect& frame, double fontSize, const pf::Ref<Color>& color,
                                 pf::gfx::TextAlignment alignment) {
  auto label = pf::ui::Label::labelWithFrame(frame);
  label->setTextColor(color);
  label->setFont(QVFont::systemFontOfSize(fontSize));
  label->setTextAlignment(alignment);
  label->setBackgroundColor(Color::clearColor());
  return label;
}

}  // namespace

// An empty or negative width or height replaces both sides with kDefaultSide, so a frame of 200 by
// 0 loses its width as well. The subviews are sized from the bounds, so they are built last, after
// the base class has taken the frame.
bool QVTraceCircleProgressView::initWithFrame(const pf::Rect& frame) {
  pf::Rect r = frame;
  if (r.width() <= 0 || r.height() <= 0) r.size = pf::Size{kDefaultSide, kDefaultSide};
  if (!View::initWithFrame(r)) return false;
  fan().setProgress(0);
  // The reference is weak (it is locked before use), so a view that is its own delegate does not
  // keep itself alive.
  delegate_ = self<QVTraceCircleProgressView>();
  setBackgroundColor(Color::clearColor());
  layer()->setMasksToBounds(true);
  _initSubviews();
  return true;
}

// Views are created once, but the position changes at the end run on each call, so a second call
// would lift the two labels by another 4 points. Order matters too: the sign is placed from the
// percentage label's frame, and the message from that label's final one.
void QVTraceCircleProgressView::_initSubviews() {
  const double w = bounds().width();
  const double h = bounds().height();
  if (!whiteCap_) {
    // Leaves 30 points free on each side for the ring. A 200-point view gets a 140-point disc with
    // a corner radius of 70, a full circle as long as the view is square.
    whiteCap_ = pf::ui::View::viewWithFrame(makeRect(0, 0, w - 60, h - 60));
    whiteCap_->setBackgroundColor(Color::whiteColor());
    auto capLayer = whiteCap_->layer();
    capLayer->setShadowColor(Color::colorWithWhite_alpha(0.5, 1));
    capLayer->setShadowOffset(pf::Size{0, 0});
    capLayer->setShadowOpacity(1.0);
    capLayer->setCornerRadius(whiteCap_->bounds().width() / 2);
    addSubview(whiteCap_);
    whiteCap_->setCenter(pf::Point{w / 2, h / 2});
  }
  const double capW = whiteCap_->bounds().width();
  const double capH = whiteCap_->bounds().height();
  if (!messageLabel_) {
    messageLabel_ = makeLabel(makeRect(0, 0, 100, 24), 12, QVColorFromHexString(std::string("#323232")),
                              pf::gfx::TextAlignment::Center);
    // Just the horizontal place is settled here; the vertical one is set at the end, once the
    // percentage label has its final position.
    messageLabel_->setCenter(pf::Point{capW / 2, messageLabel_->center().y});
    whiteCap_->addSubview(messageLabel_);
  }
  if (!writeButton_) {
    writeButton_ = QVBorderButton::buttonWithFrame(makeRect(0, 0, 90, 30));
    writeButton_->setBorderColor(Color::colorWithHex(kQVBadgeRedHex));
    writeButton_->setInnerColor(Color::colorWithHex(kQVBadgeRedHex));
    writeButton_->setCenter(pf::Point{capW / 2, capH / 2});
    // Invisible until finish() decides whether this book gets the button.
    writeButton_->setAlpha(0);
    writeButton_->setTitle_forState(kWriteTitle, pf::ui::ControlStateNormal);
    writeButton_->setTitleColor_forState(Color::whiteColor(), pf::ui::ControlStateNormal);
    writeButton_->addTarget_action_forControlEvents(self(), pf::ui::Action(&QVTraceCircleProgressView::_handleWriteButton),
                                                    pf::ui::ControlEventTouchUpInside);
    whiteCap_->addSubview(writeButton_);
  }
  if (!percentageLabel_) {
    percentageLabel_ = makeLabel(makeRect(0, 0, 90, 40), 45, blue(), pf::gfx::TextAlignment::Right);
    // With a width of 90 and a centre 25 left of the middle, the label ends 20 points right of it.
    // The text is right-aligned, so one to three digits all end next to the percent sign, which
    // starts at that edge.
    percentageLabel_->setCenter(pf::Point{capW / 2 - 25, capH / 2});
    whiteCap_->addSubview(percentageLabel_);
  }
  if (!signLabel_) {
    const pf::Rect pct = percentageLabel_->frame();
    signLabel_ = makeLabel(makeRect(pct.maxX(), pct.maxY() - 20, 20, 20), 15, blue(), pf::gfx::TextAlignment::Left);
    signLabel_->setText("%");
    whiteCap_->addSubview(signLabel_);
  }
  whiteCap_->setCenter(pf::Point{w / 2, h / 2});
  for (const auto& label : {percentageLabel_, signLabel_}) {
    pf::Rect r = label->frame();
    r.origin.y -= 4;
    label->setFrame(r);
  }
  pf::Rect message = messageLabel_->frame();
  // In a 140-point disc the percentage label spans 50 to 90, after the lift 46 to 86, and the
  // message starts at 93.
  message.origin.y = percentageLabel_->frame().maxY() + 7;
  messageLabel_->setFrame(message);
}

// Recentres the view in its parent on each layout, so a centre set from outside lasts until the
// next pass. setProgress() calls this directly as well. The clipping set in initWithFrame ends
// here.
void QVTraceCircleProgressView::layoutSubviews() {
  View::layoutSubviews();
  if (auto parent = superview()) {
    const pf::Rect b = parent->bounds();
    setCenter(pf::Point{b.minX() + b.width() / 2, b.minY() + b.height() / 2});
  }
  layer()->setMasksToBounds(false);
}

// The stored value, not the one a running sweep has reached.
float QVTraceCircleProgressView::progress() const { return float(fan().progress()); }

// Below 1 the message is left as it was. finish() is not called from here; it follows when a drawn
// frame reports 1.
void QVTraceCircleProgressView::setProgress(float progress) {
  layoutSubviews();
  const float value = clampProgress(progress);
  fan().setProgress(value);
  if (value >= 1) setMessage(kFinishedMessage);
}

void QVTraceCircleProgressView::playAnimation() {
  playAnimationTo(progress());
  // Set as the sweep starts, so for a finished book the closing message already stands while the
  // percentage is still counting up.
  setMessage(progress() >= 1 ? kFinishedMessage : kReadingMessage);
}

// Sweeps from 0 whatever was shown before and leaves the stored progress untouched. The key path
// also serves as the animation's key, so a new sweep replaces a running one instead of adding to
// it.
void QVTraceCircleProgressView::playAnimationTo(float progress) {
  auto animation = pf::ui::BasicAnimation::animationWithKeyPath(kProgressAnimationKey);
  animation->setFromValue(pf::ui::AnimationValue(0.0));
  animation->setToValue(pf::ui::AnimationValue(double(clampProgress(progress))));
  animation->setDuration(kSweepDuration);
  animation->setTimingFunction(pf::ui::MediaTimingFunction::functionWithName(pf::ui::TimingFunctionName::EaseInEaseOut));
  layer()->addAnimation_forKey(animation, kProgressAnimationKey);
}

std::string QVTraceCircleProgressView::percentageText(float progress) {
  const float x = clampProgress(progress);
  // Multiplied in single precision: 0.07f * 100 is 7 there, a little over 7
  // in double, which would round up to 8.
  const float scaled = x * 100.0f;
  const float shown = x == 0 ? 1.0f : std::ceil(scaled);
  return shown < 10 ? pf::format("0%.0f", double(shown)) : pf::format("%.0f", double(shown));
}

// Runs after each drawn frame, so it may see 1 several times; finish() sets fixed end values and
// can be repeated.
void QVTraceCircleProgressView::animatingProgress(float progress) {
  const float x = clampProgress(progress);
  percentageLabel_->setText(percentageText(x));
  if (x >= 1) finish();
}

// The button is offered for a book with type 1 and imported 0. In the other cases, no book
// included, the message moves to the middle of the disc.
void QVTraceCircleProgressView::finish() {
  const bool bought = book_ && book_->type() == 1;
  const bool offersReview = bought && book_->imported() == 0;
  // Hides the button at once, before the animation, unless the book has type 1 and is not a text
  // import. For a text import that does get the button, the fade therefore starts from 0.
  if (!(bought && book_->importType() != QVEBook::kImportTypeTxt)) writeButton_->setAlpha(0);
  pf::Weak<QVTraceCircleProgressView> weak = self<QVTraceCircleProgressView>();
  pf::ui::View::animateWithDuration_animations(kFinishDuration, [weak, offersReview] {
    auto me = weak.lock();
    if (!me) return;
    me->percentageLabel_->setAlpha(0);
    me->signLabel_->setAlpha(0);
    const pf::Rect cap = me->whiteCap_->bounds();
    if (offersReview) {
      me->writeButton_->setAlpha(1);
      me->messageLabel_->setAlpha(1);
      pf::Rect r = me->messageLabel_->frame();
      r.origin.x = cap.width() / 2 - r.width() / 2;
      // The 30-point button is centred in the disc, so its lower edge is 15 below the middle and
      // the message starts 20 below it.
      r.origin.y = me->writeButton_->frame().maxY() + 5;
      me->messageLabel_->setFrame(r);
    } else {
      me->writeButton_->setAlpha(0);
      me->messageLabel_->setCenter(pf::Point{cap.width() / 2, cap.height() / 2});
    }
  });
}

void QVTraceCircleProgressView::setMessage(const pf::String& message) { messageLabel_->setText(message); }

// Draws a red vertical and a red horizontal line through the point, across the whole bounds. It
// needs a current graphics context and does nothing without one.
void QVTraceCircleProgressView::drawCrossLines(pf::Point point) {
  auto context = pf::gfx::getCurrentContext();
  if (!context) return;
  context->setStrokeColor(Color::colorWithHex(0xFF0000));
  context->setLineWidth(1);
  auto path = pf::gfx::BezierPath::bezierPath();
  path->moveToPoint(pf::Point{point.x, 0});
  path->addLineToPoint(pf::Point{point.x, bounds().height()});
  path->moveToPoint(pf::Point{0, point.y});
  path->addLineToPoint(pf::Point{bounds().width(), point.y});
  context->strokePath(*path);
}

void QVTraceCircleProgressView::drawRect(const pf::Rect&) {
  if (auto context = pf::gfx::getCurrentContext()) drawLayer_inContext(fan(), *context);
}

// Takes the progress from the layer passed in and not from fan(), so a frame within a sweep is
// drawn with that frame's value. The clip must be undone before returning, hence the saved state.
// The white disc covers the middle, which leaves a ring of the full circle painted here.
void QVTraceCircleProgressView::drawLayer_inContext(const FanAnimationLayer& layer, pf::gfx::Context& context) {
  const double w = bounds().width();
  const double h = bounds().height();
  const float p = clampProgress(float(layer.progress()));
  context.saveGState();
  context.clipToPath(*pf::gfx::BezierPath::bezierPathWithRoundedRect_cornerRadius(
      makeRect(2, 2, w - 4, h - 4), w / 2 - 1));
  auto gradient = pf::gfx::Gradient::gradientWithColors_locations({blue(), Color::colorWithHex(kGradientBottom)}, {0, 1});
  context.drawLinearGradient(gradient, pf::Point{w / 2, 0}, pf::Point{w / 2, h}, pf::gfx::GradientDrawsAfterEndLocation);
  // The unread part, clockwise from twelve o'clock on the screen; what is
  // left of the turn shows the gradient counter-clockwise from there.
  const double unread = p <= 0 ? 1 - kSliver : 1 - double(p);
  if (unread > 0) {
    const pf::Point center{w / 2, h / 2};
    const double start = -std::numbers::pi / 2;
    auto slice = pf::gfx::BezierPath::bezierPath();
    slice->moveToPoint(center);
    slice->addArcWithCenter_radius_startAngle_endAngle_clockwise(center, w / 2, start,
                                                                 start + 2 * std::numbers::pi * unread, true);
    slice->closePath();
    context.setFillColor(Color::colorWithHex(kUnread));
    context.fillPath(*slice);
  }
  context.restoreGState();
  if (auto delegate = delegate_.lock()) {
    pf::Weak<QVTraceCircleProgressViewDelegate> weak = delegate;
    // Put off to the main queue so that label changes and finish() do not run in the middle of
    // drawing. The value is copied, so each report carries its own frame's progress, and the weak
    // reference drops the report if the delegate is gone by then.
    pf::DispatchQueue::main()->async([weak, p] {
      if (auto d = weak.lock()) d->animatingProgress(p);
    });
  }
}
