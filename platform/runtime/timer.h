// pf::Timer: a call on the main loop after an interval, once or repeating.
// The main loop keeps a scheduled timer alive until it has fired for the last
// time or is invalidated. A repeating timer is due at fixed steps from its
// first fire date; steps missed while the main thread was busy are skipped,
// not run in a burst. Create, fire and invalidate on the main thread.
#pragma once

#include <functional>
#include <mutex>

#include "platform/core/object.h"
#include "platform/runtime/main_loop.h"

namespace pf {

class Timer : public Object {
 public:
  // Intervals below kMinimumInterval are raised to it.
  static constexpr double kMinimumInterval = 0.0001;

  static Ref<Timer> scheduledTimer(double interval, bool repeats,
                                   std::function<void(Timer&)> block);

  std::string className() const override { return "Timer"; }
  double interval() const { return interval_; }
  bool repeats() const { return repeats_; }
  bool isValid() const;
  // The loop time of the next fire.
  double fireDate() const;
  // Runs the block now; a one-shot timer is then invalidated.
  void fire();
  void invalidate();

 private:
  void scheduleAt(double time);
  void fireScheduled();

  double interval_ = 0;
  bool repeats_ = false;
  std::function<void(Timer&)> block_;
  mutable std::mutex mutex_;
  bool valid_ = false;          // guarded by mutex_
  double fireDate_ = 0;         // guarded by mutex_
  MainLoop::TaskId task_ = 0;   // guarded by mutex_
};

}  // namespace pf
