/*
 * Draws a band past one edge of a scroll view that asks for a refresh when pulled, and the ring it
 * can show. Changes of contentOffset drive offsetChanged, which goes from Normal to Ready when a
 * drag passes the threshold and starts Loading once the drag ends; setState turns each state into
 * text, arrow or ring, inset and time-out. finishedLoading or the time-out ends Loading through
 * dismiss, which returns to Normal. The owner has to call finishedLoading when its data is in, and
 * refreshLastUpdatedDate to fill the second label.
 */
#include "ui/qv_edge_pull_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "foundation/qv_functions.h"
#include "platform/gfx/bezier_path.h"
#include "platform/gfx/context.h"
#include "platform/gfx/font.h"
#include "platform/system/date_formatter.h"
#include "platform/ui/animation.h"
#include "ui/qv_pull_table_view.h"

namespace {

using pf::makeRect;
constexpr double kPi = std::numbers::pi;

}  // namespace

// -- QVRingProgressView

bool QVRingProgressView::initWithFrame(const pf::Rect& frame) {
  return initWithFrame_backColor_progressColor_lineWidth(frame, pf::gfx::Color::colorWithWhite_alpha(236 / 255.0, 1),
                                                         QVColorFromHexString(std::string("#01ae8b")), 3);
}

bool QVRingProgressView::initWithFrame_backColor_progressColor_lineWidth(const pf::Rect& frame,
                                                                         const pf::Ref<pf::gfx::Color>& back,
                                                                         const pf::Ref<pf::gfx::Color>& progress,
                                                                         double lineWidth) {
  if (!View::initWithFrame(frame)) return false;
  setBackgroundColor(pf::gfx::Color::clearColor());
  backColor_ = back;
  progressColor_ = progress;
  lineWidth_ = lineWidth;
  return true;
}

void QVRingProgressView::setBackColor(const pf::Ref<pf::gfx::Color>& color) {
  backColor_ = color;
  setNeedsDisplay();
}
void QVRingProgressView::setProgressColor(const pf::Ref<pf::gfx::Color>& color) {
  progressColor_ = color;
  setNeedsDisplay();
}
void QVRingProgressView::setLineWidth(double width) {
  lineWidth_ = width;
  setNeedsDisplay();
}

void QVRingProgressView::updateProgressCircle(double progress) {
  // NaN needs its own test: std::clamp would hand it back unchanged, and drawRect would then build
  // an arc with a NaN angle. Other values are held to 0 to 1.
  progress_ = std::isnan(progress) ? 0 : std::clamp(progress, 0.0, 1.0);
  setNeedsDisplay();
}

// Shows a quarter of the circle and turns the whole layer, so drawRect is not needed for each step
// of the spin.
void QVRingProgressView::play() {
  updateProgressCircle(0.25);
  auto spin = pf::ui::BasicAnimation::animationWithKeyPath("transform.rotation.z");
  spin->setToValue(kPi);
  spin->setDuration(kHalfTurnSeconds);
  // Each repeat goes on from where the last one ended. Without this the arc would jump back half a
  // turn after every half turn.
  spin->setCumulative(true);
  spin->setRepeatCount(pf::ui::Animation::kForever);
  layer()->addAnimation_forKey(spin, kRotationKey);
}

// Stops the spin but leaves the arc as long as it was; revert also empties it.
void QVRingProgressView::pause() { layer()->removeAnimationForKey(kRotationKey); }

void QVRingProgressView::revert() {
  updateProgressCircle(0);
  pause();
}

// The layer's own animation is the only record of the spin, so there is no flag to keep in step
// with play and pause.
bool QVRingProgressView::isRotating() const { return layer()->animationForKey(kRotationKey) != nullptr; }

