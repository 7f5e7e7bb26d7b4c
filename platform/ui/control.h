// pf::ui::Control: a view that turns touches into events sent to targets.
//
// A control tracks the first finger that lands on it. Touch down, drags
// inside and outside (and the moments the finger crosses the edge), up
// inside or outside and cancel are sent to the targets registered for
// them; controls with a value send ValueChanged, text inputs the Editing
// events. Like on the phone, a finger still counts as inside up to
// kTouchSlop points beyond the bounds, so a small slip off a button still
// presses it. While tracking, `highlighted` follows whether the finger is
// inside. A disabled control takes touches and does nothing with them.
//
// Targets are held weakly; a null target sends the action along the
// responder chain (responder.h). Main thread only.
#pragma once

#include <vector>

#include "platform/ui/responder.h"
#include "platform/ui/view.h"

namespace pf::ui {

enum ControlEvents : unsigned {
  ControlEventTouchDown = 1u << 0,
  ControlEventTouchDownRepeat = 1u << 1,
  ControlEventTouchDragInside = 1u << 2,
  ControlEventTouchDragOutside = 1u << 3,
  ControlEventTouchDragEnter = 1u << 4,
  ControlEventTouchDragExit = 1u << 5,
  ControlEventTouchUpInside = 1u << 6,
  ControlEventTouchUpOutside = 1u << 7,
  ControlEventTouchCancel = 1u << 8,
  ControlEventValueChanged = 1u << 12,
  ControlEventEditingDidBegin = 1u << 16,
  ControlEventEditingChanged = 1u << 17,
  ControlEventEditingDidEnd = 1u << 18,
  ControlEventEditingDidEndOnExit = 1u << 19,
  ControlEventAllTouchEvents = 0x00000FFFu,
  ControlEventAllEditingEvents = 0x000F0000u,
  ControlEventAllEvents = 0xFFFFFFFFu,
};

// A control's state: Normal, or a combination of the flags.
enum ControlState : unsigned {
  ControlStateNormal = 0,
  ControlStateHighlighted = 1u << 0,
  ControlStateDisabled = 1u << 1,
  ControlStateSelected = 1u << 2,
};

namespace detail {
// Keeps `value` for `state` in a per-state table; null takes the entry out.
template <class Map, class V>
void setForState(Map& values, const V& value, unsigned state) {
  if (value) {
    values[state] = value;
  } else {
    values.erase(state);
  }
}
}  // namespace detail

enum class ControlContentHorizontalAlignment { Center, Left, Right, Fill };
enum class ControlContentVerticalAlignment { Center, Top, Bottom, Fill };

class Control : public View {
 public:
  // How far beyond the bounds a finger still counts as inside.
  static constexpr double kTouchSlop = 70;

  std::string className() const override { return "Control"; }
  bool initWithFrame(const Rect& frame) override;

  bool isEnabled() const { return enabled_; }
  virtual void setEnabled(bool enabled);
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted);
  unsigned state() const;

  ControlContentHorizontalAlignment contentHorizontalAlignment() const { return hAlign_; }
  void setContentHorizontalAlignment(ControlContentHorizontalAlignment a);
  ControlContentVerticalAlignment contentVerticalAlignment() const { return vAlign_; }
  void setContentVerticalAlignment(ControlContentVerticalAlignment a);

  // -- Targets. A pair added again for more events adds those events.
  void addTarget_action_forControlEvents(const Ref<Object>& target, const Action& action,
                                         unsigned events);
  // A null target matches every target, a null action every action; the
  // events are taken off, and a pair left with none is dropped.
  void removeTarget_action_forControlEvents(const Ref<Object>& target, const Action& action,
                                            unsigned events);
  // The living targets (null stands for the chain), each once.
  std::vector<Ref<Object>> allTargets() const;
  unsigned allControlEvents() const;
  // The actions `target` gets for `event`.
  std::vector<Action> actionsForTarget_forControlEvent(const Ref<Object>& target,
                                                       unsigned event) const;

  // Sends every action registered for any of `events`, in the order added.
  void sendActionsForControlEvents(unsigned events);
  // Sends one action; overridable to watch or redirect what a control sends.
  virtual void sendAction_to_forEvent(const Action& action, const Ref<Object>& target,
                                      const Event* event);

  // -- Tracking.
  bool isTracking() const { return tracking_; }
  bool isTouchInside() const { return touchInside_; }
  // Answers whether to keep tracking the touch.
  virtual bool beginTrackingWithTouch_withEvent(const Touch& touch, const Event* event) {
    return true;
  }
  virtual bool continueTrackingWithTouch_withEvent(const Touch& touch, const Event* event) {
    return true;
  }
  virtual void endTrackingWithTouch_withEvent(const Touch& touch, const Event* event) {}
  virtual void cancelTrackingWithEvent(const Event* event) {}

  void touchesBegan_withEvent(const std::vector<Touch>& touches, const Event& event) override;
  void touchesMoved_withEvent(const std::vector<Touch>& touches, const Event& event) override;
  void touchesEnded_withEvent(const std::vector<Touch>& touches, const Event& event) override;
  void touchesCancelled_withEvent(const std::vector<Touch>& touches, const Event& event) override;

 protected:
  // Called when enabled, selected or highlighted changed.
  virtual void stateChanged() { setNeedsLayout(); setNeedsDisplay(); }
  // Whether `p` (in bounds coordinates) counts as inside while tracking.
  bool pointWithinSlop(Point p) const;

 private:
  struct Registration {
    Weak<Object> target;
    bool chain = false;  // registered with a null target
    Action action;
    unsigned events = 0;
  };
  const Touch* trackedIn(const std::vector<Touch>& touches) const;
  void endTracking();

  std::vector<Registration> registrations_;
  bool enabled_ = true;
  bool selected_ = false;
  bool highlighted_ = false;
  bool tracking_ = false;
  bool touchInside_ = false;
  uint64_t trackedTouch_ = 0;
  ControlContentHorizontalAlignment hAlign_ = ControlContentHorizontalAlignment::Center;
  ControlContentVerticalAlignment vAlign_ = ControlContentVerticalAlignment::Center;
};

}  // namespace pf::ui
