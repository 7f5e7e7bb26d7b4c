/*
 * Routes a window's touches to gesture recognizers and views, and runs the recognizers' state
 * machine. dispatch hit-tests each new finger and keeps a record of it in the shared Arena; on
 * each event the recognizers hear first, then the view, unless a recognizer has taken the touch
 * from it. setState decides whether a wanted state may be entered now, later or not at all, and
 * apply carries it out: rivals fail, the view's touches are cancelled, targets are called, waiting
 * recognizers are settled. A finished recognizer stays final until its last finger is gone and is
 * then reset for the next gesture.
 */
#include "platform/ui/gesture_recognizer.h"

#include <algorithm>
#include <set>

#include "platform/ui/window.h"

namespace pf::ui {

namespace {

// Touches gathered by who gets them (and, for views, by phase), in the order
// they first appear, so each receiver gets one call per phase.
template <class Key>
using Batches = std::vector<std::pair<Ref<Key>, std::vector<Touch>>>;

// The first touch speaks for the phase of its whole batch: a batch is created with one touch and
// takes in only touches of that same phase.
template <class Key>
void addToBatch(Batches<Key>& batches, const Ref<Key>& key, const Touch& touch) {
  auto batch = std::find_if(batches.begin(), batches.end(), [&](const auto& b) {
    return b.first == key && b.second.front().phase == touch.phase;
  });
  if (batch == batches.end()) {
    batches.push_back({key, {touch}});
  } else {
    batch->second.push_back(touch);
  }
}

}  // namespace

// The touches in flight: for each finger, the view it began on, the
// recognizers that see it, and whether the view still gets it.
struct Arena {
  // Holds weak references only, so a finger resting on the screen keeps no view, window or
  // recognizer alive. Whoever reads them must lock them and cope with null.
  struct Record {
    Weak<View> view;
    Weak<Window> window;
    std::vector<Weak<GestureRecognizer>> recognizers;
    // Supplies the previous location for the finger's next touch when the event does not carry
    // one.
    Point lastLocation;
    // Stays set until the finger's record is erased, so the view hears neither the moves nor the
    // lift of a touch it has lost.
    bool viewCancelled = false;
    // A recognizer delays the view's begin: the touch waits here until the
    // delay passes or the finger lifts, and is dropped if the view's
    // touches are cancelled first (the view then never hears of it).
    bool holding = false;
    // Only the begin is kept. Moves that arrive while it waits are dropped, not queued.
    std::optional<Touch> held;
    MainLoop::TaskId holdTimer = 0;
  };
  std::map<uint64_t, Record> records;
  // Above zero while dispatch is running. Code that finishes a recognizer looks here to see
  // whether the sweep at the end of the event will reset it.
  int dispatching = 0;
  std::vector<Weak<GestureRecognizer>> toReset;  // final during this event
  const Event* event = nullptr;  // the event being dispatched, for cancel calls

  // Also clears the holding flag, so later phases of this finger go straight to the view unless
  // viewCancelled is set.
  static void dropHeld(Record& record) {
    if (record.holdTimer != 0) MainLoop::main().cancel(record.holdTimer);
    record.holdTimer = 0;
    record.holding = false;
    record.held.reset();
  }

  // The delay passed with the finger still down: the view hears the begin.
  void releaseHeld(uint64_t id) {
    // The finger may have lifted since the timer was set, so its record is looked up again by id.
    auto it = records.find(id);
    if (it == records.end() || !it->second.holding) return;
    Record& record = it->second;
    record.holdTimer = 0;
    // The touch is copied and the record cleared before the view is called, because the view's
    // handler may change the records.
    const std::optional<Touch> touch = record.held;
    record.holding = false;
    record.held.reset();
    auto view = record.view.lock();
    if (!view || record.viewCancelled || !touch) return;
    // The event that brought the touch is over, so the view gets a new one with the present time;
    // the touch itself keeps its Began phase and place.
    auto e = make<Event>();
    e->timestamp = MainLoop::main().now();
    e->touches.push_back(*touch);
    view->touchesBegan_withEvent(e->touches, *e);
  }

  static Arena& get() {
    // Never deleted, so timers and destructors that run late in the program still find it.
    static auto* a = new Arena();
    return *a;
  }