void QVRingProgressView::drawRect(const pf::Rect&) {
  auto context = pf::gfx::getCurrentContext();
  const pf::Rect b = bounds();
  if (!context || b.width() <= 0) return;
  const pf::Point centre{b.minX() + b.width() / 2, b.minY() + b.height() / 2};
  // A stroke lies half on each side of its path, so the radius gives up half the line width to
  // stay inside the view: 30 wide with a line of 3 gives 13.5, and the stroke covers 12 to 15 from
  // the centre.
  const double radius = b.width() / 2 - lineWidth_ / 2;
  if (radius <= 0) return;
  auto track = pf::gfx::BezierPath::bezierPathWithArcCenter_radius_startAngle_endAngle_clockwise(
      centre, radius, -kPi / 2, 3 * kPi / 2, true);
  track->setLineWidth(lineWidth_);
  if (backColor_) {
    context->setStrokeColor(backColor_);
    context->strokePath(*track);
  }
  // The arc starts at twelve o'clock, -pi/2, and runs clockwise: a progress of 0.25 ends at angle
  // 0, three o'clock. At 0 only the track is drawn.
  if (progress_ != 0 && progressColor_) {
    auto arc = pf::gfx::BezierPath::bezierPathWithArcCenter_radius_startAngle_endAngle_clockwise(
        centre, radius, -kPi / 2, progress_ * 2 * kPi - kPi / 2, true);
    arc->setLineWidth(lineWidth_);
    context->setStrokeColor(progressColor_);
    context->strokePath(*arc);
  }
}

// -- QVEdgePullView

pf::String QVEdgePullView::statusText(int state) {
  // Ready asks the user to let go and Loading says that it is refreshing; any other state gets the
  // pull-down text.
  switch (state) {
    case Ready: return pf::String("释放立即刷新");
    case Loading: return pf::String("正在刷新...");
    default: return pf::String("下拉刷新");
  }
}

// Words the age of the last refresh by its size. No last date counts as an age of 0 and reads as
// just now, so the dated branch can use *last without a test. 200 seconds is 200 / 60 = 3.33 and
// shows as 3 minutes; a day or more shows the date, as does a last date later than `current`.
pf::String QVEdgePullView::lastUpdatedText(std::optional<pf::Date> last, pf::Date current) {
  const double x = last ? current.timeIntervalSince1970() - last->timeIntervalSince1970() : 0;
  char buffer[96];
  if (x == 0) return pf::String("上次刷新时间: 刚刚");
  if (x > 0 && x < 60) {
    std::snprintf(buffer, sizeof buffer, "上次刷新时间: %2.0f秒钟前", x);
  } else if (x >= 60 && x < 3600) {
    std::snprintf(buffer, sizeof buffer, "上次刷新时间: %2.0f分钟前", x / 60);
  } else if (x >= 3600 && x < 86400) {
    std::snprintf(buffer, sizeof buffer, "上次刷新时间: %2.0f小时前", x / 3600);
  } else {
    // A twelve-hour clock needs its half of the day to be read right.
    pf::DateFormatter hours;
    // The 24-hour value is read only to pick the half of the day: 14:05:09 gives 14, so the text
    // has 下午 followed by 02:05:09.
    hours.setDateFormat("HH");
    const bool afternoon = std::atoi(hours.stringFromDate(*last).c_str()) >= 12;
    pf::DateFormatter format;
    format.setDateFormat("yyyy/MM/dd");
    pf::DateFormatter clock;
    clock.setDateFormat("hh:mm:ss");
    const std::string text = format.stringFromDate(*last) + " " + (afternoon ? "下午" : "上午") +
                             clock.stringFromDate(*last);
    std::snprintf(buffer, sizeof buffer, "上次刷新时间: %s", text.c_str());
  }
  return pf::String(buffer);
}

bool QVEdgePullView::initWithScrollView_position(const pf::Ref<pf::ui::ScrollView>& scrollView, int position) {
  return initWithScrollView_position_arrowRefresh_action(scrollView, position, false, {});
}

