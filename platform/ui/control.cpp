/*
 * Follows one touch through a control and turns its phases into events for the registered targets.
 * touchesBegan stores the touch's identifier, and the later handlers act on the touch that
 * trackedIn finds by it. Tracking hooks run before the events of their phase go out, and a
 * finished touch is cleared by endTracking before its last event is sent. Sending walks a copy of
 * the registrations and passes each match through the overridable sendAction_to_forEvent.
 */
#include "platform/ui/control.h"

#include <algorithm>

namespace pf::ui {

bool Control::initWithFrame(const Rect& frame) { return View::initWithFrame(frame); }

void Control::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // Disabling in mid-touch ends the tracking at once. The hook gets a null event, as no touch
  // event caused this, and no TouchCancel is sent to the targets.
  if (!enabled && tracking_) {
    cancelTrackingWithEvent(nullptr);
    endTracking();
  }
  stateChanged();
}

void Control::setSelected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  stateChanged();
}

void Control::setHighlighted(bool highlighted) {
  if (highlighted_ == highlighted) return;
  highlighted_ = highlighted;
  stateChanged();
}

// The flags add up: highlighted and selected together give 1 | 4 = 5, and Normal is simply 0.
unsigned Control::state() const {
  unsigned s = ControlStateNormal;
  if (highlighted_) s |= ControlStateHighlighted;
  if (!enabled_) s |= ControlStateDisabled;
  if (selected_) s |= ControlStateSelected;
  return s;
}

void Control::setContentHorizontalAlignment(ControlContentHorizontalAlignment a) {
  hAlign_ = a;
  setNeedsLayout();
}

void Control::setContentVerticalAlignment(ControlContentVerticalAlignment a) {
  vAlign_ = a;
  setNeedsLayout();
}

void Control::addTarget_action_forControlEvents(const Ref<Object>& target, const Action& action,
                                                unsigned events) {
  if (action.isNull() || events == 0) return;
  for (auto& r : registrations_) {
    // A dead target also locks to null, so the chain flag, not the pointer, tells a null-target
    // registration from one whose target is gone.
    const bool sameTarget = target ? (!r.chain && r.target.lock() == target) : r.chain;
    if (sameTarget && r.action == action) {
      // Merging keeps one registration per pair, so one send calls the action once. TouchDown (1)
      // added again for TouchUpInside (64) gives 65.
      r.events |= events;
      return;
    }
  }
  registrations_.push_back(Registration{target, !target, action, events});
}

void Control::removeTarget_action_forControlEvents(const Ref<Object>& target,
                                                   const Action& action, unsigned events) {
  for (auto& r : registrations_) {
    if (target && (r.chain || r.target.lock() != target)) continue;
    if (!action.isNull() && !(r.action == action)) continue;
    // Just the named bits go: 65 without TouchUpInside (64) leaves 1, and the pair stays for
    // TouchDown.
    r.events &= ~events;
  }
  // Erasing waits until the loop is over, and also sweeps out registrations whose target has died,
  // whatever the arguments were.
  std::erase_if(registrations_, [](const Registration& r) {
    return r.events == 0 || (!r.chain && r.target.expired());
  });
}

