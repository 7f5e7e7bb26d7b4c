// pf::ui::GestureRecognizer: turns touches into taps, presses and drags.
//
// A recognizer is attached to a view and sees every touch that begins on the
// view or below it, before the view itself. It starts Possible; a discrete
// one (tap, swipe) goes to Ended when it recognizes, a continuous one (pan,
// long press, pinch) goes Began, Changed..., Ended or Cancelled; either may
// go to Failed instead. Every state but Possible and Failed calls the
// targets' actions. Once the touches it saw have lifted, a recognizer in a
// final state is reset to Possible.
//
// Before leaving Possible a recognizer asks its delegate and its view
// whether it should begin, waits while a recognizer it requires to fail is
// still undecided (and fails when that one recognizes), and fails when a
// recognizer sharing its touches is already under way. One that begins makes
// every other recognizer sharing its touches fail (or cancels it when under
// way), unless either's delegate lets the two run simultaneously or a
// subclass says it cannot prevent or be prevented. With cancelsTouchesInView
// (the default) recognizing cancels the view's touches.
//
// Subclasses override the touch calls below and set their own state with
// setState; tests may set it too. Timers run on the main loop's clock.
// Main thread only.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/geometry.h"
#include "platform/core/object.h"
#include "platform/runtime/main_loop.h"
#include "platform/ui/responder.h"
#include "platform/ui/view.h"

namespace pf::ui {

class Window;

enum class GestureRecognizerState {
  Possible = 0,
  Began = 1,
  Changed = 2,
  Ended = 3,
  Recognized = 3,
  Cancelled = 4,
  Failed = 5,
};

class GestureRecognizer;

// Optional answers: nullopt means "does not answer" (the default applies).
class GestureRecognizerDelegate {
 public:
  virtual ~GestureRecognizerDelegate() = default;
  virtual std::optional<bool> gestureRecognizerShouldBegin(GestureRecognizer& recognizer) {
    return std::nullopt;
  }
  virtual std::optional<bool> gestureRecognizer_shouldReceiveTouch(GestureRecognizer& recognizer,
                                                                   const Touch& touch) {
    return std::nullopt;
  }
  virtual std::optional<bool> gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(
      GestureRecognizer& recognizer, GestureRecognizer& other) {
    return std::nullopt;
  }
};

class GestureRecognizer : public Object {
 public:
  using State = GestureRecognizerState;

  ~GestureRecognizer() override;
  std::string className() const override { return "GestureRecognizer"; }
  bool initWithTarget_action(const Ref<Object>& target, const Action& action);

  // -- Targets, held weakly; a pair added twice is kept once.
  void addTarget_action(const Ref<Object>& target, const Action& action);
  // A null target removes the action from every target; a null action
  // removes every action of the target.
  void removeTarget_action(const Ref<Object>& target, const Action& action);
  size_t targetCount() const;

  State state() const { return state_; }
  // Moves to `state`, with the checks and consequences described above.
  void setState(State state);

  bool isEnabled() const { return enabled_; }
  // Disabling a recognizer under way cancels it (fails it when possible).
  void setEnabled(bool enabled);
  Weak<GestureRecognizerDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<GestureRecognizerDelegate>& delegate) { delegate_ = delegate; }
  bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
  void setCancelsTouchesInView(bool cancels) { cancelsTouchesInView_ = cancels; }
  // Holds a touch's begin from the view for kTouchDelay (or until the
  // finger lifts); a recognizer that cancels the view's touches first keeps
  // the view from hearing of the touch at all. Off by default.
  static constexpr double kTouchDelay = 0.15;
  bool delaysTouchesBegan() const { return delaysTouchesBegan_; }
  void setDelaysTouchesBegan(bool delays) { delaysTouchesBegan_ = delays; }
  Ref<View> view() const { return view_.lock(); }

  // This recognizer recognizes only once `other` has failed.
  void requireGestureRecognizerToFail(const Ref<GestureRecognizer>& other);

  // -- Where: the middle of the touches (their last places once lifted).
  Point locationInView(const View* view) const;
  Point locationOfTouch_inView(size_t index, const View* view) const;
  size_t numberOfTouches() const { return touches_.size(); }

  // Whether this recognizer may make `other` fail, and be made to fail.
  virtual bool canPreventGestureRecognizer(const GestureRecognizer& other) const { return true; }
  virtual bool canBePreventedByGestureRecognizer(const GestureRecognizer& other) const {
    return true;
  }

  // -- For subclasses. The touches are this event's touches of this
  // recognizer; touches() holds all it tracks (already updated).
  virtual void touchesBegan_withEvent(const std::vector<Touch>& touches, const Event& event) {}
  virtual void touchesMoved_withEvent(const std::vector<Touch>& touches, const Event& event) {}
  virtual void touchesEnded_withEvent(const std::vector<Touch>& touches, const Event& event) {}
  virtual void touchesCancelled_withEvent(const std::vector<Touch>& touches, const Event& event);
  // Back to the start; called after a final state once the touches lifted.
  virtual void reset() {}

  // Internal: called by View when it takes or drops the recognizer.
  void attachToView(const Ref<View>& view);
  // Internal: the window hands one event's touches to the recognizers.
  static void dispatch(Window& window, const Event& event);
  // Internal: forgets every touch in flight (tests).
  static void resetTouches();

 protected:
  const std::map<uint64_t, Touch>& touches() const { return touches_; }
  // Runs `task` on the main loop after `seconds` unless reset comes first
  // (one timer at a time; a new one replaces the old).
  void startTimer(double seconds, std::function<void()> task);
  void cancelTimer();
  // Middle of the tracked touches in the window.
  Point centroidInWindow() const;

 private:
  friend struct Arena;
  bool isActive() const { return state_ == State::Began || state_ == State::Changed; }
  bool isFinal() const {
    return state_ == State::Ended || state_ == State::Cancelled || state_ == State::Failed;
  }
  bool shouldBegin();
  bool waitsForAnother() const;
  bool preventedByOneUnderWay();
  void apply(State state);
  void makeOthersFail();
  void settleDependents(bool recognized);
  void sendActions();
  void resetNow();
  bool recognizesSimultaneouslyWith(GestureRecognizer& other);
  std::vector<Ref<GestureRecognizer>> sharingTouches();

  State state_ = State::Possible;
  std::optional<State> pending_;  // wants to leave Possible, waits for others to fail
  bool enabled_ = true;
  bool cancelsTouchesInView_ = true;
  bool delaysTouchesBegan_ = false;
  Weak<View> view_;
  Weak<GestureRecognizerDelegate> delegate_;
  std::vector<TargetAction> targets_;
  std::vector<Weak<GestureRecognizer>> required_;
  std::vector<Weak<GestureRecognizer>> dependents_;
  std::map<uint64_t, Touch> touches_;
  Point lastLocationInWindow_;
  MainLoop::TaskId timer_ = 0;
};

}  // namespace pf::ui