bool QVEdgePullView::initWithScrollView_position_action(const pf::Ref<pf::ui::ScrollView>& scrollView, int position,
                                                        ActionHandler action) {
  return initWithScrollView_position_arrowRefresh_action(scrollView, position, false, std::move(action));
}

bool QVEdgePullView::initWithScrollView_position_arrowRefresh_action(const pf::Ref<pf::ui::ScrollView>& scrollView,
                                                                     int position, bool arrowRefresh,
                                                                     ActionHandler action) {
  // A missing scroll view or an unknown position fails before anything is built or observed, so
  // the later switches can treat `default` as the right edge.
  if (!scrollView) return false;
  if (position != QVEdgePullPositionTop && position != QVEdgePullPositionBottom &&
      position != QVEdgePullPositionLeft && position != QVEdgePullPositionRight) {
    return false;
  }
  const pf::Size sv = scrollView->bounds().size;
  const pf::Size content = scrollView->contentSize();
  pf::Rect frame;
  switch (position) {
    // The band lies just outside the content. Top and bottom bands are as large as the scroll
    // view, so a long pull does not run past their background; side bands are kSideWidth wide.
    case QVEdgePullPositionTop: frame = makeRect(0, -sv.height, sv.width, sv.height); break;
    case QVEdgePullPositionBottom: frame = makeRect(0, content.height, sv.width, sv.height); break;
    case QVEdgePullPositionLeft: frame = makeRect(-kSideWidth, 0, kSideWidth, sv.height); break;
    default: frame = makeRect(content.width, 0, kSideWidth, sv.height); break;
  }
  if (!View::initWithFrame(frame)) return false;
  scrollView_ = scrollView;
  position_ = position;
  isArrowRefresh_ = arrowRefresh;
  qvEdgePullViewActionHandler_ = std::move(action);
  setBackgroundColor(pf::gfx::Color::clearColor());
  // A band stretches along the edge it lies on: side bands with the height, top and bottom bands
  // with the width.
  setAutoresizingMask(isSideView() ? pf::ui::ViewAutoresizingFlexibleHeight : pf::ui::ViewAutoresizingFlexibleWidth);

  const double w = frame.width();
  const double h = frame.height();
  double x0 = 0;
  double y0 = 0;
  switch (position) {
    // x0 and y0 anchor everything placed below. A top band puts them 55 above its lower edge, next
    // to the content: with a height of 480, y0 is 425, the ring covers 430 to 460 and the second
    // label ends at 475.
    case QVEdgePullPositionTop: x0 = w / 2; y0 = h - 55; break;
    case QVEdgePullPositionBottom: x0 = w / 2; y0 = 5; break;
    case QVEdgePullPositionLeft: x0 = 20; y0 = h / 2 - 30; break;
    default: x0 = w - 45; y0 = h / 2 - 30; break;
  }
  const unsigned flexible = isSideView() ? (pf::ui::ViewAutoresizingFlexibleTopMargin |
                                            pf::ui::ViewAutoresizingFlexibleBottomMargin)
                                         : pf::ui::ViewAutoresizingFlexibleWidth;
  statusLabel_ = pf::ui::Label::labelWithFrame(makeRect(0, 0, 0, 0));
  statusLabel_->setFont(pf::gfx::Font::systemFontOfSize(14));
  statusLabel_->setBackgroundColor(pf::gfx::Color::clearColor());
  statusLabel_->setTextAlignment(pf::gfx::TextAlignment::Left);
  statusLabel_->setAutoresizingMask(flexible);
  lastUpdatedLabel_ = pf::ui::Label::labelWithFrame(makeRect(0, 0, 0, 0));
  lastUpdatedLabel_->setFont(pf::gfx::Font::systemFontOfSize(14));
  lastUpdatedLabel_->setTextColor(pf::gfx::Color::colorWithWhite_alpha(0.5, 1));
  lastUpdatedLabel_->setBackgroundColor(pf::gfx::Color::clearColor());
  lastUpdatedLabel_->setTextAlignment(pf::gfx::TextAlignment::Left);
  if (arrowRefresh) {
    // The arrow stands over the indicator's place: the refresh arrow's picture,
    // pointing up before it is turned.
    arrowImage_ = pf::ui::Layer::layer();
    arrowImage_->setFrame(makeRect(x0 - 8, y0 + 2, 16, 36));
    arrowImage_->setContentsGravity(pf::ui::ContentMode::ScaleAspectFit);
    arrowImage_->setContents(QVPullArrowImageCached(QVPullTableActionView::kRefreshArrowFile, 1));
    layer()->addSublayer(arrowImage_);
    // The arrow and the indicator are made together or not at all; setState relies on this when it
    // fades the arrow after testing only the indicator.
    activityView_ =
        pf::ui::ActivityIndicatorView::activityIndicatorWithStyle(pf::ui::ActivityIndicatorViewStyle::Gray);
    activityView_->setCenter(pf::Point{x0, y0 + 15});
    activityView_->setAutoresizingMask(flexible);
    addSubview(activityView_);
    statusLabel_->setFrame(makeRect(x0 + 140, y0 + 15, w - 130, 20));
    statusLabel_->setTextColor(pf::gfx::Color::colorWithWhite_alpha(100 / 255.0, 1));
    lastUpdatedLabel_->setFrame(makeRect(60, y0 + 35, w, 20));
  } else {
    // Only one of the two looks is built, so the ring is null in the arrow form and the arrow and
    // the indicator are null in this one. Later code tests for null to tell them apart.
    qvRingProgressView_ = pf::make<QVRingProgressView>(&QVRingProgressView::initWithFrame,
                                                       makeRect(x0 - 35, y0 + 5, 30, 30));
    qvRingProgressView_->setAutoresizingMask(flexible);
    addSubview(qvRingProgressView_);
    statusLabel_->setFrame(makeRect(x0, y0 + 10, w - 130, 20));
    statusLabel_->setTextColor(pf::gfx::Color::blackColor());
    lastUpdatedLabel_->setFrame(makeRect(60, y0 + 30, w, 20));
  }
  addSubview(statusLabel_);
  addSubview(lastUpdatedLabel_);

  // Observing starts after the labels and the ring or arrow exist, because the callbacks can reach
  // setState, which uses statusLabel_ without a test.
  offsetObservation_ = pf::addObserver(scrollView, "contentOffset", pf::kObserveNew, self<QVEdgePullView>(),
                                       [](QVEdgePullView& v, const pf::ObservedChange&) { v.offsetChanged(); });
  sizeObservation_ = pf::addObserver(scrollView, "contentSize", pf::kObserveNew, self<QVEdgePullView>(),
                                     [](QVEdgePullView& v, const pf::ObservedChange&) { v.contentSizeChanged(); });
  // Gives the label its first text and the arrow its resting direction.
  setState(Normal);
  return true;
}

