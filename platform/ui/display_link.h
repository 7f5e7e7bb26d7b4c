// pf::ui::DisplayLink: a call on every frame of the screen, 60 a second.
//
// The link calls its target's action (a member function taking the link)
// at fixed steps of 1/60 s on the main loop's clock, counted from when it was
// added to the main loop, so it follows the virtual clock in tests. The main
// loop holds the link while it runs; the target is held weakly, and a link
// whose target is gone invalidates itself. There is one run-loop mode:
// links and timers keep running during a drag. Main thread only.
#pragma once

#include "platform/core/object.h"
#include "platform/runtime/main_loop.h"
#include "platform/ui/responder.h"

namespace pf::ui {

class DisplayLink : public Object {
 public:
  static constexpr double kFrameDuration = 1.0 / 60;

  std::string className() const override { return "DisplayLink"; }
  static Ref<DisplayLink> displayLinkWithTarget_selector(const Ref<Object>& target,
                                                         const Action& action);
  ~DisplayLink() override;

  // Starts the calls; a second add does nothing.
  void addToMainLoop();
  bool isPaused() const { return paused_; }
  // A paused link skips its frames (and keeps its step).
  void setPaused(bool paused) { paused_ = paused; }
  // Stops for good and lets the link go.
  void invalidate();
  bool isValid() const { return valid_; }
  // The clock time of the frame being called, and one frame's length.
  double timestamp() const { return timestamp_; }
  double duration() const { return kFrameDuration * frameInterval_; }
  // Calls on every n-th frame (1 by default).
  int frameInterval() const { return frameInterval_; }
  void setFrameInterval(int n) { frameInterval_ = n < 1 ? 1 : n; }

 private:
  void scheduleNext();
  void fire();

  Weak<Object> target_;
  Action action_;
  bool paused_ = false;
  bool valid_ = true;
  bool added_ = false;
  int frameInterval_ = 1;
  double start_ = 0;
  uint64_t frame_ = 0;
  double timestamp_ = 0;
  MainLoop::TaskId task_ = 0;
};

}  // namespace pf::ui
