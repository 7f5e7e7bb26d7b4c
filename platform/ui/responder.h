// pf::ui::Responder and pf::ui::Action: who handles touches and actions.
//
// Every view is a responder. Touches a view does not handle, and actions sent
// without a target, travel along the responder chain: a view, then its
// controller (when one is set on the view), then the superview, and so on up
// to the window and the application responder at the end. A controller is
// any responder set with View::setController; it answers nextResponder with
// its view's superview, which keeps it between the two.
//
// An Action is what a control or a recognizer calls on its target. It is
// either a member function of the target's class (compared by the function,
// so a target-action pair added twice is one pair and removing it by the same
// function works) or a name only, such as "copy:", that a responder handles
// by overriding performAction_withSender. Targets are always held weakly.
//
// Each window has at most one first responder; a responder that leaves its
// window stops being first responder. Main thread only.
#pragma once

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/core/object.h"

namespace pf::ui {

class Event;
class Window;
struct Touch;

class Action {
 public:
  Action() = default;
  // A named action, sent along the chain or to a responder that handles the
  // name itself.
  explicit Action(std::string name) : name_(std::move(name)) {}
  // A member function taking the sender (or nothing), e.g.
  // Action(&Screen::handleTap) with void Screen::handleTap(TapGestureRecognizer*).
  template <class T, class S>
  Action(void (T::*method)(S*), std::string name = {}) : name_(std::move(name)) {
    bindMethod<T>(method, [method](Object* target, Object* sender) {
      auto* t = dynamic_cast<T*>(target);
      if (t == nullptr) return false;
      (t->*method)(dynamic_cast<S*>(sender));
      return true;
    });
  }
  template <class T>
  Action(void (T::*method)(), std::string name = {}) : name_(std::move(name)) {
    bindMethod<T>(method, [method](Object* target, Object*) {
      auto* t = dynamic_cast<T*>(target);
      if (t == nullptr) return false;
      (t->*method)();
      return true;
    });
  }

  const std::string& name() const { return name_; }
  bool isNull() const { return name_.empty() && !call_; }
  bool hasMethod() const { return static_cast<bool>(call_); }
  // Whether the member function belongs to `target`'s class.
  bool appliesTo(const Object* target) const;
  // Calls the member function on `target`; false when it does not apply.
  bool invoke(Object* target, Object* sender) const;

  bool operator==(const Action& other) const;

 private:
  template <class T, class M, class F>
  void bindMethod(M method, F&& call) {
    static_assert(sizeof(M) <= sizeof(method_));
    std::memcpy(method_.data(), &method, sizeof(M));
    methodSize_ = sizeof(M);
    call_ = std::forward<F>(call);
    accepts_ = [](const Object* target) { return dynamic_cast<const T*>(target) != nullptr; };
    class_ = typeid(T);
  }

  std::string name_;
  std::array<unsigned char, 2 * sizeof(void*)> method_{};
  size_t methodSize_ = 0;
  std::function<bool(Object*, Object*)> call_;
  std::function<bool(const Object*)> accepts_;
  std::type_index class_ = typeid(void);
};

class Responder : public Object {
 public:
  std::string className() const override { return "Responder"; }

  // The next responder in the chain; null at its end.
  virtual Responder* nextResponder() const { return nullptr; }
  // The window this responder lives in, through the chain.
  virtual Ref<Window> responderWindow() const;

  // -- First responder.
  virtual bool canBecomeFirstResponder() const { return false; }
  virtual bool canResignFirstResponder() const { return true; }
  // True when this responder is now its window's first responder.
  virtual bool becomeFirstResponder();
  // True when it no longer is (or never was).
  virtual bool resignFirstResponder();
  bool isFirstResponder() const;

  // -- Actions.
  // Whether this responder handles `action`: a member function of its class,
  // or a name it handles through performAction_withSender.
  virtual bool canPerformAction_withSender(const Action& action, Object* sender) const;
  // Performs a named action; false when it does not handle the name.
  virtual bool performAction_withSender(const Action& action, Object* sender) { return false; }
  // The first responder from this one along the chain that can perform it.
  Responder* targetForAction_withSender(const Action& action, Object* sender);

  // -- Touches. By default passed on to the next responder.
  virtual void touchesBegan_withEvent(const std::vector<Touch>& touches, const Event& event);
  virtual void touchesMoved_withEvent(const std::vector<Touch>& touches, const Event& event);
  virtual void touchesEnded_withEvent(const std::vector<Touch>& touches, const Event& event);
  virtual void touchesCancelled_withEvent(const std::vector<Touch>& touches, const Event& event);
};

// Sends `action` from `sender`: to `target` when it is given (and alive),
// otherwise along the chain from the key window's first responder (from the
// sender when the window has none or the sender is a responder outside it).
// True when someone performed it.
bool sendAction(const Action& action, const Ref<Object>& target, Object* sender);
// Performs `action` on `target`: its member function, or the named action.
bool performAction(const Action& action, Object& target, Object* sender);

// The end of every chain: the application's responder (null by default).
void setApplicationResponder(const Ref<Responder>& responder);
Ref<Responder> applicationResponder();

// A target-action pair held weakly, as controls and recognizers keep them.
struct TargetAction {
  Weak<Object> target;
  Action action;
};

}  // namespace pf::ui