  // Cancels the view's touches that `recognizer` sees: the view is told once
  // and gets none of those touches again.
  void cancelViewTouches(GestureRecognizer& recognizer) {
    Batches<View> batches;
    for (auto& [id, record] : records) {
      if (record.viewCancelled) continue;
      const bool sees = std::any_of(record.recognizers.begin(), record.recognizers.end(),
                                    [&](const Weak<GestureRecognizer>& w) {
                                      return w.lock().get() == &recognizer;
                                    });
      if (!sees) continue;
      // Marked before any view is called, so a second recognizer that recognizes the same finger
      // does not cancel it twice.
      record.viewCancelled = true;
      if (record.holding) {
        // The view never heard of this touch; it hears nothing now either.
        dropHeld(record);
        continue;
      }
      auto view = record.view.lock();
      // The recognizer's own copy of the touch has the latest location; only its phase is changed
      // for the view.
      auto touch = recognizer.touches_.find(id);
      if (!view || touch == recognizer.touches_.end()) continue;
      Touch t = touch->second;
      t.phase = TouchPhase::Cancelled;
      addToBatch(batches, view, t);
    }
    if (batches.empty()) return;
    // A recognizer can also recognize from a timer, with no event under way; the views then get an
    // empty one.
    auto fallback = make<Event>();
    const Event& e = event != nullptr ? *event : *fallback;
    // Called after the loop over the records, so a handler that changes them cannot disturb it.
    for (const auto& [view, touches] : batches) view->touchesCancelled_withEvent(touches, e);
  }
};

using State = GestureRecognizerState;

GestureRecognizer::~GestureRecognizer() {
  if (timer_ != 0) MainLoop::main().cancel(timer_);
}

bool GestureRecognizer::initWithTarget_action(const Ref<Object>& target, const Action& action) {
  // Without a target or action it still succeeds, and targets can be added later.
  if (target && !action.isNull()) addTarget_action(target, action);
  return true;
}

void GestureRecognizer::addTarget_action(const Ref<Object>& target, const Action& action) {
  if (!target || action.isNull()) return;
  for (const auto& t : targets_) {
    // The same target with the same action is kept once, so it is called once; with another action
    // it gets a second entry.
    if (t.target.lock() == target && t.action == action) return;
  }
  targets_.push_back({target, action});
}

// A null target matches each target and an empty action each action, so passing neither clears the
// list. Entries whose target has died go in the same sweep.
void GestureRecognizer::removeTarget_action(const Ref<Object>& target, const Action& action) {
  std::erase_if(targets_, [&](const TargetAction& t) {
    auto live = t.target.lock();
    if (!live) return true;
    return (!target || live == target) && (action.isNull() || t.action == action);
  });
}

size_t GestureRecognizer::targetCount() const {
  return static_cast<size_t>(std::count_if(targets_.begin(), targets_.end(),
                                           [](const TargetAction& t) { return !t.target.expired(); }));
}

void GestureRecognizer::attachToView(const Ref<View>& view) {
  // A gesture begun on the old view must not carry on in the new one.
  if (view_.lock() != view) resetNow();
  view_ = view;
}

void GestureRecognizer::setEnabled(bool enabled) {
  if (enabled == enabled_) return;
  // Set before apply, so recognizers that wait for this one no longer count it as a reason to
  // wait.
  enabled_ = enabled;
  if (enabled) return;
  // The targets called by apply may drop the last outside reference; this one keeps the object
  // alive to the end.
  Ref<GestureRecognizer> keep = self<GestureRecognizer>();
  // A gesture under way tells its targets that it was cancelled; one that had not begun fails
  // silently, which lets its dependents go ahead.
  if (isActive()) {
    apply(State::Cancelled);
  } else if (state_ == State::Possible) {
    apply(State::Failed);
  }
  touches_.clear();
  resetNow();
}

void GestureRecognizer::requireGestureRecognizerToFail(const Ref<GestureRecognizer>& other) {
  if (!other || other.get() == this) return;
  // The link is kept on both sides: required_ tells this recognizer to wait, and the other's
  // dependents_ tells it whom to settle once it is decided.
  required_.push_back(other);
  other->dependents_.push_back(weakSelf<GestureRecognizer>());
}

// ---------------------------------------------------------------------------
// Location

Point GestureRecognizer::centroidInWindow() const {
  // After the last finger lifts, the gesture still has a place: the last centroid dispatch stored.
  if (touches_.empty()) return lastLocationInWindow_;
  Point sum;
  for (const auto& [id, t] : touches_) sum.x += t.locationInWindow.x, sum.y += t.locationInWindow.y;
  // Fingers at (10, 20) and (30, 40) give (20, 30).
  const double n = double(touches_.size());
  return Point{sum.x / n, sum.y / n};
}

Point GestureRecognizer::locationInView(const View* view) const {
  const Point p = centroidInWindow();
  // A null view asks for window coordinates.
  return view == nullptr ? p : view->convertPoint_fromView(p, nullptr);
}

Point GestureRecognizer::locationOfTouch_inView(size_t index, const View* view) const {
  // An index past the last finger gives the centroid and not an error.
  if (index >= touches_.size()) return locationInView(view);
  auto it = touches_.begin();
  std::advance(it, static_cast<std::ptrdiff_t>(index));
  return it->second.locationInView(view);
}

void GestureRecognizer::touchesCancelled_withEvent(const std::vector<Touch>&, const Event&) {
  if (isActive()) {
    setState(State::Cancelled);
  } else if (state_ == State::Possible) {
    setState(State::Failed);
  }
}

// ---------------------------------------------------------------------------
// Timers

void GestureRecognizer::startTimer(double seconds, std::function<void()> task) {
  // One timer per recognizer: starting a new one drops the one before.
  cancelTimer();
  Weak<GestureRecognizer> weak = weakSelf<GestureRecognizer>();
  timer_ = MainLoop::main().schedule(seconds, [weak, task = std::move(task)] {
    auto self = weak.lock();
    if (!self) return;
    // Cleared before the task, so a task that starts the next timer does not cancel the one that
    // has just fired.
    self->timer_ = 0;
    task();
    // Outside an event nobody else sweeps: a final state with no touches
    // left is reset here.
    if (self->isFinal() && self->touches_.empty() && Arena::get().dispatching == 0) {
      self->resetNow();
    }
  });
}

void GestureRecognizer::cancelTimer() {
  if (timer_ != 0) MainLoop::main().cancel(timer_);
  timer_ = 0;
}

// ---------------------------------------------------------------------------
// States

std::vector<Ref<GestureRecognizer>> GestureRecognizer::sharingTouches() {
  // Strong references, so callers can go through the list while the actions they trigger release
  // recognizers.
  std::vector<Ref<GestureRecognizer>> out;
  for (const auto& [id, record] : Arena::get().records) {
    const bool mine = std::any_of(record.recognizers.begin(), record.recognizers.end(),
                                  [&](const auto& w) { return w.lock().get() == this; });
    if (!mine) continue;
    for (const auto& w : record.recognizers) {
      auto r = w.lock();
      if (r && r.get() != this && std::find(out.begin(), out.end(), r) == out.end()) {
        out.push_back(r);
      }
    }
  }
  return out;
}

// One yes from either delegate is enough; no delegate or no answer counts as no.
bool GestureRecognizer::recognizesSimultaneouslyWith(GestureRecognizer& other) {
  if (auto d = delegate_.lock()) {
    if (d->gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(*this, other)
            .value_or(false)) {
      return true;
    }
  }
  if (auto d = other.delegate_.lock()) {
    if (d->gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(other, *this)
            .value_or(false)) {
      return true;
    }
  }
  return false;
}

bool GestureRecognizer::shouldBegin() {
  if (auto d = delegate_.lock()) {
    // No answer counts as yes here. The delegate can veto, and then the view has its own say.
    if (!d->gestureRecognizerShouldBegin(*this).value_or(true)) return false;
  }
  if (auto v = view_.lock()) return v->gestureRecognizerShouldBegin(*this);
  return true;
}

bool GestureRecognizer::waitsForAnother() const {
  return std::any_of(required_.begin(), required_.end(), [](const Weak<GestureRecognizer>& w) {
    auto r = w.lock();
    // The other holds this one back only while it can still decide: attached, enabled, and
    // possible or under way. Once it has failed or ended, the wait is over.
    return r && r->view() && r->enabled_ && (r->state_ == State::Possible || r->isActive());
  });
}

bool GestureRecognizer::preventedByOneUnderWay() {
  for (const auto& other : sharingTouches()) {
    if (!other->isActive() || recognizesSimultaneouslyWith(*other)) continue;
    // Both sides must agree: the other one prevents, and this one lets itself be prevented.
    if (other->canPreventGestureRecognizer(*this) && canBePreventedByGestureRecognizer(*other)) {
      return true;
    }
  }
  return false;
}

void GestureRecognizer::setState(State state) {
  Ref<GestureRecognizer> keep = self<GestureRecognizer>();
  const bool leavesPossible =
      state_ == State::Possible && (state == State::Began || state == State::Ended);
  if (leavesPossible) {
    if (waitsForAnother()) {
      // The state stays Possible and the wish is remembered. For a single tap that requires a
      // double tap to fail, Ended waits here until settleDependents sees the double tap fail and
      // calls setState with it again.
      pending_ = state;
      return;
    }
    pending_.reset();
    // Asked only when the gesture would really begin, so a delegate is not questioned about one
    // that is still waiting.
    if (!shouldBegin() || preventedByOneUnderWay()) {
      apply(State::Failed);
      return;
    }
  } else if (state_ == State::Possible && state == State::Changed) {
    return;  // nothing began, so nothing can change
  } else if (isFinal() && state != State::Possible) {
    return;  // over until reset
  }
  if (state == State::Possible) {
    resetNow();
    return;
  }
  apply(state);
}

void GestureRecognizer::apply(State state) {
  const State old = state_;
  state_ = state;
  if (state == State::Failed || state == State::Cancelled) pending_.reset();
  // True once per gesture, on leaving Possible; Changed, or Ended after Began, does not settle the
  // rivals again.
  const bool recognized = old == State::Possible && (state == State::Began || state == State::Ended);
  if (recognized) {
    // Rivals and the view's touches are settled before the targets are called, so an action finds
    // this gesture already in charge.
    makeOthersFail();
    if (cancelsTouchesInView_) Arena::get().cancelViewTouches(*this);
  }
  // Failure is silent; the other states reached here, Cancelled among them, are reported to the
  // targets.
  if (state != State::Failed && state != State::Possible) sendActions();
  if (recognized) settleDependents(true);
  if (state == State::Failed) settleDependents(false);
  if (isFinal() && touches_.empty()) {
    // Nothing more can come for it: back to Possible at the end of the
    // event, or on the next turn when set from outside one.
    auto& arena = Arena::get();
    if (arena.dispatching > 0) {
      // Not reset at once, because the callers further up still read the final state during this
      // event.
      arena.toReset.push_back(weakSelf<GestureRecognizer>());
    } else {
      Weak<GestureRecognizer> weak = weakSelf<GestureRecognizer>();
      MainLoop::main().post([weak] {
        auto r = weak.lock();
        if (r && r->isFinal() && r->touches_.empty()) r->resetNow();
      });
    }
  }
}

void GestureRecognizer::makeOthersFail() {
  for (const auto& other : sharingTouches()) {
    if (other->isFinal() || recognizesSimultaneouslyWith(*other)) continue;
    if (!canPreventGestureRecognizer(*other) || !other->canBePreventedByGestureRecognizer(*this)) {
      continue;
    }
    // A rival under way has already told its targets that it began, so it is cancelled and they
    // hear of it; one still possible just fails.
    other->apply(other->isActive() ? State::Cancelled : State::Failed);
  }
}

// Recognizers waiting for this one: they fail when it recognized, and go
// ahead with what they wanted once it failed.
void GestureRecognizer::settleDependents(bool recognized) {
  // Works on a copy, since the calls below can run actions that add dependents.
  const auto dependents = dependents_;
  for (const auto& w : dependents) {
    auto d = w.lock();
    if (!d || d->isFinal()) continue;
    if (recognized) {
      // This also fails a dependent whose wish is still pending, so the waiting single tap never
      // fires after a double tap.
      if (d->state_ == State::Possible) d->apply(State::Failed);
    } else if (d->pending_ && !d->waitsForAnother()) {
      const State wanted = *d->pending_;
      // Cleared first, because setState may have to store a new wish.
      d->pending_.reset();
      d->setState(wanted);
      // With no event under way, no sweep will follow to reset it.
      if (d->isFinal() && d->touches_.empty() && Arena::get().dispatching == 0) d->resetNow();
    }
  }
  std::erase_if(dependents_, [](const auto& w) { return w.expired(); });
}

void GestureRecognizer::sendActions() {
  // A copy, so an action may add or remove targets while the list is being walked.
  const auto targets = targets_;
  for (const auto& t : targets) {
    if (auto target = t.target.lock()) performAction(t.action, *target, this);
  }
}

void GestureRecognizer::resetNow() {
  cancelTimer();
  pending_.reset();
  const bool wasPossible = state_ == State::Possible;
  state_ = State::Possible;
  // The subclass hook runs only when there is something to undo, and before touches_ is cleared,
  // so it can still read the fingers.
  if (!wasPossible || !touches_.empty()) reset();
  touches_.clear();
}

// ---------------------------------------------------------------------------
// Dispatch

void GestureRecognizer::resetTouches() {
  // Timers of held touches are cancelled before the records go. Only the fingers are forgotten;
  // the recognizers' states are left as they are.
  for (auto& [id, record] : Arena::get().records) Arena::dropHeld(record);
  Arena::get().records.clear();
}

namespace {

// A new finger on `view` while other fingers are down in the window: refused
// when the view or a view holding one of them has exclusive touch.
bool blockedByExclusiveTouch(const Arena& arena, const Ref<Window>& window, const Ref<View>& view) {
  bool othersDown = false;
  for (const auto& [id, record] : arena.records) {
    // Fingers in another window do not count.
    if (record.window.lock() != window) continue;
    othersDown = true;
    if (auto held = record.view.lock(); held && held->isExclusiveTouch()) return true;
  }
  // An exclusive view still accepts the first finger; it refuses only when another is already down
  // in the window.
  return othersDown && view && view->isExclusiveTouch();
}

}  // namespace

void GestureRecognizer::dispatch(Window& window, const Event& incoming) {
  auto& arena = Arena::get();
  auto event = make<Event>();
  event->timestamp = incoming.timestamp != 0 ? incoming.timestamp : MainLoop::main().now();
  const Ref<Window> self = window.self<Window>();

  // Fill in each touch and find who sees it.
  for (Touch touch : incoming.touches) {
    if (touch.timestamp == 0) touch.timestamp = event->timestamp;
    touch.window = self;
    const uint64_t id = touch.identifier;
    if (touch.phase == TouchPhase::Began) {
      Arena::Record record;
      record.window = self;
      auto view = window.hitTest_withEvent(touch.locationInWindow, event.get());
      // No record is made, so the finger's later moves and its lift are dropped by the lookup
      // below.
      if (blockedByExclusiveTouch(arena, self, view)) continue;  // the finger goes unheard
      record.view = view;
      touch.view = view;
      // Goes from the touched view up to the window, so recognizers on the inner views come before
      // those on their ancestors.
      for (View* v = view.get(); v != nullptr; v = v->superview()) {
        for (const auto& r : v->gestureRecognizers()) {
          // One that has finished, or is waiting to go ahead, takes no new finger until it is
          // reset.
          if (!r->enabled_ || r->isFinal() || r->pending_) continue;
          if (auto d = r->delegate_.lock()) {
            if (!d->gestureRecognizer_shouldReceiveTouch(*r, touch).value_or(true)) continue;
          }
          record.recognizers.push_back(r);
        }
      }
      record.lastLocation = touch.locationInWindow;
      // One recognizer that delays is enough to hold the view's begin back.
      record.holding = std::any_of(record.recognizers.begin(), record.recognizers.end(),
                                   [](const Weak<GestureRecognizer>& w) {
                                     auto r = w.lock();
                                     return r && r->delaysTouchesBegan();
                                   });
      arena.records[id] = std::move(record);
    } else {
      auto it = arena.records.find(id);
      if (it == arena.records.end()) continue;
      touch.view = it->second.view;
    }
    auto& record = arena.records[id];
    // For a new finger this is its own location, so its first movement is zero.
    if (!touch.previousLocationInWindow) touch.previousLocationInWindow = record.lastLocation;
    record.lastLocation = touch.locationInWindow;
    event->touches.push_back(touch);
  }

  ++arena.dispatching;
  arena.event = event.get();
  std::vector<Ref<GestureRecognizer>> seen;

  // Recognizers first, phase by phase in event order.
  for (const TouchPhase phase : {TouchPhase::Began, TouchPhase::Moved, TouchPhase::Stationary,
                                 TouchPhase::Ended, TouchPhase::Cancelled}) {
    Batches<GestureRecognizer> batches;
    for (const auto& touch : event->touches) {
      if (touch.phase != phase) continue;
      for (const auto& w : arena.records[touch.identifier].recognizers) {
        auto r = w.lock();
        if (r) addToBatch(batches, r, touch);
      }
    }
    for (auto& [r, touches] : batches) {
      // Strong references that keep each recognizer alive through the handlers and up to the sweep
      // at the end.
      if (std::find(seen.begin(), seen.end(), r) == seen.end()) seen.push_back(r);
      for (const auto& t : touches) {
        // Stored even for a recognizer that has already failed, so that it stays final until these
        // fingers have lifted.
        r->touches_[t.identifier] = t;
        r->lastLocationInWindow_ = r->centroidInWindow();
      }
      const bool live = r->enabled_ && !r->isFinal();
      if (live) {
        switch (phase) {
          case TouchPhase::Began: r->touchesBegan_withEvent(touches, *event); break;
          case TouchPhase::Moved:
          case TouchPhase::Stationary: r->touchesMoved_withEvent(touches, *event); break;
          case TouchPhase::Ended: r->touchesEnded_withEvent(touches, *event); break;
          case TouchPhase::Cancelled: r->touchesCancelled_withEvent(touches, *event); break;
        }
      }
      if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
        // Taken while the lifted fingers still count, and they are erased only after the handler
        // ran, so both the handler and a later locationInView find the place of the lift.
        r->lastLocationInWindow_ = r->centroidInWindow();
        for (const auto& t : touches) r->touches_.erase(t.identifier);
      }
    }
  }