QVEdgePullView::~QVEdgePullView() {
  // Stops both observations and drops a pending time-out, so nothing is left registered for a band
  // that is gone.
  offsetObservation_.remove();
  sizeObservation_.remove();
  cancelTimeout();
}

namespace {

// Where the scroll view's content rests against the band's edge: offsets
// beyond it pull the band into view.
double edgeBase(double content, double view) { return std::max(0.0, content - view); }

}  // namespace

double QVEdgePullView::pullProgress() const {
  auto sv = scrollView();
  // Also keeps the division below from meeting zero or a negative number.
  if (!sv || threshold_ <= 1) return 0;
  const pf::Point o = sv->contentOffset();
  const pf::Size size = sv->bounds().size;
  const pf::Size content = sv->contentSize();
  double pulled = 0;
  switch (position_) {
    case QVEdgePullPositionTop: pulled = -o.y; break;
    // Counts only what lies beyond the content's end: content 1000 high in a view of 400 rests at
    // 600, so an offset of 630 is a pull of 30. Content shorter than the view rests at 0.
    case QVEdgePullPositionBottom: pulled = o.y - edgeBase(content.height, size.height); break;
    case QVEdgePullPositionLeft: pulled = -o.x; break;
    default: pulled = o.x - edgeBase(content.width, size.width); break;
  }
  // Full one point before the threshold: with a threshold of 61, a pull of 30 gives 30 / 60 = 0.5
  // and a pull of 60 already gives 1.
  return std::clamp(pulled / (threshold_ - 1), 0.0, 1.0);
}

