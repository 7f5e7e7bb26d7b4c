// QVClock: the one reading clock every page footer shows; QVTimeLabel: a
// label that shows it.
//
// The clock ticks every 5 s on the main loop's clock and adds 5 s to its time
// per tick instead of reading the system time, so all labels change together
// and cheaply. It stops in the background and takes the current time again
// on the return to the foreground. Each change is announced with
// "QVClockTimeChangedNotification" (no object, no user info), posted
// asynchronously on the main queue.
//
// Threads: the clock's time has one writer, the main thread (ticks and the
// foreground both run there); any thread may read it. Start and stop on the
// main thread.
#pragma once

#include <atomic>
#include <string>

#include "platform/core/object.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/timer.h"
#include "platform/ui/label.h"

class QVClock : public pf::Object {
 public:
  static constexpr const char* kTimeChangedNotification = "QVClockTimeChangedNotification";
  static constexpr double kTickInterval = 5.0;

  // Made on first use, already ticking.
  static pf::Ref<QVClock> sharedClock();

  std::string className() const override { return "QVClock"; }
  bool init() override;
  ~QVClock() override;

  // Seconds since 1970.
  double time() const { return time_.load(); }
  bool isRunning() const { return timer_ != nullptr; }
  // Schedules the 5-second timer unless it runs already.
  void startTick();
  void stopTick();

 private:
  void tick();
  void notifyTimeChanged();
  void didEnterBackground(const pf::Notification& notification);
  void willEnterForeground(const pf::Notification& notification);

  std::atomic<double> time_{0};
  pf::Ref<pf::Timer> timer_;  // main thread only
};

class QVTimeLabel : public pf::ui::Label {
 public:
  std::string className() const override { return "QVTimeLabel"; }
  // Style 0: hours and minutes.
  bool initWithFrame(const pf::Rect& frame) override;
  bool initWithFrame_timeStyle(const pf::Rect& frame, int timeStyle);
  ~QVTimeLabel() override;

  // 1 shows hours, minutes and seconds; any other value hours and minutes.
  int timeStyle() const { return timeStyle_; }
  void setTimeStyle(int style);
  // The shared clock's time in the style.
  pf::String currentTimeString() const;
  // "HH:mm:ss" (style 1) or "HH:mm" of `seconds` since 1970, local time.
  static std::string timeStringForTime(double seconds, int timeStyle);
  void timeChanged();
  // The text comes from the clock only.
  void setText(const pf::String& text) override {}

 private:
  void clockChanged(const pf::Notification& notification) { timeChanged(); }

  int timeStyle_ = 0;
};