std::vector<Ref<Object>> Control::allTargets() const {
  std::vector<Ref<Object>> out;
  for (const auto& r : registrations_) {
    Ref<Object> t = r.chain ? nullptr : r.target.lock();
    // Without this check a dead target would be listed as null, which stands for the responder
    // chain.
    if (!r.chain && !t) continue;
    if (std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
  }
  return out;
}

unsigned Control::allControlEvents() const {
  unsigned all = 0;
  for (const auto& r : registrations_) all |= r.events;
  return all;
}

std::vector<Action> Control::actionsForTarget_forControlEvent(const Ref<Object>& target,
                                                              unsigned event) const {
  std::vector<Action> out;
  for (const auto& r : registrations_) {
    const bool sameTarget = target ? (!r.chain && r.target.lock() == target) : r.chain;
    // One shared bit is enough, so `event` may also be a mask of several events.
    if (sameTarget && (r.events & event) != 0) out.push_back(r.action);
  }
  return out;
}

void Control::sendActionsForControlEvents(unsigned events) {
  // A copy: an action may add or remove targets, or drop the control.
  const auto registrations = registrations_;
  // Keeps the control alive to the end of the loop even if an action drops the last outside
  // reference to it.
  const Ref<Object> keep = shared_from_this();
  for (const auto& r : registrations) {
    // A registration is served once per call, even when several of its events are in the mask.
    if ((r.events & events) == 0) continue;
    // Locked just before sending, so a target that an earlier action released is skipped, and one
    // found alive stays so during its own action.
    Ref<Object> target = r.target.lock();
    if (!r.chain && !target) continue;  // the target is gone
    sendAction_to_forEvent(r.action, target, nullptr);
  }
}

void Control::sendAction_to_forEvent(const Action& action, const Ref<Object>& target,
                                     const Event*) {
  sendAction(action, target, this);
}

// The edges count as inside. Bounds of 100 by 40 at the origin accept x from -70 to 170 and y from
// -70 to 110.
bool Control::pointWithinSlop(Point p) const {
  const Rect b = bounds();
  return p.x >= b.minX() - kTouchSlop && p.x <= b.maxX() + kTouchSlop &&
         p.y >= b.minY() - kTouchSlop && p.y <= b.maxY() + kTouchSlop;
}

// The result points into `touches` and is valid no longer than that vector; null means the
// followed touch is not among them.
const Touch* Control::trackedIn(const std::vector<Touch>& touches) const {
  for (const auto& t : touches) {
    if (t.identifier == trackedTouch_) return &t;
  }
  return nullptr;
}

void Control::endTracking() {
  tracking_ = false;
  touchInside_ = false;
  trackedTouch_ = 0;
  // Comes last, so a stateChanged override already sees the tracking fields cleared.
  setHighlighted(false);
}

void Control::touchesBegan_withEvent(const std::vector<Touch>& touches, const Event& event) {
  if (!enabled_ || tracking_ || touches.empty()) return;
  const Touch& touch = touches.front();
  const Ref<Object> keep = shared_from_this();
  // Identifier and inside flag are set before the hook, so an override already sees
  // isTouchInside() as true.
  trackedTouch_ = touch.identifier;
  touchInside_ = true;
  tracking_ = beginTrackingWithTouch_withEvent(touch, &event);
  setHighlighted(true);
  unsigned events = ControlEventTouchDown;
  // A second tap sends both events in one mask, 1 | 2 = 3, so an action registered for both runs
  // once.
  if (touch.tapCount > 1) events |= ControlEventTouchDownRepeat;
  sendActionsForControlEvents(events);
}

void Control::touchesMoved_withEvent(const std::vector<Touch>& touches, const Event& event) {
  const Touch* touch = trackedIn(touches);
  if (touch == nullptr || !enabled_) return;
  const Ref<Object> keep = shared_from_this();
  // Saved before the update, since Enter and Exit are sent only when the finger crosses the slop
  // edge. Slipping out sends DragOutside and DragExit together, 8 | 32 = 40.
  const bool wasInside = touchInside_;
  touchInside_ = pointWithinSlop(touch->locationInView(this));
  setHighlighted(touchInside_);
  if (tracking_) tracking_ = continueTrackingWithTouch_withEvent(*touch, &event);
  unsigned events = touchInside_ ? ControlEventTouchDragInside : ControlEventTouchDragOutside;
  if (wasInside != touchInside_) {
    events |= touchInside_ ? ControlEventTouchDragEnter : ControlEventTouchDragExit;
  }
  sendActionsForControlEvents(events);
}

void Control::touchesEnded_withEvent(const std::vector<Touch>& touches, const Event& event) {
  const Touch* touch = trackedIn(touches);
  if (touch == nullptr) return;
  const Ref<Object> keep = shared_from_this();
  const Touch last = *touch;
  // Worked out afresh from the final position, which may differ from that of the last move.
  touchInside_ = pointWithinSlop(last.locationInView(this));
  if (tracking_) endTrackingWithTouch_withEvent(last, &event);
  // Read before endTracking, which resets touchInside_ to false.
  const bool inside = touchInside_;
  endTracking();
  // Checked after the hook and the clean-up: a hook that disables the control suppresses the
  // TouchUp event, but the touch state is cleared all the same.
  if (!enabled_) return;
  sendActionsForControlEvents(inside ? ControlEventTouchUpInside : ControlEventTouchUpOutside);
}

void Control::touchesCancelled_withEvent(const std::vector<Touch>& touches, const Event& event) {
  if (trackedIn(touches) == nullptr) return;
  const Ref<Object> keep = shared_from_this();
  if (tracking_) cancelTrackingWithEvent(&event);
  endTracking();
  sendActionsForControlEvents(ControlEventTouchCancel);
}

}  // namespace pf::ui
