/*
 * Keeps one shared time that a repeating timer moves forward, and turns it into label text. A tick
 * or a return to the foreground first stores the new time and then posts the notification; each
 * label answers by fetching its text from the shared clock again. The notification therefore
 * carries no time, and labels must read the clock after the store.
 */
#include "reader/pages/qv_clock.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/core/singleton.h"
#include "platform/core/value.h"
#include "platform/runtime/main_loop.h"
#include "platform/system/application.h"

// ---------------------------------------------------------------------------
// QVClock

pf::Ref<QVClock> QVClock::sharedClock() {
  return pf::Singleton::shared<QVClock>(
      "QVClock", [] { return pf::make<QVClock>(); }, [](QVClock& clock) { clock.stopTick(); });
}

bool QVClock::init() {
  // The time is set before anything can read it, so a first label never shows 1970.
  time_.store(pf::Date::now().timeIntervalSince1970());
  auto center = pf::NotificationCenter::defaultCenter();
  center->addObserver(self<QVClock>(), &QVClock::willEnterForeground,
                      pf::Application::kWillEnterForegroundNotification);
  center->addObserver(self<QVClock>(), &QVClock::didEnterBackground,
                      pf::Application::kDidEnterBackgroundNotification);
  startTick();
  return true;
}

QVClock::~QVClock() {
  if (timer_) timer_->invalidate();
  pf::NotificationCenter::defaultCenter()->removeObserver(this);
}

void QVClock::startTick() {
  // A second timer would make the clock run at double speed.
  if (timer_) return;
  // The timer holds the clock weakly: a clock let go stops ticking.
  pf::Weak<QVClock> weak = self<QVClock>();
  timer_ = pf::Timer::scheduledTimer(kTickInterval, true, [weak](pf::Timer&) {
    if (auto clock = weak.lock()) clock->tick();
  });
}

void QVClock::stopTick() {
  if (!timer_) return;
  timer_->invalidate();
  // Clearing the pointer lets startTick schedule again and makes isRunning false.
  timer_ = nullptr;
}

void QVClock::tick() {
  // The separate load and store lose nothing because there is a single writer.
  time_.store(time_.load() + kTickInterval);
  notifyTimeChanged();
}

void QVClock::notifyTimeChanged() {
  // The block captures nothing, so it may run after the clock is gone.
  pf::MainLoop::main().post([] {
    pf::NotificationCenter::defaultCenter()->postNotificationName(kTimeChangedNotification);
  });
}

void QVClock::didEnterBackground(const pf::Notification&) { stopTick(); }

void QVClock::willEnterForeground(const pf::Notification&) {
  // The ticks missed in the background are made up by reading the system time once.
  time_.store(pf::Date::now().timeIntervalSince1970());
  notifyTimeChanged();
  startTick();
}

// ---------------------------------------------------------------------------
// QVTimeLabel

bool QVTimeLabel::initWithFrame(const pf::Rect& frame) { return initWithFrame_timeStyle(frame, 0); }

bool QVTimeLabel::initWithFrame_timeStyle(const pf::Rect& frame, int timeStyle) {
  if (!pf::ui::Label::initWithFrame(frame)) return false;
  timeStyle_ = timeStyle;
  pf::NotificationCenter::defaultCenter()->addObserver(self<QVTimeLabel>(), &QVTimeLabel::clockChanged,
                                                       QVClock::kTimeChangedNotification);
  // Fills in the text at once instead of waiting up to 5 s for a tick.
  timeChanged();
  return true;
}

QVTimeLabel::~QVTimeLabel() { pf::NotificationCenter::defaultCenter()->removeObserver(this); }

void QVTimeLabel::setTimeStyle(int style) {
  if (style == timeStyle_) return;
  timeStyle_ = style;
  timeChanged();
}

std::string QVTimeLabel::timeStringForTime(double seconds, int timeStyle) {
  // Rounding down also holds before 1970: -0.5 becomes -1, where a plain cast would give 0.
  const std::time_t t = static_cast<std::time_t>(std::floor(seconds));
  std::tm local{};
  localtime_r(&t, &local);
  char text[16];
  if (timeStyle == 1) {
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  } else {
    std::snprintf(text, sizeof text, "%02d:%02d", local.tm_hour, local.tm_min);
  }
  return text;
}

pf::String QVTimeLabel::currentTimeString() const {
  return pf::String(timeStringForTime(QVClock::sharedClock()->time(), timeStyle_));
}

// Calls the base class directly, since this class's own setText ignores its argument.
void QVTimeLabel::timeChanged() { pf::ui::Label::setText(currentTimeString()); }
