/*
 * Turns swipes into direction reports and scroll offsets into header frames, along two separate
 * paths. A swipe reaches inner_HandleGes, which compares it with the last direction and calls the
 * delegate on a change. An offset change reaches observeValueForKeyPath_ofObject, which works out
 * the header from the resting frame and offset saved at init, not from its previous frame, so
 * rounding cannot build up.
 */
#include "reviews/qv_scroll_monitor.h"

#include "platform/ui/table_view.h"

// -- Scroll monitor.

bool QVScrollMonitor::initWithScrollView(const pf::Ref<pf::ui::ScrollView>& scrollView) {
  if (!init()) return false;
  scrollView_ = scrollView;
  direction_ = kNone;
  const pf::ui::Action action(&QVScrollMonitor::inner_HandleGes);
  auto make = [&](unsigned direction) {
    auto recognizer = pf::ui::makeRecognizer<pf::ui::SwipeGestureRecognizer>(self(), action);
    recognizer->setDirection(direction);
    recognizer->setDelegate(pf::Weak<pf::ui::GestureRecognizerDelegate>(self<QVScrollMonitor>()));
    // The table's rows still hear the touches of a swipe.
    recognizer->setCancelsTouchesInView(false);
    // Without a scroll view the recognizers are still made but attached to nothing.
    if (scrollView_) scrollView_->addGestureRecognizer(recognizer);
    return recognizer;
  };
  swipeToUpRecognizer_ = make(pf::ui::SwipeDirectionUp);
  swipeToDownRecognizer_ = make(pf::ui::SwipeDirectionDown);
  return true;
}

QVScrollMonitor::~QVScrollMonitor() {
  for (const auto& recognizer : {swipeToUpRecognizer_, swipeToDownRecognizer_}) {
    if (!recognizer) continue;
    // The getters hand out these recognizers, so one may outlive the monitor; its target is taken
    // off as well as its view.
    recognizer->removeTarget_action(nullptr, pf::ui::Action());
    if (scrollView_) scrollView_->removeGestureRecognizer(recognizer);
  }
}

void QVScrollMonitor::inner_HandleGes(pf::ui::GestureRecognizer* sender) {
  auto* swipe = dynamic_cast<pf::ui::SwipeGestureRecognizer*>(sender);
  if (swipe == nullptr) return;
  unsigned direction = kNone;
  if (swipe->direction() == pf::ui::SwipeDirectionUp) {
    direction = kUp;
  } else if (swipe->direction() == pf::ui::SwipeDirectionDown) {
    direction = kDown;
  } else {
    return;
  }
  if (direction == direction_) return;
  // Stored before the call, so a delegate that asks for direction() gets the new value. It is
  // stored even when no delegate is set.
  direction_ = direction;
  if (auto delegate = iDelegate_.lock()) delegate->scrollMonitor_directionChanged(*this, direction);
}

// -- Moving header.

bool QVBookReviewsMovingObject::initWithScrollView_withTopView(const pf::Ref<pf::ui::ScrollView>& scrollView,
                                                               const pf::Ref<pf::ui::View>& topView) {
  if (!init()) return false;
  if (!scrollView || !topView) return true;
  fixBottom_ = 1.0;
  const pf::Rect frame = topView->frame();
  const double height = frame.height();
  // The header rests just above the content: a height of 100 puts it from -100 to 0, in an inset
  // of 100 with the offset at -100.
  topViewFrame_ = pf::makeRect(frame.origin.x, -height, frame.width(), height);
  topView->setFrame(topViewFrame_);
  contentEdgeInsets_ = pf::EdgeInsets{height, 0, 0, 0};
  contentOffset_ = pf::Point{0, -height};
  scrollView->setContentInset(contentEdgeInsets_);
  scrollView->setContentOffset(contentOffset_);
  scrollView->addSubview(topView);
  scrollView_ = scrollView;
  topView_ = topView;
  movingRatio_ = kMovingRatio;
  // Observing starts last, so the inset and offset set above do not call back into a half-built
  // object.
  observation_ = pf::addObserver(scrollView, "contentOffset", pf::kObserveNew, self<QVBookReviewsMovingObject>(),
                                 [](QVBookReviewsMovingObject& moving, const pf::ObservedChange& change) {
                                   moving.observeValueForKeyPath_ofObject(std::string(change.key), change.object);
                                 });
  return true;
}

QVBookReviewsMovingObject::~QVBookReviewsMovingObject() { observation_.remove(); }

void QVBookReviewsMovingObject::observeValueForKeyPath_ofObject(const std::string& keyPath, pf::Object& object) {
  auto* table = dynamic_cast<pf::ui::TableView*>(&object);
  if (table == nullptr || keyPath != "contentOffset" || !topView_) return;
  const double y = table->contentOffset().y;
  const double d = y - contentOffset_.y;
  if (d == 0) {
    topView_->setFrame(topViewFrame_);
    return;
  }
  // This replaces the stored ratio, so movingRatio() returns the fallback afterwards.
  if (movingRatio_ > 1) movingRatio_ = kFallbackRatio;
  // With height 100 and ratio 0.7, an offset of -60 gives d = 40 and f = 28: the height becomes 72
  // and the top goes back to -100.
  const double f = d * movingRatio_;
  pf::Rect frame = pf::makeRect(topViewFrame_.origin.x, topViewFrame_.origin.y + f, topViewFrame_.width(),
                                topViewFrame_.height() - f);
  // At offset -150, f is -35 and the height 135; the top is set to -150. With fixBottom_ at 0 it
  // stays at -135, so the bottom remains at 0.
  if (fixBottom_ != 0 && d < 0) {
    // Pulled down: the header's top stays at the visible top while it grows.
    frame.origin.y = y;
  } else if (frame.origin.y > topViewFrame_.origin.y) {
    // Scrolled up: the header shrinks from below, its top at rest.
    frame.origin.y = topViewFrame_.origin.y;
  }
  topView_->setFrame(frame);
}