  // Then the views, for the touches no recognizer took from them.
  Batches<View> batches;
  for (const auto& touch : event->touches) {
    auto& record = arena.records[touch.identifier];
    auto view = record.view.lock();
    // Checked after the recognizers ran: one that recognized during this event has already taken
    // the touch away.
    if (!view || record.viewCancelled) continue;
    if (record.holding) {
      const uint64_t id = touch.identifier;
      switch (touch.phase) {
        case TouchPhase::Began:
          record.held = touch;
          // The timer captures only the id, since the record can be gone when it fires.
          record.holdTimer = MainLoop::main().schedule(kTouchDelay, [id] { Arena::get().releaseHeld(id); });
          continue;
        case TouchPhase::Moved:
        case TouchPhase::Stationary: continue;
        case TouchPhase::Ended: {
          // Lifted within the delay: the view hears the whole touch now.
          const std::optional<Touch> began = record.held;
          Arena::dropHeld(record);
          if (began) view->touchesBegan_withEvent({*began}, *event);
          // Leaves the switch, so the lift joins the batches below and reaches the view after its
          // begin.
          break;
        }
        case TouchPhase::Cancelled: Arena::dropHeld(record); continue;
      }
    }
    addToBatch(batches, view, touch);
  }
  for (const auto& [view, touches] : batches) {
    switch (touches.front().phase) {
      case TouchPhase::Began: view->touchesBegan_withEvent(touches, *event); break;
      case TouchPhase::Moved:
      case TouchPhase::Stationary: view->touchesMoved_withEvent(touches, *event); break;
      case TouchPhase::Ended: view->touchesEnded_withEvent(touches, *event); break;
      case TouchPhase::Cancelled: view->touchesCancelled_withEvent(touches, *event); break;
    }
  }

  // Records go only after recognizers and views are done, since both steps look them up.
  for (const auto& touch : event->touches) {
    if (touch.phase == TouchPhase::Ended || touch.phase == TouchPhase::Cancelled) {
      arena.records.erase(touch.identifier);
    }
  }
  arena.event = nullptr;
  --arena.dispatching;
  for (const auto& w : arena.toReset) {
    if (auto r = w.lock()) seen.push_back(r);
  }
  arena.toReset.clear();
  for (const auto& r : seen) {
    // One with another finger still down stays final, so a gesture that is over cannot start again
    // halfway through.
    if (r->isFinal() && r->touches_.empty()) r->resetNow();
  }
}

}  // namespace pf::ui