bool QVEdgePullView::isPastThreshold() const {
  auto sv = scrollView();
  if (!sv) return false;
  const pf::Point o = sv->contentOffset();
  const pf::Size size = sv->bounds().size;
  const pf::Size content = sv->contentSize();
  switch (position_) {
    case QVEdgePullPositionTop: return o.y <= -threshold_;
    // Measured from the same resting edge as pullProgress: with that edge at 600 and a threshold
    // of 60, offsets from 660 on count as past. The threshold itself is included on all four
    // sides.
    case QVEdgePullPositionBottom: return o.y >= edgeBase(content.height, size.height) + threshold_;
    case QVEdgePullPositionLeft: return o.x <= -threshold_;
    default: return o.x >= edgeBase(content.width, size.width) + threshold_;
  }
}

bool QVEdgePullView::isInView() const {
  auto sv = scrollView();
  // In view and past the threshold exclude each other, which is why the Loading branch of
  // offsetChanged asks for either one.
  if (!sv || isPastThreshold()) return false;
  const pf::Point o = sv->contentOffset();
  switch (position_) {
    case QVEdgePullPositionTop: return o.y < 0;
    case QVEdgePullPositionBottom: return o.y > edgeBase(sv->contentSize().height, sv->bounds().height());
    // Side bands make no test of their own: any offset short of the threshold counts as in view.
    default: return true;
  }
}

// Runs at every change of the offset. The first part moves the state on, by whether a finger is
// still dragging; the last part keeps the band in the visible area. In the Hidden state neither
// does anything.
void QVEdgePullView::offsetChanged() {
  auto sv = scrollView();
  if (!sv) return;
  const pf::Point o = sv->contentOffset();
  if (sv->isDragging()) {
    if (state_ == Normal) {
      if (isPastThreshold()) {
        setState(Ready);
        if (qvRingProgressView_) qvRingProgressView_->updateProgressCircle(1.0);
      } else if (qvRingProgressView_) {
        // Below the threshold the ring fills with the pull, as a measure of how much further to
        // go.
        qvRingProgressView_->updateProgressCircle(pullProgress());
      }
    } else if (state_ == Ready) {
      // Pulling back under the threshold before letting go takes the offer back, so no refresh
      // starts.
      if (isInView()) setState(Normal);
    } else if (state_ == Loading && (isPastThreshold() || isInView())) {
      pf::EdgeInsets inset = sv->contentInset();
      if (position_ == QVEdgePullPositionTop) {
        // While loading, the room kept for the band follows the drag: it shrinks as the band is
        // pushed out of view and never grows past kLoadingInset. With 20 points of the band
        // showing, the inset is the smaller of 20 and kLoadingInset.
        inset.top = std::min(-o.y, kLoadingInset);
        sv->setContentInset(inset);
      } else if (position_ == QVEdgePullPositionBottom) {
        inset.bottom = std::min(o.y - edgeBase(sv->contentSize().height, sv->bounds().height()), kLoadingInset);
        sv->setContentInset(inset);
      }
    }
  } else if (state_ == Ready) {
    pf::Weak<QVEdgePullView> weak = self<QVEdgePullView>();
    pf::ui::View::animateWithDuration_animations(kStartDuration, [weak] {
      if (auto v = weak.lock()) v->setState(Loading);
    });
    if (qvEdgePullViewActionHandler_) {
      // Calls a copy, so a handler that replaces or clears the stored one does not destroy itself
      // while it runs.
      auto handler = qvEdgePullViewActionHandler_;
      handler(*this);
    }
  }
  if (state_ == Hidden) return;
  pf::Rect f = frame();
  if (isSideView()) {
    // Follows the scrolling along the band's own edge: a side band moves down with the content's y
    // and a top or bottom band sideways with its x, so it does not slide off the screen.
    f.origin.y = o.y;
  } else {
    f.origin.x = o.x;
  }
  if (f != frame()) setFrame(f);
}

