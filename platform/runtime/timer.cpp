/*
 * Runs a block on the main loop by scheduling one loop task at a time; a repeating timer schedules
 * its next task each time one fires. The scheduled closure holds a reference to the timer, which
 * keeps it alive between fires. The mutex guards validity, fire date and task id, and is released
 * before the block or the main loop is called.
 */
#include "platform/runtime/timer.h"

#include <cmath>

namespace pf {

Ref<Timer> Timer::scheduledTimer(double interval, bool repeats,
                                 std::function<void(Timer&)> block) {
  auto timer = make<Timer>();
  // Written so that NaN, which fails the comparison, also becomes the minimum.
  timer->interval_ = interval >= kMinimumInterval ? interval : kMinimumInterval;
  timer->repeats_ = repeats;
  timer->block_ = std::move(block);
  {
    std::lock_guard<std::mutex> lock(timer->mutex_);
    timer->valid_ = true;
  }
  timer->scheduleAt(MainLoop::main().now() + timer->interval_);
  return timer;
}

bool Timer::isValid() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return valid_;
}

double Timer::fireDate() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fireDate_;
}

void Timer::scheduleAt(double time) {
  auto self = this->self<Timer>();
  const MainLoop::TaskId task = MainLoop::main().scheduleAt(time, [self] { self->fireScheduled(); });
  std::lock_guard<std::mutex> lock(mutex_);
  fireDate_ = time;
  task_ = task;
}

void Timer::fireScheduled() {
  double due;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!valid_) return;
    due = fireDate_;
    task_ = 0;
  }
  if (repeats_) {
    // Schedule the next step before the block runs, so the block may invalidate it.
    const double now = MainLoop::main().now();
    double next = due + interval_;
    // Jumps to the first step after now: due 1, interval 1 and now 3.5 give 1 + (2 + 1) = 4,
    // skipping 2 and 3.
    if (next <= now) next = due + interval_ * (std::floor((now - due) / interval_) + 1);
    scheduleAt(next);
  } else {
    std::lock_guard<std::mutex> lock(mutex_);
    valid_ = false;
  }
  if (block_) block_(*this);
}

void Timer::fire() {
  if (!isValid()) return;
  auto keepAlive = self<Timer>();
  if (!repeats_) invalidate();
  if (block_) block_(*this);
}

void Timer::invalidate() {
  MainLoop::TaskId task;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    valid_ = false;
    task = task_;
    task_ = 0;
  }
  if (task != 0) MainLoop::main().cancel(task);
}

}  // namespace pf
