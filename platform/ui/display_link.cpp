/*
 * Runs as a chain with one pending main-loop task at a time: addToMainLoop schedules the first
 * frame, and fire schedules the next until invalidate breaks the chain.
 */
#include "platform/ui/display_link.h"

namespace pf::ui {

Ref<DisplayLink> DisplayLink::displayLinkWithTarget_selector(const Ref<Object>& target,
                                                             const Action& action) {
  auto link = make<DisplayLink>();
  link->target_ = target;
  link->action_ = action;
  return link;
}

DisplayLink::~DisplayLink() {
  if (task_ != 0) MainLoop::main().cancel(task_);
}

void DisplayLink::addToMainLoop() {
  if (added_ || !valid_) return;
  added_ = true;
  start_ = MainLoop::main().now();
  frame_ = 0;
  scheduleNext();
}

void DisplayLink::scheduleNext() {
  // With an interval of 2 the calls fall at 2/60, 4/60 and 6/60 s after the start.
  frame_ += static_cast<uint64_t>(frameInterval_);
  // Steps counted from the start, so the frames do not drift.
  const double at = start_ + double(frame_) * kFrameDuration;
  Ref<DisplayLink> keep = self<DisplayLink>();  // the loop holds a running link
  task_ = MainLoop::main().scheduleAt(at, [keep] { keep->fire(); });
}

void DisplayLink::fire() {
  task_ = 0;
  if (!valid_) return;
  auto target = target_.lock();
  if (!target) {
    invalidate();
    return;
  }
  timestamp_ = start_ + double(frame_) * kFrameDuration;
  // Scheduled before the action runs, so an action that invalidates the link finds the next task
  // in task_ and cancels it.
  scheduleNext();
  if (!paused_) performAction(action_, *target, this);
}

void DisplayLink::invalidate() {
  valid_ = false;
  if (task_ != 0) MainLoop::main().cancel(task_);
  task_ = 0;
  target_.reset();
}

}  // namespace pf::ui