// Only the bottom and right bands hang on the end of the content and must move when it grows or
// shrinks; the top and left ones start from zero.
void QVEdgePullView::contentSizeChanged() {
  auto sv = scrollView();
  if (!sv) return;
  if (position_ == QVEdgePullPositionBottom) {
    setFrame(makeRect(0, sv->contentSize().height, sv->bounds().width(), sv->bounds().height()));
  } else if (position_ == QVEdgePullPositionRight) {
    pf::Rect f = frame();
    f.origin.x = sv->contentSize().width;
    setFrame(f);
  }
}

// Turns the arrow to point along the pull, or against it when `over` is set. The picture points
// up, so a top band at rest turns it by pi to point down, and 2 pi brings it up again; a left band
// goes from pi/2, pointing right, to 3 pi/2, pointing left.
void QVEdgePullView::turnArrow(bool over) {
  if (!arrowImage_) return;
  double angle = 0;
  switch (position_) {
    case QVEdgePullPositionTop: angle = over ? 2 * kPi : kPi; break;
    case QVEdgePullPositionBottom: angle = over ? kPi : 2 * kPi; break;
    case QVEdgePullPositionLeft: angle = over ? 3 * kPi / 2 : kPi / 2; break;
    default: angle = over ? kPi / 2 : 3 * kPi / 2; break;
  }
  auto turn = pf::ui::BasicAnimation::animationWithKeyPath("transform.rotation.z");
  // Starts from the angle last set, kept in arrowAngle_. The transform is set to the end angle
  // too, because the animation alone does not change the layer's own value and the arrow would
  // fall back when it ends.
  turn->setFromValue(arrowAngle_);
  turn->setToValue(angle);
  turn->setDuration(kArrowTurnDuration);
  arrowImage_->addAnimation_forKey(turn, "turn");
  arrowImage_->setAffineTransform(pf::gfx::AffineTransform::makeRotation(angle));
  arrowAngle_ = angle;
}

void QVEdgePullView::cancelTimeout() {
  // A task number of 0 stands for no time-out waiting, which makes this harmless to call at any
  // time.
  if (timeoutTask_ == 0) return;
  pf::MainLoop::main().cancel(timeoutTask_);
  timeoutTask_ = 0;
}

// Enters a state and sets everything that shows it. Hidden is only recorded: text, ring and insets
// stay as they are.
void QVEdgePullView::setState(int state) {
  if (state == Hidden) {
    state_ = Hidden;
    return;
  }
  // Stored before the work below, because changing the inset can move the offset and bring
  // offsetChanged back in; it must then find Loading and not Ready, or it would start a second
  // refresh.
  state_ = state;
  statusLabel_->setText(statusText(state));
  switch (state) {
    case Normal:
      if (activityView_) activityView_->stopAnimating();
      turnArrow(false);
      if (qvRingProgressView_) qvRingProgressView_->revert();
      break;
    case Ready:
      if (activityView_) activityView_->stopAnimating();
      turnArrow(true);
      if (qvRingProgressView_) qvRingProgressView_->pause();
      break;
    case Loading: {
      if (auto sv = scrollView()) {
        // Only the band's own side: an inset the owner keeps on the other
        // sides stays as it was.
        pf::EdgeInsets inset = sv->contentInset();
        if (position_ == QVEdgePullPositionTop) inset.top = kLoadingInset;
        if (position_ == QVEdgePullPositionBottom) inset.bottom = kLoadingInset;
        sv->setContentInset(inset);
      }
      // A time-out left from an earlier period must not end this one. A timeout_ of 0 or less sets
      // none, and loading then waits for finishedLoading.
      cancelTimeout();
      if (timeout_ > 0) {
        pf::Weak<QVEdgePullView> weak = self<QVEdgePullView>();
        timeoutTask_ = pf::MainLoop::main().schedule(timeout_, [weak] {
          auto v = weak.lock();
          if (!v) return;
          // The task has run, so its number is forgotten before dismiss calls cancelTimeout.
          v->timeoutTask_ = 0;
          if (v->state_ == Loading) v->dismiss();
        });
      }
      if (activityView_) {
        activityView_->startAnimating();
        auto arrow = arrowImage_;
        pf::ui::View::animateWithDuration_animations(kArrowTurnDuration, [arrow] { arrow->setOpacity(0); });
      }
      turnArrow(false);
      if (qvRingProgressView_) qvRingProgressView_->play();
      // Told last, when the inset and the time-out are in place, so a delegate that calls
      // finishedLoading at once finds a complete Loading state to end.
      if (auto d = delegate_.lock()) d->QVEdgePullViewDataSourceUpdated(*this);
      break;
    }
    default:
      break;
  }
}

void QVEdgePullView::dismiss() {
  // Ending a loading period ends its time-out too, so it cannot cut a
  // later period short.
  cancelTimeout();
  // Held weakly, so the animation does not keep the band alive after its owner has let it go.
  pf::Weak<QVEdgePullView> weak = self<QVEdgePullView>();
  pf::ui::View::animateWithDuration_animations(kDismissDuration, [weak] {
    auto v = weak.lock();
    if (!v) return;
    v->setState(Normal);
    // Loading faded the arrow out; it has to be visible again for the next pull.
    if (v->arrowImage_) v->arrowImage_->setOpacity(1);
    auto sv = v->scrollView();
    if (!sv) return;
    pf::EdgeInsets inset = sv->contentInset();
    // Takes back the room that Loading made, on the band's own side only. That side is set to 0,
    // not to an earlier value.
    if (v->position_ == QVEdgePullPositionTop) inset.top = 0;
    if (v->position_ == QVEdgePullPositionBottom) inset.bottom = 0;
    sv->setContentInset(inset);
    // Content left resting on the band goes back to its edge.
    const pf::Point o = sv->contentOffset();
    // The limits are read after the inset has been cleared, and the content moves only if it lies
    // beyond them; a user who has scrolled on elsewhere is left in place.
    if (v->position_ == QVEdgePullPositionTop && o.y < sv->minimumContentOffset().y) {
      sv->setContentOffset_animated(pf::Point{o.x, sv->minimumContentOffset().y}, true);
    } else if (v->position_ == QVEdgePullPositionBottom && o.y > sv->maximumContentOffset().y) {
      sv->setContentOffset_animated(pf::Point{o.x, sv->maximumContentOffset().y}, true);
    }
  });
}

void QVEdgePullView::finishedLoading() {
  // A call that comes after the time-out, or with no refresh running, changes nothing.
  if (state_ == Loading) dismiss();
}

void QVEdgePullView::hideQVEdgePullViewIfNeed(bool hide) {
  if (arrowImage_) arrowImage_->setOpacity(hide ? 0 : 1);
  // In Hidden, offsetChanged finds no branch to take, so pulls have no effect until Normal is set
  // again.
  setState(hide ? Hidden : Normal);
}

void QVEdgePullView::refreshLastUpdatedDate() {
  // A date set in currentUpdateDate_ stands in for the clock. The label is written only here, so
  // its age does not count up by itself.
  const pf::Date now = currentUpdateDate_ ? *currentUpdateDate_ : pf::Date::now();
  lastUpdatedLabel_->setText(lastUpdatedText(lastUpdateDate_, now));
}
